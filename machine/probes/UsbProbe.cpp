/*
 * Builds one controller record from a device's properties, or nothing when the class codes say it
 * is something else. The class is tested before the name, ids and driver details are fetched, so
 * other devices cost three reads and cannot add a parse error.
 */
#include "machine/probes/UsbProbe.h"

#include "machine/probes/ProbeParsers.h"

namespace HVX {
namespace Compat {

std::optional<UsbController> UsbControllerFromDevice(UsbDeviceProperties& device)
{
    const uint32_t baseClass = device.GetUIntProp(UsbDeviceProperty::BaseClass);
    const uint32_t subClass = device.GetUIntProp(UsbDeviceProperty::SubClass);
    const uint32_t progIf = device.GetUIntProp(UsbDeviceProperty::ProgIf);
    if (baseClass != 0x0C || subClass != 0x03)
        return std::nullopt;

    UsbController usb;
    usb.Name = device.GetStrProp(UsbDeviceProperty::Name);
    const std::wstring instanceId = device.GetStrProp(UsbDeviceProperty::InstanceId);
    // An id that does not yield both numbers does not drop the controller: the record keeps what
    // the parser returned and the failure is only noted.
    const auto ids = Probes::ParseInstanceId(instanceId);
    usb.VendorId = static_cast<int32_t>(ids.VendorId);
    usb.ProductId = static_cast<int32_t>(ids.ProductId);
    if (ids.Converted < 2)
        AddInternalError(L"GetVidPid: Failed to parse \"" + instanceId + L"\"");
    usb.DriverVersion = VersionQuad::ParseDriverVersion(device.GetStrProp(UsbDeviceProperty::DriverVersion));
    usb.DriverDescription = device.GetStrProp(UsbDeviceProperty::DriverDesc);
    usb.DriverProvider = device.GetStrProp(UsbDeviceProperty::DriverProvider);
    // No verdict is reached here; the field starts out as unknown.
    usb.Compatibility = UsbSpecificResult::UNKNOWN;
    usb.UsbMajorVersion = Probes::UsbMajorFromProgIf(progIf);
    usb.ProgIf = static_cast<uint8_t>(progIf & 0xFF);
    return usb;
}

}  // namespace Compat
}  // namespace HVX
