#include "machine/MachineProbe.h"
#include "machine/WmiWrapper.h"
#include "machine/probes/ComPtr_win.h"
#include "machine/probes/CpuProbe.h"
#include "machine/probes/HybridGraphics.h"
#include "machine/probes/ProbeParsers.h"
#include "machine/probes/UsbProbe.h"

#include <windows.h>
#include <dxgi.h>
#include <setupapi.h>

#include <string>

namespace HVX {
namespace Compat {

namespace {

// ---- Operating system and memory ------------------------------------------------

bool IsServerEdition()
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.wProductType = VER_NT_WORKSTATION;
    const DWORDLONG mask = VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL);
    return !VerifyVersionInfoW(&info, VER_PRODUCT_TYPE, mask);
}

bool IsVersionAtLeast(DWORD major, DWORD minor, WORD servicePackMajor)
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = servicePackMajor;
    DWORDLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

// The kernel's own version, unaffected by compatibility shims. Declared here: ntdll exports it
// without a header in the usual SDKs.
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);

OsDetailedInfo KernelVersion()
{
    OsDetailedInfo info;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                          : nullptr;
    if (!fn) return info;
    info.RtlGetVersion_Loaded = true;
    OSVERSIONINFOEXW v = {};
    v.dwOSVersionInfoSize = 284;
    static_assert(sizeof(OSVERSIONINFOEXW) == 284, "extended wide version record");
    if (fn(&v) == 0) {
        info.RtlGetVersion_Succeeded = true;
        info.MajorVersion = v.dwMajorVersion;
        info.MinorVersion = v.dwMinorVersion;
        info.BuildNumber = v.dwBuildNumber;
    }
    return info;
}

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

// A 32-bit process sees a 64-bit system through WOW64; a 64-bit build runs on one by definition.
bool IsOs64Bit()
{
    if (sizeof(void*) == 8) return true;
    const HMODULE kernel = GetModuleHandleW(L"kernel32");
    const auto fn = kernel ? reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")))
                           : nullptr;
    BOOL wow = FALSE;
    return fn && fn(GetCurrentProcess(), &wow) && wow;
}

Probes::WindowsVersionFacts VersionFacts(const OsDetailedInfo& kernel)
{
    Probes::WindowsVersionFacts f;
    f.IsServer = IsServerEdition();
    f.KernelMajor = kernel.MajorVersion;
    f.KernelMinor = kernel.MinorVersion;
    f.AtLeast6_3_0 = IsVersionAtLeast(6, 3, 0);
    f.AtLeast6_2_0 = IsVersionAtLeast(6, 2, 0);
    f.AtLeast6_1_1 = IsVersionAtLeast(6, 1, 1);
    f.AtLeast6_1_0 = IsVersionAtLeast(6, 1, 0);
    f.AtLeast6_0_0 = IsVersionAtLeast(6, 0, 0);
    f.AtLeast5_1_0 = IsVersionAtLeast(5, 1, 0);
    return f;
}

// ---- NVAPI ------------------------------------------------------------------------

// NVAPI exports one lookup function; every interface is reached through it by its published id.
class NvApiLibrary final : public NvApi {
public:
    static NvApiLibrary* Instance()
    {
        static NvApiLibrary library;
        return library.ready_ ? &library : nullptr;
    }

    int32_t GetCoprocStatus(uint32_t* status, uint32_t* source) override
    {
        return coproc_ ? coproc_(status, source) : kNotFound;
    }
    int32_t EnumPhysicalGpus(GpuHandle handles[kMaxPhysicalGpus], uint32_t* count) override
    {
        return enumGpus_ ? enumGpus_(handles, count) : kNotFound;
    }
    int32_t GetAdapterIdFromPhysicalGpu(GpuHandle gpu, AdapterLuid* luid) override
    {
        if (!adapterId_) return kNotFound;
        LUID raw = {};
        const int32_t rc = adapterId_(gpu, &raw);
        luid->LowPart = raw.LowPart;
        luid->HighPart = raw.HighPart;
        return rc;
    }
    int32_t GetAllDisplayIdCount(GpuHandle gpu, uint32_t* count) override
    {
        *count = 0;
        return displayIds_ ? displayIds_(gpu, nullptr, count) : kNotFound;
    }

