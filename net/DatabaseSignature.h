#pragma once
// The maker's signature over a requirements database: a detached Ed25519
// signature of the file's exact bytes, the 64 raw bytes that
// `openssl pkeyutl -sign -rawin` writes. Builds configured with the maker's
// public key take a downloaded or on-disk database only when it verifies.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;  // OpenSSL's EVP_PKEY; kept out of this header so callers need no OpenSSL includes

namespace HVX {

inline constexpr std::size_t DatabaseSignatureBytes = 64;
// The signature file of a database sits beside it: "Compatibility.json.sig".
inline constexpr const char* DatabaseSignatureSuffix = ".sig";

class DatabaseKey {
public:
    // No key: databases are taken as they are, unsigned.
    DatabaseKey() = default;
    // Parses the PEM text once. An empty text is no key; any other text makes
    // signatures required, and one that holds no Ed25519 public key refuses
    // every database rather than letting them through unchecked.
    explicit DatabaseKey(std::string_view pem);

    bool Required() const { return required_; }
    // False for a required key whose text was not an Ed25519 public key.
    bool Usable() const { return key_ != nullptr; }

    // True when `signature` is the key's signature over exactly `data`. Otherwise
    // false, with the reason ("no signature", "signature has 63 bytes, expected 64",
    // "signature does not verify", ...) that callers log; the reason never
    // contains the signature itself. Safe to call from several threads at once.
    bool Verify(std::string_view data, std::string_view signature, std::string* reason) const;

private:
    bool required_ = false;
    std::shared_ptr<evp_pkey_st> key_;  // shared by the copies in each NetConfig; only read
};

// The maker's key compiled into this build (build setting RIGSCOUT_DATABASE_PUBLIC_KEY);
// not Required() when there is none.
DatabaseKey BuiltInDatabaseKey();

}  // namespace HVX
