/*
 * Walks the present USB host controllers through SetupAPI and turns each into a record with the
 * shared builder. The property getter is looked up by name at run time and kept in globals, and
 * the device adapter calls it unchecked, so the lookup in the walk has to succeed before an
 * adapter is used. Read failures become internal errors and an empty or zero value, so one bad
 * property does not end the walk.
 */
#include "machine/probes/ProbeParts_win.h"
#include "machine/probes/UsbProbe.h"

#include <setupapi.h>

#include <string>

namespace HVX {
namespace Compat {
namespace WindowsParts {

namespace {

// ---- USB host controllers (SetupAPI) -------------------------------------------------

// Same layout as the platform's device property key.
struct PropKey {
    // A pointer to this struct is handed to Windows as the key, so the order and types of the
    // fields must not change.
    GUID FormatId;
    ULONG PropertyId;
};
const GUID kPciDeviceKeys = {0x3AB22E31, 0x8264, 0x4B4E, {0x9A, 0xF5, 0xA8, 0xD2, 0xD8, 0xE3, 0x3E, 0x62}};
const GUID kNameKeys = {0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}};
const GUID kInstanceIdKeys = {0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}};
const GUID kDriverKeys = {0xA8B865DD, 0x2E3D, 0x4094, {0xAD, 0x97, 0xE5, 0x93, 0xA7, 0x0C, 0x75, 0xD6}};
const GUID kUsbHostControllerInterface = {0x3ABF6F2D, 0x71C4, 0x462A, {0x8A, 0x92, 0x1E, 0x68, 0x61, 0xE6, 0xAF, 0x27}};

// Maps a role to the platform key, which is a GUID for the property group plus a number inside it.
// The switch has no default; the empty key after it serves only values outside the enum.
PropKey KeyOf(UsbDeviceProperty p)
{
    switch (p) {
    case UsbDeviceProperty::BaseClass: return {kPciDeviceKeys, 3};
    case UsbDeviceProperty::SubClass: return {kPciDeviceKeys, 4};
    case UsbDeviceProperty::ProgIf: return {kPciDeviceKeys, 5};
    case UsbDeviceProperty::Name: return {kNameKeys, 10};
    case UsbDeviceProperty::InstanceId: return {kInstanceIdKeys, 256};
    case UsbDeviceProperty::DriverVersion: return {kDriverKeys, 3};
    case UsbDeviceProperty::DriverDesc: return {kDriverKeys, 4};
    case UsbDeviceProperty::DriverProvider: return {kDriverKeys, 9};
    }
    return {};
}

using GetDevicePropertyFn = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const PropKey*, ULONG*, PBYTE, DWORD, PDWORD,
                                          DWORD);

// Looked up once per process; the probe runs on one thread only.
GetDevicePropertyFn g_getDeviceProperty = nullptr;
// Set just before the lookup, so a failed lookup is not repeated but is reported again on each
// later call. It stays false while the version test fails.
bool g_getDevicePropertyLooked = false;

// Lets the owning handle free the device set on every way out of the walk.
struct DestroyDeviceInfoList {
    void operator()(HDEVINFO set) const noexcept { SetupDiDestroyDeviceInfoList(set); }
};
using DeviceInfoSet = OwnedHandle<HDEVINFO, DestroyDeviceInfoList>;

// Presents one enumerated device to the shared builder. It borrows both the set and the data
// record, which must outlive it.
class SetupApiDevice final : public UsbDeviceProperties {
public:
    SetupApiDevice(HDEVINFO set, SP_DEVINFO_DATA* data) : set_(set), data_(data) {}

    uint32_t GetUIntProp(UsbDeviceProperty key) override
    {
        const PropKey k = KeyOf(key);
        ULONG type = 0;
        uint32_t value = 0;
        if (g_getDeviceProperty(set_, data_, &k, &type, reinterpret_cast<PBYTE>(&value), sizeof value, nullptr, 0))
            return value;
        AddInternalError(L"GetUIntProp: Error " + std::to_wstring(GetLastError()) + L" / prop key " +
                         std::to_wstring(k.PropertyId));
        return 0;
    }
    std::wstring GetStrProp(UsbDeviceProperty key) override
    {
        const PropKey k = KeyOf(key);
        ULONG type = 0;
        // The size is passed in bytes, 512 for 256 characters. A longer value makes the call fail
        // and takes the error path instead of being cut.
        wchar_t buffer[256] = {};
        if (g_getDeviceProperty(set_, data_, &k, &type, reinterpret_cast<PBYTE>(buffer), sizeof buffer, nullptr, 0)) {
            // The return value is built up to the first null, so the last slot is forced to be
            // one.
            buffer[255] = L'\0';
            return buffer;
        }
        AddInternalError(L"GetStrProp: Error " + std::to_wstring(GetLastError()) + L" / prop key " +
                         std::to_wstring(k.PropertyId));
        return {};
    }

private:
    HDEVINFO set_;
    SP_DEVINFO_DATA* data_;
};

}  // namespace

std::vector<UsbController> FindAllUsbControllers()
{
    std::vector<UsbController> list;
    if (!g_getDevicePropertyLooked) {
        // On an older system the list is empty and no internal error is added.
        if (!IsVersionAtLeast(6, 1, 1))
            return list;
        g_getDevicePropertyLooked = true;
        // This takes no reference on the module, so there is nothing to release afterwards.
        const HMODULE setupapi = GetModuleHandleW(L"Setupapi.dll");
        if (setupapi)
            g_getDeviceProperty = reinterpret_cast<GetDevicePropertyFn>(
                reinterpret_cast<void*>(GetProcAddress(setupapi, "SetupDiGetDevicePropertyW")));
    }
    if (!g_getDeviceProperty) {
        AddInternalError(L"Failed to load SetupDiGetDevicePropertyW");
        return list;
    }

    // With the interface flag the GUID is read as an interface class rather than a setup class,
    // and the present flag leaves out devices that are no longer attached.
    const HDEVINFO opened =
        SetupDiGetClassDevsW(&kUsbHostControllerInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // The failure value is not null: the owner must never see it.
    DeviceInfoSet set(opened == INVALID_HANDLE_VALUE ? nullptr : opened);
    if (!set) {
        AddInternalError(L"FindAllUsbControllers: SetupDiGetClassDevsW returned INVALID_HANDLE_VALUE");
        return list;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA data = {};
        // SetupAPI checks this size and refuses the record when it is not filled in.
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInfo(set.get(), index, &data)) {
            // Running out of items is the normal end. Another error is noted and also ends the
            // walk, but the controllers found so far are still returned.
            const DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_ITEMS)
                AddInternalError(L"FindAllUsbControllers: SetupDiEnumDeviceInfo failed with error " +
                                 std::to_wstring(error));
            break;
        }
        SetupApiDevice device(set.get(), &data);
        if (auto usb = UsbControllerFromDevice(device))
            list.push_back(std::move(*usb));
    }
    return list;
}

}  // namespace WindowsParts
}  // namespace Compat
}  // namespace HVX
