#pragma once
// The hybrid-graphics query over two small vendor-library seams, so its decisions are
// the same (and tested) on every platform; the Windows layers load the real libraries.

#include "machine/CompatReport.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace HVX {
namespace Compat {

constexpr int32_t kVendorNvidia = 0x10DE;
constexpr int32_t kVendorAmd = 0x1002;

// The four NVAPI interfaces the query needs; every call returns NVAPI's status (0 = success).
class NvApi {
public:
    using GpuHandle = void*;
    static constexpr uint32_t kMaxPhysicalGpus = 64;
    virtual ~NvApi() = default;
    virtual int32_t GetCoprocStatus(uint32_t* status, uint32_t* source) = 0;
    virtual int32_t EnumPhysicalGpus(GpuHandle handles[kMaxPhysicalGpus], uint32_t* count) = 0;
    virtual int32_t GetAdapterIdFromPhysicalGpu(GpuHandle gpu, AdapterLuid* luid) = 0;
    // Asks for the number of display ids only (no id array).
    virtual int32_t GetAllDisplayIdCount(GpuHandle gpu, uint32_t* count) = 0;
};
constexpr int32_t kNvApiNoDisplays = -207;

// The library exports one lookup function, "nvapi_QueryInterface"; each interface is
// reached through it by its published id.
namespace NvApiInterfaceId {
constexpr uint32_t kInitialize = 0x0150E828u;
constexpr uint32_t kGetCoprocStatus = 0x1EFC3957u;
constexpr uint32_t kEnumPhysicalGpus = 0xE5AC921Fu;
constexpr uint32_t kGetAdapterIdFromPhysicalGpu = 0x0FF07FDEu;
constexpr uint32_t kGetAllDisplayIds = 0x785210A2u;
}  // namespace NvApiInterfaceId

// The display kernel interface of gdi32, loaded for one query and freed after it.
class DisplayKernel {
public:
    enum class Availability { LibraryMissing, OpenMissing, QueryMissing, Available };
    virtual ~DisplayKernel() = default;
    virtual Availability State() const = 0;
    virtual int32_t OpenAdapterFromLuid(AdapterLuid luid, uint32_t* adapter) = 0;
    // Query type KMTQAITYPE_ADAPTERTYPE into a zeroed 4-byte buffer.
    virtual int32_t QueryAdapterTypeFlags(uint32_t adapter, uint32_t* flags) = 0;
    // Query type KMTQAITYPE_GETSEGMENTSIZEINFO: the dedicated video memory, in bytes.
    virtual int32_t QueryDedicatedVideoMemory(uint32_t adapter, uint64_t* bytes) = 0;
    virtual void CloseAdapter(uint32_t adapter) = 0;
};
constexpr uint32_t kAdapterTypeDisplaySupported = 0x2;

// DXGI's dedicated video memory is a SIZE_T, which a 32-bit process sees saturated at
// 4 GiB - 1 however much the adapter has. Only then the display kernel, whose segment
// sizes are 64-bit in every process, is asked; its answer counts when it is larger.
uint64_t DedicatedVideoMemoryBytes(uint64_t dxgiBytes, bool dxgiSaturated, AdapterLuid luid,
                                   const std::function<std::unique_ptr<DisplayKernel>()>& openDisplayKernel);

HybridGraphicsStatus QueryNvidiaHybrid(NvApi* nvapi, AdapterLuid luid);        // nvapi null: library missing
HybridGraphicsStatus QueryAmdHybrid(DisplayKernel* kernel, AdapterLuid luid);  // kernel null: gdi32 missing
// Dispatch by vendor; the display kernel is opened only for AMD adapters.
HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid luid, NvApi* nvapi,
                                         const std::function<std::unique_ptr<DisplayKernel>()>& openDisplayKernel);

}  // namespace Compat
}  // namespace HVX