    ~NvApiLibrary()
    {
        if (module_) FreeLibrary(module_);
    }

private:
    static constexpr int32_t kNotFound = -3;
    using QueryInterfaceFn = void*(__cdecl*)(unsigned int);
    using InitializeFn = int32_t(__cdecl*)();
    using CoprocFn = int32_t(__cdecl*)(uint32_t*, uint32_t*);
    using EnumGpusFn = int32_t(__cdecl*)(GpuHandle*, uint32_t*);
    using AdapterIdFn = int32_t(__cdecl*)(GpuHandle, LUID*);
    using DisplayIdsFn = int32_t(__cdecl*)(GpuHandle, void*, uint32_t*);

    NvApiLibrary()
    {
        module_ = LoadLibraryW(sizeof(void*) == 8 ? L"nvapi64.dll" : L"nvapi.dll");
        if (!module_) return;
        const auto query =
            reinterpret_cast<QueryInterfaceFn>(reinterpret_cast<void*>(GetProcAddress(module_, "nvapi_QueryInterface")));
        if (!query) return;
        const auto initialize = reinterpret_cast<InitializeFn>(query(0x0150E828u));
        if (!initialize || initialize() != 0) return;
        coproc_ = reinterpret_cast<CoprocFn>(query(0x1EFC3957u));
        enumGpus_ = reinterpret_cast<EnumGpusFn>(query(0xE5AC921Fu));
        adapterId_ = reinterpret_cast<AdapterIdFn>(query(0x0FF07FDEu));
        displayIds_ = reinterpret_cast<DisplayIdsFn>(query(0x785210A2u));
        ready_ = true;
    }

    HMODULE module_ = nullptr;
    bool ready_ = false;
    CoprocFn coproc_ = nullptr;
    EnumGpusFn enumGpus_ = nullptr;
    AdapterIdFn adapterId_ = nullptr;
    DisplayIdsFn displayIds_ = nullptr;
};

// ---- Display kernel interface (gdi32) ----------------------------------------------

struct KmtOpenAdapterFromLuid {
    LUID AdapterLuid;
    UINT Adapter;
};
struct KmtQueryAdapterInfo {
    UINT Adapter;
    UINT Type;
    void* PrivateDriverData;
    UINT PrivateDriverDataSize;
};
struct KmtCloseAdapter {
    UINT Adapter;
};
constexpr UINT kQueryAdapterType = 15;

class Gdi32DisplayKernel final : public DisplayKernel {
public:
    Gdi32DisplayKernel() : module_(LoadLibraryW(L"gdi32.dll"))
    {
        if (!module_) return;
        open_ = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(module_, "D3DKMTOpenAdapterFromLuid")));
        query_ = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(module_, "D3DKMTQueryAdapterInfo")));
        close_ = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(module_, "D3DKMTCloseAdapter")));
    }
    ~Gdi32DisplayKernel() override
    {
        if (module_) FreeLibrary(module_);
    }
    Gdi32DisplayKernel(const Gdi32DisplayKernel&) = delete;
    Gdi32DisplayKernel& operator=(const Gdi32DisplayKernel&) = delete;

    Availability State() const override
    {
        if (!module_) return Availability::LibraryMissing;
        if (!open_) return Availability::OpenMissing;
        if (!query_) return Availability::QueryMissing;
        return Availability::Available;
    }
    int32_t OpenAdapterFromLuid(AdapterLuid luid, uint32_t* adapter) override
    {
        KmtOpenAdapterFromLuid args = {};
        args.AdapterLuid.LowPart = luid.LowPart;
        args.AdapterLuid.HighPart = luid.HighPart;
        const LONG status = open_(&args);
        *adapter = args.Adapter;
        return status;
    }
    int32_t QueryAdapterTypeFlags(uint32_t adapter, uint32_t* flags) override
    {
        uint32_t buffer = 0;
        KmtQueryAdapterInfo args = {adapter, kQueryAdapterType, &buffer, sizeof buffer};
        const LONG status = query_(&args);
        *flags = buffer;
        return status;
    }
    void CloseAdapter(uint32_t adapter) override
    {
        // Opening hands out a kernel handle; give it back.
        if (!close_) return;
        KmtCloseAdapter args = {adapter};
        close_(&args);
    }

