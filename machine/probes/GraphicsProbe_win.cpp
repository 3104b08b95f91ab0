/*
 * Lists the machine's graphics adapters through DXGI and supplies the Windows side of the
 * hybrid-graphics query. NVAPI and the gdi32 display kernel calls are looked up at run time, so a
 * machine that lacks them still runs the program and the absence becomes a status. The NVAPI
 * wrapper is a single object kept for the whole process, while a display kernel object is made by
 * a small factory only when the shared logic asks for one. That logic sees both only through their
 * abstract interfaces and makes the decisions; the code here just fetches values and passes status
 * codes on.
 */
#include "machine/probes/ComPtr_win.h"
#include "machine/probes/HybridGraphics.h"
#include "machine/probes/ProbeParsers.h"
#include "machine/probes/ProbeParts_win.h"

#include <dxgi.h>

#include <string>

namespace HVX {
namespace Compat {
namespace WindowsParts {

namespace {

// ---- NVAPI ------------------------------------------------------------------------

class NvApiLibrary final : public NvApi {
public:
    static NvApiLibrary* Instance()
    {
        // Built on the first call and never again, so a failed load is remembered too: later calls
        // return null without another attempt.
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
        if (!adapterId_)
            return kNotFound;
        // NVAPI fills a Windows LUID, which is copied field by field into the portable type. When
        // the entry point is missing, luid is left untouched, so callers must check the status
        // before reading it.
        LUID raw = {};
        const int32_t rc = adapterId_(gpu, &raw);
        luid->LowPart = raw.LowPart;
        luid->HighPart = raw.HighPart;
        return rc;
    }
    // Zeroes the count before anything can fail, so the caller never reads an unset value. The
    // null array is what limits the request to the count.
    int32_t GetAllDisplayIdCount(GpuHandle gpu, uint32_t* count) override
    {
        *count = 0;
        return displayIds_ ? displayIds_(gpu, nullptr, count) : kNotFound;
    }

private:
    // Stands in for a missing entry point. It must stay non-zero, so that it reads as a failure,
    // and differ from kNvApiNoDisplays, or a missing function would be taken for an adapter
    // without displays.
    static constexpr int32_t kNotFound = -3;
    using QueryInterfaceFn = void*(__cdecl*)(unsigned int);
    using InitializeFn = int32_t(__cdecl*)();
    using CoprocFn = int32_t(__cdecl*)(uint32_t*, uint32_t*);
    using EnumGpusFn = int32_t(__cdecl*)(GpuHandle*, uint32_t*);
    using AdapterIdFn = int32_t(__cdecl*)(GpuHandle, LUID*);
    using DisplayIdsFn = int32_t(__cdecl*)(GpuHandle, void*, uint32_t*);

    NvApiLibrary()
    {
        // A process can load only libraries of its own bitness, so the pointer size picks the
        // name: 8 bytes gives nvapi64.dll, 4 bytes nvapi.dll.
        module_.reset(LoadLibraryW(sizeof(void*) == 8 ? L"nvapi64.dll" : L"nvapi.dll"));
        if (!module_)
            return;
        const auto query = reinterpret_cast<QueryInterfaceFn>(
            reinterpret_cast<void*>(GetProcAddress(module_.get(), "nvapi_QueryInterface")));
        if (!query)
            return;
        // NVAPI has to be initialized before its other functions are used. Each early return up to
        // here leaves ready_ false, which makes Instance() return null.
        const auto initialize = reinterpret_cast<InitializeFn>(query(NvApiInterfaceId::kInitialize));
        if (!initialize || initialize() != 0)
            return;
        // Any of these lookups may yield null without making the library unusable; the wrappers
        // above test their own pointer on each call. ready_ therefore means initialized, not
        // complete.
        coproc_ = reinterpret_cast<CoprocFn>(query(NvApiInterfaceId::kGetCoprocStatus));
        enumGpus_ = reinterpret_cast<EnumGpusFn>(query(NvApiInterfaceId::kEnumPhysicalGpus));
        adapterId_ = reinterpret_cast<AdapterIdFn>(query(NvApiInterfaceId::kGetAdapterIdFromPhysicalGpu));
        displayIds_ = reinterpret_cast<DisplayIdsFn>(query(NvApiInterfaceId::kGetAllDisplayIds));
        ready_ = true;
    }

