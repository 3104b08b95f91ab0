#include "machine/TextConvert.h"
#include "machine/probes/ProbeParts_linux.h"
#include "machine/probes/SysFiles_linux.h"

#include <utility>

namespace HVX {
namespace Compat {
namespace LinuxParts {

namespace {

// Four parts so the driver rules can read it: NVIDIA's release as Windows numbers it,
// otherwise the module's own version, and for in-tree modules the kernel's.
std::string GraphicsDriverVersion(const LinuxProbePaths& paths, const PciFunction& f)
{
    const auto module = LinkTargetName(f.Dir + "/driver/module");
    if (module) {
        const auto version = ReadSysFile(paths.Modules + "/" + *module + "/version");
        if (version && *module == "nvidia") {
            std::string release = *version;
            while (!release.empty() && (release.back() == '\n' || release.back() == ' '))
                release.pop_back();
            const std::string windows = Probes::NvidiaReleaseToWindowsVersion(release);
            if (!windows.empty())
                return windows;
        }
        if (version) {
            const std::string four = Probes::FourPartVersion(*version);
            if (!four.empty())
                return four;
        }
    }
    return KernelFourPart(paths);
}

}  // namespace

std::vector<VideoCardInfo> ProbeGraphicsAdapters(const LinuxProbePaths& paths, PciDevices& pci)
{
    std::vector<VideoCardInfo> cards;
    for (const auto& f : pci.Functions()) {
        if ((f.ClassCode >> 16) != 0x03)
            continue;  // display controllers only
        VideoCardInfo v;
        v.Name = Utf8ToWide(Probes::DisplayAdapterName(pci.Names(f), f.VendorId, f.DeviceId));
        v.WhitelistName = v.Name;
        v.DriverVersion = Utf8ToWide(GraphicsDriverVersion(paths, f));
        v.LUID = Probes::LuidFromPciAddress(f.Address);
        v.VendorId = f.VendorId;
        v.ProductId = f.DeviceId;
        v.SubsysVendorId = 0;
        v.SubsysRevId = f.Revision;
        // Only amdgpu publishes its dedicated memory; other adapters report none.
        if (const auto text = ReadSysFile(f.Dir + "/mem_info_vram_total")) {
            if (const auto bytes = Probes::ParseSysfsDecimal(*text))
                v.VRamMb = Probes::VRamMbFromBytes(*bytes);
        }
        v.HybridGraphicsStatus = HybridGraphicsStatus::Success;
        v.Compatibility = CompatResult::PASS;
        v.IsDriverCompatible = false;
        v.PassHybridCheck = false;
        cards.push_back(std::move(v));
    }
    return cards;
}

}  // namespace LinuxParts
}  // namespace Compat
}  // namespace HVX
