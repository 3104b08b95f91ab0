#pragma once
// The seam through which the checker describes the real machine. The platform
// probes implement it; tests hand the checker small fakes instead. Every call
// reports failure through its value (empty list, -1, a status), never throws,
// and may append internal errors.

#include "machine/CompatReport.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace HVX {
namespace Compat {

class MachineProbe {
public:
    virtual ~MachineProbe() = default;

    // The processor and graphics categories are judged only when this holds
    // (on Windows: the WMI locator and the service connection both exist).
    // It is asked also when the machine comes from a mock file.
    virtual bool IsReady() const = 0;

    // One record per processor package, in the platform's order; verdict
    // members left at their initial values.
    virtual std::vector<CpuInfo> Processors() = 0;

    // Hardware adapters only (software renderers skipped), each with Name and
    // WhitelistName set to the description, DriverVersion as "a.b.c.d", LUID,
    // ids, SubsysRevId, VRamMb, Compatibility PASS and both flags false.
    virtual std::vector<VideoCardInfo> GraphicsAdapters() = 0;

    // Whether this adapter drives outputs of its own; also asked for adapters
    // from a mock file (whose LUID is 0). Vendors other than NVIDIA and AMD
    // must get Success without any query.
    virtual HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid luid) = 0;

    // PCI USB host controllers with Name, ids, UsbMajorVersion, ProgIf and the
    // driver description, provider and version filled.
    virtual std::vector<UsbController> UsbControllers() = 0;

    virtual OsInfo OperatingSystem() = 0;

    // Installed memory in MiB, -1 when it cannot be read.
    virtual int32_t InstalledRamMb() = 0;
};

// The probe of the platform the tool runs on.
std::unique_ptr<MachineProbe> CreatePlatformProbe();

}  // namespace Compat
}  // namespace HVX
