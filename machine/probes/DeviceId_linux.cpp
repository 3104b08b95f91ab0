#include "machine/DeviceId.h"

#include "machine/probes/Cpuid.h"
#include "machine/probes/ProbeParsers.h"
#include "machine/probes/SysFiles_linux.h"

#include <openssl/evp.h>
#include <sys/vfs.h>

namespace HVX {
namespace Compat {

namespace {

// Interfaces backed by a device: virtual ones (bridges, veth, tunnels) come and go with
// random addresses and would make the identifier change between runs.
std::vector<Probes::HardwareAddress> HardwareAddresses()
{
    std::vector<Probes::HardwareAddress> out;
    const std::string base = "/sys/class/net/";
    for (const auto& name : ListDirectory(base)) {
        if (!PathExists(base + name + "/device"))
            continue;
        const auto text = ReadSysFile(base + name + "/address");
        if (!text)
            continue;
        if (auto address = Probes::ParseHardwareAddress(*text))
            out.push_back(std::move(*address));
    }
    return out;
}

// The root file system's id, which ext4, btrfs and xfs derive from the volume's UUID.
uint32_t RootVolumeSerial()
{
    struct statfs st {};
    if (::statfs("/", &st) != 0)
        return 0;
    int val[2];
    static_assert(sizeof val == sizeof st.f_fsid, "fsid is two ints");
    __builtin_memcpy(val, &st.f_fsid, sizeof val);
    return static_cast<uint32_t>(val[0]) ^ static_cast<uint32_t>(val[1]);
}

}  // namespace

std::string ComputeDeviceId(const uint8_t* salt, size_t saltLength)
{
    const auto material =
        Probes::DeviceIdMaterial(HardwareAddresses(), RootVolumeSerial(), CpuidLeaf0(), salt, saltLength);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(material.data(), material.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        return {};
    return Probes::LowerHex(digest, length);
}

}  // namespace Compat
}  // namespace HVX
