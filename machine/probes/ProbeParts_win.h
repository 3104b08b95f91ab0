#pragma once
// The Windows probe's parts, one file each: the operating system and memory
// (OsProbe_win.cpp), the graphics adapters with NVAPI and the display kernel
// (GraphicsProbe_win.cpp) and the USB host controllers (UsbProbe_win.cpp).

#include "machine/CompatReport.h"
#include "machine/probes/OwnedHandle.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace HVX {
namespace Compat {
namespace WindowsParts {

struct FreeModule {
    void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};
using OwnedModule = OwnedHandle<HMODULE, FreeModule>;

bool IsVersionAtLeast(DWORD major, DWORD minor, WORD servicePackMajor);
OsInfo ProbeOperatingSystem();
int32_t ProbeInstalledRamMb();

std::vector<VideoCardInfo> EnumerateAdapters();
HybridGraphicsStatus ProbeHybridGraphics(int32_t vendorId, AdapterLuid luid);

std::vector<UsbController> FindAllUsbControllers();

}  // namespace WindowsParts
}  // namespace Compat
}  // namespace HVX