    // The function pointers below point into this module and are valid only while it stays loaded.
    OwnedModule module_;
    bool ready_ = false;
    CoprocFn coproc_ = nullptr;
    EnumGpusFn enumGpus_ = nullptr;
    AdapterIdFn adapterId_ = nullptr;
    DisplayIdsFn displayIds_ = nullptr;
};

// ---- Display kernel interface (gdi32) ----------------------------------------------

struct KmtOpenAdapterFromLuid {
    // The struct is handed to gdi32 as is, so field order and widths are fixed by the system. The
    // LUID goes in and the call writes Adapter.
    LUID AdapterLuid;
    UINT Adapter;
};
// Type decides what PrivateDriverData must point to, and the size must match that buffer.
struct KmtQueryAdapterInfo {
    UINT Adapter;
    UINT Type;
    void* PrivateDriverData;
    UINT PrivateDriverDataSize;
};
struct KmtCloseAdapter {
    UINT Adapter;
};
struct KmtSegmentSizeInfo {
    ULONGLONG DedicatedVideoMemorySize;
    ULONGLONG DedicatedSystemMemorySize;
    ULONGLONG SharedSystemMemorySize;
};
// Values for KmtQueryAdapterInfo::Type: 3 goes with a KmtSegmentSizeInfo buffer, 15 with a 4-byte
// flags word.
constexpr UINT kQuerySegmentSize = 3;
constexpr UINT kQueryAdapterType = 15;

// Resolves the three calls once in the constructor. Apart from CloseAdapter, the methods call
// their pointer without testing it, so a caller must look at State() first: opening needs more
// than OpenMissing, querying needs Available.
class Gdi32DisplayKernel final : public DisplayKernel {
public:
    Gdi32DisplayKernel() : module_(LoadLibraryW(L"gdi32.dll"))
    {
        if (!module_)
            return;
        open_ = reinterpret_cast<OpenFn>(
            reinterpret_cast<void*>(GetProcAddress(module_.get(), "D3DKMTOpenAdapterFromLuid")));
        query_ =
            reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(module_.get(), "D3DKMTQueryAdapterInfo")));
        close_ =
            reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(module_.get(), "D3DKMTCloseAdapter")));
    }

    // Reports the first thing missing in the order the calls are needed: library, open, query. A
    // missing close function does not change the answer.
    Availability State() const override
    {
        if (!module_)
            return Availability::LibraryMissing;
        if (!open_)
            return Availability::OpenMissing;
        if (!query_)
            return Availability::QueryMissing;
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
    // The zeroed buffer is copied out whatever the status, so a call that fails without writing
    // gives flags of 0. QueryAmdHybrid relies on this.
    int32_t QueryAdapterTypeFlags(uint32_t adapter, uint32_t* flags) override
    {
        uint32_t buffer = 0;
        KmtQueryAdapterInfo args = {adapter, kQueryAdapterType, &buffer, sizeof buffer};
        const LONG status = query_(&args);
        *flags = buffer;
        return status;
    }
    int32_t QueryDedicatedVideoMemory(uint32_t adapter, uint64_t* bytes) override
    {
        KmtSegmentSizeInfo info = {};
        KmtQueryAdapterInfo args = {adapter, kQuerySegmentSize, &info, sizeof info};
        const LONG status = query_(&args);
        *bytes = info.DedicatedVideoMemorySize;
        return status;
    }
    void CloseAdapter(uint32_t adapter) override
    {
        // Opening hands out a kernel handle; give it back.
        if (!close_)
            return;
        KmtCloseAdapter args = {adapter};
        close_(&args);
    }

private:
    using OpenFn = LONG(APIENTRY*)(KmtOpenAdapterFromLuid*);
    using QueryFn = LONG(APIENTRY*)(const KmtQueryAdapterInfo*);
    using CloseFn = LONG(APIENTRY*)(const KmtCloseAdapter*);
    OwnedModule module_;
    OpenFn open_ = nullptr;
    QueryFn query_ = nullptr;
    CloseFn close_ = nullptr;
};

// ---- Graphics adapters (DXGI) ------------------------------------------------------

const IID kIidDxgiFactory1 = {0x770AAE78, 0xF26F, 0x4DBA, {0xA8, 0x29, 0x25, 0x3C, 0x83, 0xD1, 0xB3, 0x87}};
const IID kIidD3D10Device = {0x9B7E4C0F, 0x342C, 0x4106, {0xA1, 0x9F, 0x4F, 0x27, 0x04, 0xF6, 0x89, 0xF0}};
constexpr UINT kDxgiAdapterFlagSoftware = 2;

}  // namespace

