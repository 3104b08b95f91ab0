#include "machine/TextConvert.h"
#include "machine/probes/ProbeParts_linux.h"
#include "machine/probes/SysFiles_linux.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace HVX {
namespace Compat {
namespace LinuxParts {

namespace {

std::string KernelRelease(const LinuxProbePaths& paths)
{
    if (paths.KernelRelease)
        return *paths.KernelRelease;
    struct utsname u {};
    return ::uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string Machine(const LinuxProbePaths& paths)
{
    if (paths.Machine)
        return *paths.Machine;
    struct utsname u {};
    return ::uname(&u) == 0 ? std::string(u.machine) : std::string();
}

}  // namespace

std::string KernelFourPart(const LinuxProbePaths& paths)
{
    const std::string v = Probes::FourPartVersion(KernelRelease(paths));
    return v.empty() ? "0.0.0.0" : v;
}

OsInfo ProbeOperatingSystem(const LinuxProbePaths& paths)
{
    OsInfo os;
    std::string product = "Linux";
    // The first readable file decides and later ones are ignored; with none readable the name
    // stays "Linux".
    for (const auto& path : paths.OsRelease) {
        if (const auto text = ReadSysFile(path)) {
            product = Probes::ParseOsReleaseName(*text);
            break;
        }
    }
    os.Is64bit = Probes::IsMachine64Bit(Machine(paths));
    os.IsServer = false;
    os.Name = Probes::OsNameWithBitness(Utf8ToWide(product), os.Is64bit);
    // Not a Windows version, but the hardware categories are still judged.
    os.IsVistaOrGreater = true;
    os.Version = WindowsVersion::WIN_UNKNOWN;
    return os;
}

int32_t ProbeInstalledRamMb(const LinuxProbePaths& paths)
{
    struct sysinfo info {};
    if (!paths.UseSystemMemory || ::sysinfo(&info) != 0)
        return -1;
    // totalram counts blocks of mem_unit bytes, and widening it first keeps the product from
    // overflowing a 32-bit long. For example, 4194304 blocks of 4096 bytes make 16 GiB. A unit of
    // 0 is taken as one byte.
    return Probes::RamMbFromBytes(static_cast<uint64_t>(info.totalram) * (info.mem_unit ? info.mem_unit : 1));
}

}  // namespace LinuxParts
}  // namespace Compat
}  // namespace HVX
