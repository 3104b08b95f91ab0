/*
 * Implements the Windows side of MachineProbe by passing each question to the part that can answer
 * it. Processor data comes through one WMI connection, made with the probe and held as a member.
 * Adapters, hybrid graphics, USB controllers, operating system and memory come from WindowsParts
 * functions that take no connection.
 */
#include "machine/MachineProbe.h"
#include "machine/probes/CpuProbe.h"
#include "machine/probes/ProbeParts_win.h"
#include "machine/probes/WmiWrapper.h"

namespace HVX {
namespace Compat {

namespace {

class WindowsProbe final : public MachineProbe {
public:
    WindowsProbe() : wmi_(std::make_shared<WmiWrapper>()) {}

    bool IsReady() const override { return wmi_->IsConnected(); }
    std::vector<CpuInfo> Processors() override
    {
        // Without a WMI connection the list is empty, and ProbeProcessors is not called.
        return wmi_->IsConnected() ? ProbeProcessors(*wmi_) : std::vector<CpuInfo>{};
    }
    std::vector<VideoCardInfo> GraphicsAdapters() override { return WindowsParts::EnumerateAdapters(); }
    HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid luid) override
    {
        return WindowsParts::ProbeHybridGraphics(vendorId, luid);
    }
    std::vector<UsbController> UsbControllers() override { return WindowsParts::FindAllUsbControllers(); }

    OsInfo OperatingSystem() override { return WindowsParts::ProbeOperatingSystem(); }
    int32_t InstalledRamMb() override { return WindowsParts::ProbeInstalledRamMb(); }

private:
    std::shared_ptr<WmiWrapper> wmi_;
};

}  // namespace

std::unique_ptr<MachineProbe> CreatePlatformProbe()
{
    return std::make_unique<WindowsProbe>();
}

}  // namespace Compat
}  // namespace HVX
