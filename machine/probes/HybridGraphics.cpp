/*
 * Decides whether an adapter on a machine with two graphics processors has display outputs of its
 * own, and corrects a video memory size that was cut off. QueryHybridGraphics picks the vendor's
 * path: NVIDIA goes through NVAPI, AMD through the display kernel, and other vendors pass at once.
 * Each step that can fail has its own status, so the result tells where the query stopped. Once a
 * display kernel adapter has been opened, it is closed before the result is returned.
 */
#include "machine/probes/HybridGraphics.h"

namespace HVX {
namespace Compat {

HybridGraphicsStatus QueryNvidiaHybrid(NvApi* nvapi, AdapterLuid luid)
{
    uint32_t status = 0, source = 0;
    if (!nvapi || nvapi->GetCoprocStatus(&status, &source) != 0)
        return HybridGraphicsStatus::CoprocQueryFailure;
    // Not part of a coprocessor pair: the adapter drives its own outputs.
    if (status != 0)
        return HybridGraphicsStatus::Success;

    // The count goes in as the array's capacity and comes back as the number of GPUs. Clamping it
    // below keeps the loop inside the array whatever the library reports.
    NvApi::GpuHandle handles[NvApi::kMaxPhysicalGpus] = {};
    uint32_t count = NvApi::kMaxPhysicalGpus;
    if (nvapi->EnumPhysicalGpus(handles, &count) != 0)
        return HybridGraphicsStatus::NvPhysicalGpuQueryFailure;
    if (count > NvApi::kMaxPhysicalGpus)
        count = NvApi::kMaxPhysicalGpus;

    NvApi::GpuHandle match = nullptr;
    // Kept apart from match because the handle is opaque and its value alone should not decide
    // whether a GPU was found.
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
        AdapterLuid gpuLuid;
        // A GPU whose LUID cannot be read is passed over, so it does not spoil the search for the
        // others.
        if (nvapi->GetAdapterIdFromPhysicalGpu(handles[i], &gpuLuid) == 0 && gpuLuid == luid) {
            match = handles[i];
            found = true;
        }
    }
    if (!found)
        return HybridGraphicsStatus::NoMatchingAdapter;

    uint32_t displays = 0;
    const int32_t rc = nvapi->GetAllDisplayIdCount(match, &displays);
    // Must come before the general test, or an adapter without displays would be reported as a
    // failed query. The return code decides; the count is not consulted.
    if (rc == kNvApiNoDisplays)
        return HybridGraphicsStatus::NoOutput;
    if (rc != 0)
        return HybridGraphicsStatus::DisplayIdQueryFailure;
    return HybridGraphicsStatus::Success;
}

HybridGraphicsStatus QueryAmdHybrid(DisplayKernel* kernel, AdapterLuid luid)
{
    if (!kernel)
        return HybridGraphicsStatus::Success;
    switch (kernel->State()) {
    case DisplayKernel::Availability::LibraryMissing:
    case DisplayKernel::Availability::OpenMissing:
        // Display kernels older than the LUID interface: nothing to ask, so the adapter passes.
        return HybridGraphicsStatus::Success;
    case DisplayKernel::Availability::QueryMissing:
    case DisplayKernel::Availability::Available: break;
    }
    uint32_t adapter = 0;
    if (kernel->OpenAdapterFromLuid(luid, &adapter) != 0)
        return HybridGraphicsStatus::AmdAdapterOpenError;
    HybridGraphicsStatus result = HybridGraphicsStatus::Success;
    // Without the query function the adapter type cannot be read; like a kernel that
    // predates the LUID interface, the adapter passes rather than fail on a guess.
    if (kernel->State() == DisplayKernel::Availability::Available) {
        uint32_t flags = 0;
        kernel->QueryAdapterTypeFlags(adapter, &flags);  // its status is not examined: flags stay 0 on failure
        // Flags of 0x3 contain the 0x2 bit and give Success; 0x1 or 0 gives NoOutput.
        result =
            (flags & kAdapterTypeDisplaySupported) ? HybridGraphicsStatus::Success : HybridGraphicsStatus::NoOutput;
    }
    kernel->CloseAdapter(adapter);
    return result;
}

uint64_t DedicatedVideoMemoryBytes(uint64_t dxgiBytes, bool dxgiSaturated, AdapterLuid luid,
                                   const std::function<std::unique_ptr<DisplayKernel>()>& openDisplayKernel)
{
    if (!dxgiSaturated || !openDisplayKernel)
        return dxgiBytes;
    const std::unique_ptr<DisplayKernel> kernel = openDisplayKernel();
    if (!kernel || kernel->State() != DisplayKernel::Availability::Available)
        return dxgiBytes;
    uint32_t adapter = 0;
    if (kernel->OpenAdapterFromLuid(luid, &adapter) != 0)
        return dxgiBytes;
    uint64_t bytes = 0;
    // The outcome is stored first so that the adapter is closed whether or not the query
    // succeeded.
    const bool answered = kernel->QueryDedicatedVideoMemory(adapter, &bytes) == 0;
    kernel->CloseAdapter(adapter);
    return answered && bytes > dxgiBytes ? bytes : dxgiBytes;
}

HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid luid, NvApi* nvapi,
                                         const std::function<std::unique_ptr<DisplayKernel>()>& openDisplayKernel)
{
    if (vendorId == kVendorNvidia)
        return QueryNvidiaHybrid(nvapi, luid);
    if (vendorId == kVendorAmd) {
        // The object lives until the end of this block, so the raw pointer passed on stays valid
        // for the call. An empty factory gives null, which passes.
        std::unique_ptr<DisplayKernel> kernel = openDisplayKernel ? openDisplayKernel() : nullptr;
        return QueryAmdHybrid(kernel.get(), luid);
    }
    return HybridGraphicsStatus::Success;
}

}  // namespace Compat
}  // namespace HVX
