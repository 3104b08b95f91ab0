/*
 * Ties the Linux parts together behind the MachineProbe interface. Processors come from the WMI
 * wrapper, everything else from the sysfs, os-release and system call readers. One PCI list is
 * shared by the graphics and USB queries, so the device tree is scanned at most once per probe.
 */
#include "machine/MachineProbe.h"
#include "machine/probes/CpuProbe.h"
#include "machine/probes/HybridGraphics.h"
#include "machine/probes/LinuxProbe.h"
#include "machine/probes/ProbeParts_linux.h"
#include "machine/probes/WmiWrapper.h"

#include <utility>

namespace HVX {
namespace Compat {

namespace {

class LinuxProbe final : public MachineProbe {
public:
    explicit LinuxProbe(LinuxProbePaths paths)
        : paths_(std::move(paths)), wmi_(std::make_shared<WmiWrapper>()), pci_(paths_)
    {
    }

    bool IsReady() const override { return wmi_->IsConnected(); }

    // Readiness depends on the wrapper alone; while it is not connected, the other queries still
    // run and only this one gives an empty list.
    std::vector<CpuInfo> Processors() override
    {
        if (!wmi_->IsConnected())
            return {};
        return ProbeProcessors(*wmi_);
    }

    std::vector<VideoCardInfo> GraphicsAdapters() override { return LinuxParts::ProbeGraphicsAdapters(paths_, pci_); }

    // The Compat qualifier is needed: this member hides the free function of the same name, and an
    // unqualified call would not compile.
    HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid luid) override
    {
        // Neither NVAPI nor the display kernel interface exists here: NVIDIA adapters fail
        // the coprocessor query and AMD adapters pass, as on Windows without them.
        return Compat::QueryHybridGraphics(vendorId, luid, nullptr, nullptr);
    }

    std::vector<UsbController> UsbControllers() override { return LinuxParts::ProbeUsbControllers(paths_, pci_); }

    OsInfo OperatingSystem() override { return LinuxParts::ProbeOperatingSystem(paths_); }

    int32_t InstalledRamMb() override { return LinuxParts::ProbeInstalledRamMb(paths_); }

private:
    LinuxProbePaths paths_;
    std::shared_ptr<WmiWrapper> wmi_;
    LinuxParts::PciDevices pci_;  // after paths_, which it reads
};

}  // namespace

std::unique_ptr<MachineProbe> CreateLinuxProbe(const LinuxProbePaths& paths)
{
    // The probe takes its own copy of the paths, so the caller's structure need not outlive it.
    return std::make_unique<LinuxProbe>(paths);
}

std::unique_ptr<MachineProbe> CreatePlatformProbe()
{
    return CreateLinuxProbe(LinuxProbePaths{});
}

}  // namespace Compat
}  // namespace HVX
