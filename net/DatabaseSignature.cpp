/*
 * Parses the maker's PEM public key once and checks detached signatures against it through
 * OpenSSL's EVP calls. The constructor settles whether signatures are required and whether a key
 * was found; Verify only reads that key. Without one it refuses everything, even for an empty
 * text, so a caller that accepts unsigned databases has to ask Required() first.
 */
#include "net/DatabaseSignature.h"

#include "net/NetBuildSettings.h"
#include "net/ReleaseWith.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <utility>

namespace HVX {
namespace {

bool Refuse(std::string* reason, std::string text)
{
    if (reason)
        *reason = std::move(text);
    return false;
}

}  // namespace

// Required is decided by the text alone, before parsing, so a malformed key cannot turn the check
// off.
DatabaseKey::DatabaseKey(std::string_view pem) : required_(!pem.empty())
{
    // BIO_new_mem_buf takes an int length, and a negative one would make it measure the text with
    // strlen.
    if (pem.empty() || pem.size() > static_cast<std::size_t>(INT_MAX))
        return;
    std::unique_ptr<BIO, ReleaseWith<BIO_free>> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    std::unique_ptr<EVP_PKEY, ReleaseWith<EVP_PKEY_free>> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A text that did not parse leaves its error queued; a later TLS handshake on
    // this thread must not mistake it for its own.
    ERR_clear_error();
    // A shared_ptr does not carry its deleter in its type, so it is passed here; without it the
    // key would be deleted instead of freed by OpenSSL.
    if (key && EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED25519)
        key_ = std::shared_ptr<EVP_PKEY>(key.release(), ReleaseWith<EVP_PKEY_free>());
}

bool DatabaseKey::Verify(std::string_view data, std::string_view signature, std::string* reason) const
{
    if (!key_)
        return Refuse(reason, "the database key of this build is not an Ed25519 public key");
    if (signature.empty())
        return Refuse(reason, "no signature");
    if (signature.size() != DatabaseSignatureBytes)
        return Refuse(reason, "signature has " + std::to_string(signature.size()) + " bytes, expected " +
                                  std::to_string(DatabaseSignatureBytes));
    std::unique_ptr<EVP_MD_CTX, ReleaseWith<EVP_MD_CTX_free>> context(EVP_MD_CTX_new());
    // Ed25519 hashes the message itself: no digest is named, and it verifies in one pass.
    const bool started = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_.get()) == 1;
    // EVP_DigestVerify gives 1 only for a match, 0 for a mismatch and possibly a negative value
    // for other errors, hence the comparison with exactly 1 below.
    const int verdict =
        started ? EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                   signature.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size())
                : -1;
    ERR_clear_error();
    if (!started)
        return Refuse(reason, "the signature check could not be set up");
    if (verdict != 1)
        return Refuse(reason, "signature does not verify");
    return true;
}

DatabaseKey BuiltInDatabaseKey()
{
    return DatabaseKey(NetBuild::DatabasePublicKey);
}

}  // namespace HVX
