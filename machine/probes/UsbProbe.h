#pragma once
// Building USB controller records from one device's properties, shared by the Windows
// device-set walk and its tests.

#include "machine/CompatReport.h"

#include <optional>
#include <string>

namespace HVX {
namespace Compat {

// Property keys by their role; the platform maps them to its own keys.
enum class UsbDeviceProperty {
    BaseClass,
    SubClass,
    ProgIf,
    Name,
    InstanceId,
    DriverVersion,
    DriverDesc,
    DriverProvider
};

class UsbDeviceProperties {
public:
    virtual ~UsbDeviceProperties() = default;
    // 0 / empty when the property cannot be read (the getter records why).
    virtual uint32_t GetUIntProp(UsbDeviceProperty key) = 0;
    virtual std::wstring GetStrProp(UsbDeviceProperty key) = 0;
};

// Reads the three class properties and, for a USB host controller (class 0x0C, subclass 0x03),
// the rest; other devices give nothing. Parse failures are added as internal errors.
std::optional<UsbController> UsbControllerFromDevice(UsbDeviceProperties& device);

}  // namespace Compat
}  // namespace HVX
