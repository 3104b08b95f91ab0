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

class CryptContext {
public:
    CryptContext() { ok_ = CryptAcquireContextW(&h_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) != FALSE; }
    ~CryptContext()
    {
        if (ok_) CryptReleaseContext(h_, 0);
    }
    CryptContext(const CryptContext&) = delete;
    CryptContext& operator=(const CryptContext&) = delete;
    bool Ok() const { return ok_; }
    HCRYPTPROV Get() const { return h_; }

private:
    HCRYPTPROV h_ = 0;
    bool ok_ = false;
};

class CryptHash {
public:
    explicit CryptHash(const CryptContext& ctx)
    {
        ok_ = ctx.Ok() && CryptCreateHash(ctx.Get(), CALG_SHA_256, 0, 0, &h_) != FALSE;
    }
    ~CryptHash()
    {
        if (ok_) CryptDestroyHash(h_);
    }
    CryptHash(const CryptHash&) = delete;
    CryptHash& operator=(const CryptHash&) = delete;
    bool Ok() const { return ok_; }
    HCRYPTHASH Get() const { return h_; }

private:
    HCRYPTHASH h_ = 0;
    bool ok_ = false;
};

std::vector<Probes::HardwareAddress> AdapterAddresses()
{
    std::vector<Probes::HardwareAddress> out;
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return out;
    std::vector<unsigned char> buffer(size);
    auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(info, &size) != NO_ERROR) return out;
    for (const IP_ADAPTER_INFO* a = info; a; a = a->Next) {
        const UINT length = a->AddressLength < MAX_ADAPTER_ADDRESS_LENGTH ? a->AddressLength : MAX_ADAPTER_ADDRESS_LENGTH;
        out.emplace_back(a->Address, a->Address + length);
    }
    return out;
}

bool SystemVolumeSerial(uint32_t& serial)
{
    wchar_t dir[MAX_PATH + 1] = {};
    const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    if (n == 0 || n > MAX_PATH) return false;
    const wchar_t root[4] = {dir[0], L':', L'\\', L'\0'};
    DWORD value = 0;
    serial = GetVolumeInformationW(root, nullptr, 0, &value, nullptr, nullptr, nullptr, 0) ? value : 0;
    return true;
}

}  // namespace

std::string ComputeDeviceId(const uint8_t* salt, size_t saltLength)
{
    CryptContext context;
    if (!context.Ok()) return {};
    CryptHash hash(context);
    if (!hash.Ok()) return {};

    auto feed = [&](const void* data, size_t length) {
        if (length) CryptHashData(hash.Get(), static_cast<const BYTE*>(data), static_cast<DWORD>(length), 0);
    };
    auto addresses = AdapterAddresses();
    Probes::SortHardwareAddresses(addresses);
    for (const auto& a : addresses) feed(a.data(), a.size());
    uint32_t serial = 0;
    if (SystemVolumeSerial(serial)) feed(&serial, sizeof serial);
    const auto regs = CpuidLeaf0();
    feed(regs.data(), sizeof(uint32_t) * regs.size());
    feed(salt, saltLength);

    DWORD size = 0;
    DWORD sizeLength = sizeof size;
    if (!CryptGetHashParam(hash.Get(), HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0) || size == 0 || size > 64)
        return {};
    BYTE digest[64] = {};
    DWORD digestLength = size;
    if (!CryptGetHashParam(hash.Get(), HP_HASHVAL, digest, &digestLength, 0)) return {};
    return Probes::LowerHex(digest, digestLength);
}

}  // namespace Compat
}  // namespace HVX