// Keeps DXGI's order and leaves out software adapters and those whose description or driver
// version cannot be read. Without a factory the list is empty.
std::vector<VideoCardInfo> EnumerateAdapters()
{
    std::vector<VideoCardInfo> cards;
    // The version 1 interfaces are needed for GetDesc1, whose Flags field tells software adapters
    // apart.
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(kIidDxgiFactory1, factory.PutVoid())) || !factory)
        return cards;
    // DXGI gives no count; the loop ends when an index past the last adapter fails. Skipped
    // adapters use continue, so the index still advances.
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory->EnumAdapters1(index, adapter.Put())))
            break;
        DXGI_ADAPTER_DESC1 desc = {};
        if (FAILED(adapter->GetDesc1(&desc)) || (desc.Flags & kDxgiAdapterFlagSoftware))
            continue;
        // The support check is made for its second result, the user-mode driver version packed
        // into 64 bits.
        LARGE_INTEGER umd = {};
        if (FAILED(adapter->CheckInterfaceSupport(kIidD3D10Device, &umd))) {
            AddInternalError(L"DXGI CheckInterfaceSupport failed");
            continue;
        }
        VideoCardInfo v;
        v.Name = desc.Description;
        v.WhitelistName = v.Name;
        const std::string driver = Probes::DriverVersionText(static_cast<uint64_t>(umd.QuadPart));
        // Widens character by character, which is correct for ASCII text only.
        v.DriverVersion.assign(driver.begin(), driver.end());
        v.LUID = AdapterLuid{desc.AdapterLuid.LowPart, desc.AdapterLuid.HighPart};
        v.VendorId = static_cast<int32_t>(desc.VendorId);
        v.ProductId = static_cast<int32_t>(desc.DeviceId);
        v.SubsysVendorId = 0;
        // Only the low byte fits the field: a revision of 0x1A1 is stored as 0xA1.
        v.SubsysRevId = static_cast<uint8_t>(desc.Revision & 0xFF);
        // True only in a 32-bit build, where SIZE_T has 4 bytes and all bits set means "this much
        // or more". An 8 GiB card then reads 4294967295, the display kernel answers 8589934592,
        // and the larger value is used. In a 64-bit build the first test is false.
        const bool saturated = sizeof(SIZE_T) < sizeof(uint64_t) && desc.DedicatedVideoMemory == SIZE_T(-1);
        v.VRamMb = Probes::VRamMbFromBytes(
            DedicatedVideoMemoryBytes(static_cast<uint64_t>(desc.DedicatedVideoMemory), saturated, v.LUID,
                                      [] { return std::make_unique<Gdi32DisplayKernel>(); }));
        // Starting values, not findings: the hybrid state comes from a separate call to
        // ProbeHybridGraphics.
        v.HybridGraphicsStatus = HybridGraphicsStatus::Success;
        v.Compatibility = CompatResult::PASS;
        cards.push_back(std::move(v));
    }
    return cards;
}

// Instance() is reached only for NVIDIA's id, so no other vendor's adapter causes the NVAPI
// library to be loaded.
HybridGraphicsStatus ProbeHybridGraphics(int32_t vendorId, AdapterLuid luid)
{
    return QueryHybridGraphics(vendorId, luid, vendorId == kVendorNvidia ? NvApiLibrary::Instance() : nullptr,
                               [] { return std::make_unique<Gdi32DisplayKernel>(); });
}

}  // namespace WindowsParts
}  // namespace Compat
}  // namespace HVX