private:
    using OpenFn = LONG(APIENTRY*)(KmtOpenAdapterFromLuid*);
    using QueryFn = LONG(APIENTRY*)(const KmtQueryAdapterInfo*);
    using CloseFn = LONG(APIENTRY*)(const KmtCloseAdapter*);
    HMODULE module_;
    OpenFn open_ = nullptr;
    QueryFn query_ = nullptr;
    CloseFn close_ = nullptr;
};

// ---- Graphics adapters (DXGI) ------------------------------------------------------

const IID kIidDxgiFactory1 = {0x770AAE78, 0xF26F, 0x4DBA, {0xA8, 0x29, 0x25, 0x3C, 0x83, 0xD1, 0xB3, 0x87}};
const IID kIidD3D10Device = {0x9B7E4C0F, 0x342C, 0x4106, {0xA1, 0x9F, 0x4F, 0x27, 0x04, 0xF6, 0x89, 0xF0}};
constexpr UINT kDxgiAdapterFlagSoftware = 2;

std::vector<VideoCardInfo> EnumerateAdapters()
{
    std::vector<VideoCardInfo> cards;
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(kIidDxgiFactory1, factory.PutVoid())) || !factory) return cards;
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory->EnumAdapters1(index, adapter.Put()))) break;
        DXGI_ADAPTER_DESC1 desc = {};
        if (FAILED(adapter->GetDesc1(&desc)) || (desc.Flags & kDxgiAdapterFlagSoftware)) continue;
        LARGE_INTEGER umd = {};
        if (FAILED(adapter->CheckInterfaceSupport(kIidD3D10Device, &umd))) {
            AddInternalError(L"DXGI CheckInterfaceSupport failed");
            continue;
        }
        VideoCardInfo v;
        v.Name = desc.Description;
        v.WhitelistName = v.Name;
        const std::string driver = Probes::DriverVersionText(static_cast<uint64_t>(umd.QuadPart));
        v.DriverVersion.assign(driver.begin(), driver.end());
        v.LUID = AdapterLuid{desc.AdapterLuid.LowPart, desc.AdapterLuid.HighPart};
        v.VendorId = static_cast<int32_t>(desc.VendorId);
        v.ProductId = static_cast<int32_t>(desc.DeviceId);
        v.SubsysVendorId = 0;
        v.SubsysRevId = static_cast<uint8_t>(desc.Revision & 0xFF);
        v.VRamMb = Probes::VRamMbFromBytes(static_cast<uint64_t>(desc.DedicatedVideoMemory));
        v.HybridGraphicsStatus = HybridGraphicsStatus::Success;
        v.Compatibility = CompatResult::PASS;
        cards.push_back(std::move(v));
    }
    return cards;
}

// ---- USB host controllers (SetupAPI) -------------------------------------------------

// Same layout as the platform's device property key.
struct PropKey {
    GUID FormatId;
    ULONG PropertyId;
};
const GUID kPciDeviceKeys = {0x3AB22E31, 0x8264, 0x4B4E, {0x9A, 0xF5, 0xA8, 0xD2, 0xD8, 0xE3, 0x3E, 0x62}};
const GUID kNameKeys = {0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}};
const GUID kInstanceIdKeys = {0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}};
const GUID kDriverKeys = {0xA8B865DD, 0x2E3D, 0x4094, {0xAD, 0x97, 0xE5, 0x93, 0xA7, 0x0C, 0x75, 0xD6}};
const GUID kUsbHostControllerInterface = {0x3ABF6F2D, 0x71C4, 0x462A, {0x8A, 0x92, 0x1E, 0x68, 0x61, 0xE6, 0xAF, 0x27}};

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

