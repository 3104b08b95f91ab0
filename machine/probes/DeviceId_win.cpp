/*
 * Builds the device id as a SHA-256 over the sorted adapter addresses, the system volume's serial,
 * the CPUID leaf 0 registers and the salt, fed in that order. The order and width of these parts
 * belong to the id: changing either gives existing machines a new one. Without a hash object the
 * id is empty.
 */
#include "machine/DeviceId.h"

#include "machine/probes/Cpuid.h"
#include "machine/probes/ProbeParsers.h"

#include <windows.h>
#include <iphlpapi.h>
#include <wincrypt.h>

#include <vector>

namespace HVX {
namespace Compat {

namespace {

// A SHA-256 hash with the provider it needs; both are released together.
class Sha256 {
public:
    Sha256()
    {
        // CRYPT_VERIFYCONTEXT asks for no stored key container, which plain hashing does not need.
        if (!CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
            provider_ = 0;
        } else if (!CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash_)) {
            hash_ = 0;
        }
    }
    ~Sha256()
    {
        // The hash was created from the provider, so it is destroyed first.
        if (hash_)
            CryptDestroyHash(hash_);
        if (provider_)
            CryptReleaseContext(provider_, 0);
    }
    // A copy would release the same handles twice.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    bool Ok() const { return hash_ != 0; }
    void Feed(const void* data, size_t length)
    {
        if (length)
            CryptHashData(hash_, static_cast<const BYTE*>(data), static_cast<DWORD>(length), 0);
    }
    // Lower-case hex, or empty when the digest cannot be read.
    std::string HexDigest() const
    {
        DWORD size = 0;
        DWORD sizeLength = sizeof size;
        // The upper bound is the size of the digest buffer below; SHA-256 reports 32 bytes, which
        // become 64 hex characters.
        if (!CryptGetHashParam(hash_, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0) || size == 0 ||
            size > 64)
            return {};
        BYTE digest[64] = {};
        DWORD digestLength = size;
        if (!CryptGetHashParam(hash_, HP_HASHVAL, digest, &digestLength, 0))
            return {};
        return Probes::LowerHex(digest, digestLength);
    }

private:
    HCRYPTPROV provider_ = 0;
    HCRYPTHASH hash_ = 0;
};

std::vector<Probes::HardwareAddress> AdapterAddresses()
{
    std::vector<Probes::HardwareAddress> out;
    ULONG size = 0;
    // Called without a buffer, this only reports the size needed, so the overflow error is the
    // expected answer.
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0)
        return out;
    std::vector<unsigned char> buffer(size);
    auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(info, &size) != NO_ERROR)
        return out;
    // The entries are linked inside the buffer, so each address is copied out before it goes.
    for (const IP_ADAPTER_INFO* a = info; a; a = a->Next) {
        const UINT length =
            a->AddressLength < MAX_ADAPTER_ADDRESS_LENGTH ? a->AddressLength : MAX_ADAPTER_ADDRESS_LENGTH;
        out.emplace_back(a->Address, a->Address + length);
    }
    return out;
}

bool SystemVolumeSerial(uint32_t& serial)
{
    wchar_t dir[MAX_PATH + 1] = {};
    const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    if (n == 0 || n > MAX_PATH)
        return false;
    const wchar_t root[4] = {dir[0], L':', L'\\', L'\0'};
    DWORD value = 0;
    // A failed volume query still counts as success with serial 0, so four zero bytes are hashed;
    // only an unknown Windows directory leaves the serial out.
    serial = GetVolumeInformationW(root, nullptr, 0, &value, nullptr, nullptr, nullptr, 0) ? value : 0;
    return true;
}

}  // namespace

std::string ComputeDeviceId(const uint8_t* salt, size_t saltLength)
{
    Sha256 hash;
    if (!hash.Ok())
        return {};
    auto addresses = AdapterAddresses();
    // Sorting keeps the id the same when the system lists the adapters in another order.
    Probes::SortHardwareAddresses(addresses);
    for (const auto& a : addresses)
        hash.Feed(a.data(), a.size());
    uint32_t serial = 0;
    if (SystemVolumeSerial(serial))
        hash.Feed(&serial, sizeof serial);
    const auto regs = CpuidLeaf0();
    hash.Feed(regs.data(), sizeof(uint32_t) * regs.size());
    hash.Feed(salt, saltLength);
    return hash.HexDigest();
}

}  // namespace Compat
}  // namespace HVX
