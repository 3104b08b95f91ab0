/*
 * Builds the controller list from the PCI functions already gathered, taking names from the PCI
 * name lookup and the driver from sysfs. Nothing is reported as an error; a detail that cannot be
 * read stays empty.
 */
#include "machine/TextConvert.h"
#include "machine/probes/ProbeParts_linux.h"
#include "machine/probes/SysFiles_linux.h"

#include <utility>

namespace HVX {
namespace Compat {
namespace LinuxParts {

std::vector<UsbController> ProbeUsbControllers(const LinuxProbePaths& paths, PciDevices& pci)
{
    std::vector<UsbController> list;
    const std::string kernel = KernelFourPart(paths);
    for (const auto& f : pci.Functions()) {
        // The code holds class, subclass and interface in one byte each: 0x0C0330 shifted by 8
        // gives 0x0C03 and matches, leaving 0x30 as the interface.
        if ((f.ClassCode >> 8) != 0x0C03)
            continue;
        UsbController usb;
        usb.Name = Utf8ToWide(Probes::UsbControllerName(pci.Names(f), f.VendorId, f.DeviceId));
        usb.VendorId = f.VendorId;
        usb.ProductId = f.DeviceId;
        const uint32_t progIf = f.ClassCode & 0xFF;
        usb.ProgIf = static_cast<uint8_t>(progIf);
        usb.UsbMajorVersion = Probes::UsbMajorFromProgIf(progIf);
        // A device with no driver bound has no such link and gets an empty description.
        usb.DriverDescription = Utf8ToWide(LinkTargetName(f.Dir + "/driver").value_or(std::string()));
        usb.DriverProvider = L"Linux";
        usb.DriverVersion = VersionQuad::ParseDriverVersion(kernel);
        usb.Compatibility = UsbSpecificResult::UNKNOWN;
        list.push_back(std::move(usb));
    }
    return list;
}

}  // namespace LinuxParts
}  // namespace Compat
}  // namespace HVX