using GetDevicePropertyFn = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const PropKey*, ULONG*, PBYTE, DWORD, PDWORD, DWORD);

// Looked up once per process; the probe runs on one thread only.
GetDevicePropertyFn g_getDeviceProperty = nullptr;
bool g_getDevicePropertyLooked = false;

class DeviceSet {
public:
    explicit DeviceSet(HDEVINFO h) : h_(h) {}
    ~DeviceSet()
    {
        if (h_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(h_);
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    HDEVINFO Get() const { return h_; }

private:
    HDEVINFO h_;
};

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
        wchar_t buffer[256] = {};
        if (g_getDeviceProperty(set_, data_, &k, &type, reinterpret_cast<PBYTE>(buffer), sizeof buffer, nullptr, 0)) {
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

std::vector<UsbController> FindAllUsbControllers()
{
    std::vector<UsbController> list;
    if (!g_getDevicePropertyLooked) {
        if (!IsVersionAtLeast(6, 1, 1)) return list;
        g_getDevicePropertyLooked = true;
        const HMODULE setupapi = GetModuleHandleW(L"Setupapi.dll");
        if (setupapi)
            g_getDeviceProperty = reinterpret_cast<GetDevicePropertyFn>(
                reinterpret_cast<void*>(GetProcAddress(setupapi, "SetupDiGetDevicePropertyW")));
    }
    if (!g_getDeviceProperty) {
        AddInternalError(L"Failed to load SetupDiGetDevicePropertyW");
        return list;
    }

    DeviceSet set(SetupDiGetClassDevsW(&kUsbHostControllerInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (set.Get() == INVALID_HANDLE_VALUE) {
        AddInternalError(L"FindAllUsbControllers: SetupDiGetClassDevsW returned INVALID_HANDLE_VALUE");
        return list;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA data = {};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInfo(set.Get(), index, &data)) {
            const DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_ITEMS)
                AddInternalError(L"FindAllUsbControllers: SetupDiEnumDeviceInfo failed with error " + std::to_wstring(error));
            break;
        }
        SetupApiDevice device(set.Get(), &data);
        if (auto usb = UsbControllerFromDevice(device)) list.push_back(std::move(*usb));
    }
    return list;
}

// ---- The probe -------------------------------------------------------------------

class WindowsProbe final : public MachineProbe {
public:
    WindowsProbe() : wmi_(std::make_shared<WmiWrapper>()) {}

    bool IsReady() const override { return wmi_->IsConnected(); }
    std::vector<CpuInfo> Processors() override { return wmi_->IsConnected() ? ProbeProcessors(*wmi_) : std::vector<CpuInfo>{}; }
    std::vector<VideoCardInfo> GraphicsAdapters() override { return EnumerateAdapters(); }
    HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid luid) override
    {
        return Compat::QueryHybridGraphics(vendorId, luid, vendorId == kVendorNvidia ? NvApiLibrary::Instance() : nullptr,
                                           [] { return std::make_unique<Gdi32DisplayKernel>(); });
    }
    std::vector<UsbController> UsbControllers() override { return FindAllUsbControllers(); }

    OsInfo OperatingSystem() override
    {
        OsInfo os;
        os.Is64bit = IsOs64Bit();
        os.IsServer = IsServerEdition();
        const OsDetailedInfo kernel = KernelVersion();
        const auto facts = VersionFacts(kernel);
        os.Name = Probes::OsNameWithBitness(Probes::DecideWindowsProductName(facts), os.Is64bit);
        os.IsVistaOrGreater = facts.AtLeast6_0_0;
        os.Version = static_cast<WindowsVersion>(Probes::DecideWindowsVersion(facts));
        os.DetailedInfo = kernel;
        return os;
    }

    int32_t InstalledRamMb() override
    {
        MEMORYSTATUSEX status = {};
        status.dwLength = sizeof status;
        if (!GlobalMemoryStatusEx(&status)) return -1;
        return Probes::RamMbFromBytes(status.ullTotalPhys);
    }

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
