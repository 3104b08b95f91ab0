#pragma once
// The Linux probe's parts, one file each: the operating system and memory
// (OsProbe_linux.cpp), the graphics adapters (GraphicsProbe_linux.cpp) and the
// USB host controllers (UsbProbe_linux.cpp), both of which read the PCI
// devices through the one reader here (PciDevices_linux.cpp).

#include "machine/CompatReport.h"
#include "machine/probes/LinuxProbe.h"
#include "machine/probes/ProbeParsers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HVX {
namespace Compat {
namespace LinuxParts {

struct PciFunction {
    std::string Dir;
    Probes::PciAddress Address;
    uint32_t ClassCode = 0;  // base class, subclass, programming interface
    uint16_t VendorId = 0;
    uint16_t DeviceId = 0;
    uint8_t Revision = 0;
};

// The PCI functions and their names, each read once per probe.
class PciDevices {
public:
    explicit PciDevices(const LinuxProbePaths& paths) : paths_(paths) {}
    const std::vector<PciFunction>& Functions();
    Probes::PciNames Names(const PciFunction& f);

private:
    const LinuxProbePaths& paths_;
    std::optional<std::vector<PciFunction>> functions_;
    std::optional<std::string> pciIds_;
};

OsInfo ProbeOperatingSystem(const LinuxProbePaths& paths);
int32_t ProbeInstalledRamMb(const LinuxProbePaths& paths);
// The running kernel's version in four parts, "0.0.0.0" when unknown.
std::string KernelFourPart(const LinuxProbePaths& paths);

std::vector<VideoCardInfo> ProbeGraphicsAdapters(const LinuxProbePaths& paths, PciDevices& pci);

std::vector<UsbController> ProbeUsbControllers(const LinuxProbePaths& paths, PciDevices& pci);

}  // namespace LinuxParts
}  // namespace Compat
}  // namespace HVX
