// A stand-in for NVIDIA's driver library, for the tests of the Windows graphics probe only:
// Wine has no such library, so without it every NVIDIA adapter ends CoprocQueryFailure.
// It answers the five queries GraphicsProbe_win.cpp makes and nothing else, written from
// the probe's side. It is never shipped and never placed beside the programs: a test copies
// the program it proves into a folder of its own with this library beside it.
//
// The wiring comes from "nvapi-standin.txt" beside this library, read at every query so a
// test can change it between calls. Its first word:
//   desktop           the coprocessor status is not 0: the adapter drives its own outputs
//   hybrid            status 0, one physical GPU per NVIDIA adapter DXGI lists (same LUID),
//                     each with displays
//   hybrid-no-output  as hybrid, but the display-id query finds no display
//   displays-fail     as hybrid, but the display-id query fails
//   gpus-fail         status 0, the physical-GPU enumeration fails
//   coproc-fails      the coprocessor status query fails
// A second word LOW:HIGH (hexadecimal) gives the one physical GPU that LUID instead of
// asking DXGI. A missing file or an unknown word fails the library's initialisation.

#include "machine/probes/ComPtr_win.h"
#include "machine/probes/HybridGraphics.h"
#include "machine/probes/OwnedHandle.h"

#include <windows.h>

#include <dxgi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

using HVX::Compat::ComPtr;
using HVX::Compat::OwnedHandle;
namespace Ids = HVX::Compat::NvApiInterfaceId;

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kError = -1;
constexpr uint32_t kNvidia = 0x10DE;
constexpr uint32_t kMaxGpus = HVX::Compat::NvApi::kMaxPhysicalGpus;
const IID kIidDxgiFactory1 = {0x770AAE78, 0xF26F, 0x4DBA, {0xA8, 0x29, 0x25, 0x3C, 0x83, 0xD1, 0xB3, 0x87}};

struct CloseFile {
    void operator()(FILE* file) const noexcept { std::fclose(file); }
};

enum class Wiring { Unknown, Desktop, Hybrid, HybridNoOutput, DisplaysFail, GpusFail, CoprocFails };

struct Config {
    Wiring wiring = Wiring::Unknown;
    bool fixedLuid = false;
    LUID luid = {};
};

std::wstring ConfigPath()
{
    HMODULE self = nullptr;
    const auto anchor = reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&ConfigPath));
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            anchor, &self))
        return {};
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"nvapi-standin.txt";
}

Config ReadConfig()
{
    Config config;
    const std::wstring path = ConfigPath();
    const OwnedHandle<FILE*, CloseFile> file(path.empty() ? nullptr : _wfopen(path.c_str(), L"r"));
    if (!file)
        return config;
    char word[32] = {}, luid[40] = {};
    const int read = std::fscanf(file.get(), "%31s %39s", word, luid);
    const std::string w = read >= 1 ? word : "";
    static const struct {
        const char* word;
        Wiring wiring;
    } kWords[] = {{"desktop", Wiring::Desktop},
                  {"hybrid", Wiring::Hybrid},
                  {"hybrid-no-output", Wiring::HybridNoOutput},
                  {"displays-fail", Wiring::DisplaysFail},
                  {"gpus-fail", Wiring::GpusFail},
                  {"coproc-fails", Wiring::CoprocFails}};
    for (const auto& k : kWords) {
        if (w == k.word)
            config.wiring = k.wiring;
    }
    unsigned long low = 0;
    long high = 0;
    if (read == 2 && std::sscanf(luid, "%lx:%lx", &low, &high) == 2) {
        config.fixedLuid = true;
        config.luid.LowPart = static_cast<DWORD>(low);
        config.luid.HighPart = static_cast<LONG>(high);
    }
    return config;
}

// The physical GPUs of the last enumeration; a handle is the address of its slot.
struct PhysicalGpu {
    LUID luid;
};
PhysicalGpu g_gpus[kMaxGpus] = {};
uint32_t g_gpuCount = 0;

void FindGpus(const Config& config)
{
    g_gpuCount = 0;
    if (config.fixedLuid) {
        g_gpus[g_gpuCount++].luid = config.luid;
        return;
    }
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(kIidDxgiFactory1, factory.PutVoid())))
        return;
    for (UINT i = 0; g_gpuCount < kMaxGpus; ++i) {
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory->EnumAdapters1(i, adapter.Put())))
            break;
        DXGI_ADAPTER_DESC1 desc = {};
        if (SUCCEEDED(adapter->GetDesc1(&desc)) && desc.VendorId == kNvidia)
            g_gpus[g_gpuCount++].luid = desc.AdapterLuid;
    }
}

const PhysicalGpu* GpuOf(void* handle)
{
    for (uint32_t i = 0; i < g_gpuCount; ++i) {
        if (handle == &g_gpus[i])
            return &g_gpus[i];
    }
    return nullptr;
}

int32_t __cdecl Initialize()
{
    return ReadConfig().wiring == Wiring::Unknown ? kError : kOk;
}

int32_t __cdecl GetCoprocStatus(uint32_t* status, uint32_t* source)
{
    const Wiring wiring = ReadConfig().wiring;
    if (wiring == Wiring::CoprocFails || wiring == Wiring::Unknown || !status || !source)
        return kError;
    *status = wiring == Wiring::Desktop ? 1 : 0;
    *source = 0;
    return kOk;
}

int32_t __cdecl EnumPhysicalGpus(void** handles, uint32_t* count)
{
    const Config config = ReadConfig();
    if (config.wiring == Wiring::GpusFail || !handles || !count)
        return kError;
    FindGpus(config);
    const uint32_t room = *count < kMaxGpus ? *count : kMaxGpus;
    uint32_t n = 0;
    for (; n < g_gpuCount && n < room; ++n)
        handles[n] = &g_gpus[n];
    *count = n;
    return kOk;
}

int32_t __cdecl GetAdapterIdFromPhysicalGpu(void* gpu, LUID* luid)
{
    const PhysicalGpu* found = GpuOf(gpu);
    if (!found || !luid)
        return kError;
    *luid = found->luid;
    return kOk;
}

int32_t __cdecl GetAllDisplayIds(void* gpu, void* ids, uint32_t* count)
{
    if (!GpuOf(gpu) || !count)
        return kError;
    switch (ReadConfig().wiring) {
    case Wiring::HybridNoOutput: return HVX::Compat::kNvApiNoDisplays;
    case Wiring::DisplaysFail: return kError;
    default: break;
    }
    // One display; the probe asks for the count only, so no ids are written.
    *count = 1;
    return ids ? kError : kOk;
}

}  // namespace

extern "C" __declspec(dllexport) void* __cdecl nvapi_QueryInterface(unsigned int id)
{
    switch (id) {
    case Ids::kInitialize: return reinterpret_cast<void*>(&Initialize);
    case Ids::kGetCoprocStatus: return reinterpret_cast<void*>(&GetCoprocStatus);
    case Ids::kEnumPhysicalGpus: return reinterpret_cast<void*>(&EnumPhysicalGpus);
    case Ids::kGetAdapterIdFromPhysicalGpu: return reinterpret_cast<void*>(&GetAdapterIdFromPhysicalGpu);
    case Ids::kGetAllDisplayIds: return reinterpret_cast<void*>(&GetAllDisplayIds);
    default: return nullptr;
    }
}
