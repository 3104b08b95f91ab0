// Placeholder until the platform probes land: the "probes" work replaces this
// file with PlatformProbe_linux.cpp / PlatformProbe_win.cpp (and deletes this
// one) so that CreatePlatformProbe() returns the real probe.
#include "machine/MachineProbe.h"

namespace HVX {
namespace Compat {

namespace {

class UnavailableProbe final : public MachineProbe {
public:
    bool IsReady() const override { return false; }
    std::vector<CpuInfo> Processors() override { return {}; }
    std::vector<VideoCardInfo> GraphicsAdapters() override { return {}; }
    HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid) override
    {
        // As on a machine without the NVIDIA library: its query fails; AMD's
        // display kernel interface missing means the adapter passes.
        return vendorId == 0x10DE ? HybridGraphicsStatus::CoprocQueryFailure : HybridGraphicsStatus::Success;
    }
    std::vector<UsbController> UsbControllers() override { return {}; }
    OsInfo OperatingSystem() override { return {}; }
    int32_t InstalledRamMb() override { return -1; }
};

}  // namespace

std::unique_ptr<MachineProbe> CreatePlatformProbe()
{
    return std::make_unique<UnavailableProbe>();
}

}  // namespace Compat
}  // namespace HVX
