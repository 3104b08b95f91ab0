#pragma once
// Shared pieces of the fuzz harnesses: a fixed probe, the compiled-in database
// and a sample machine, all loaded once per process.

#include "compat/CompatChecker.h"
#include "compat/CompatibilityDatabase.h"
#include "machine/CompatReport.h"
#include "machine/MachineProbe.h"
#include "machine/MockMachine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace HVX {
namespace Compat {
namespace Fuzz {

// A machine whose hybrid query fails for NVIDIA, so the graphics rules take
// their rarer paths as well; everything else comes from the mock record.
class FixedProbe : public MachineProbe {
public:
    bool IsReady() const override { return true; }
    std::vector<CpuInfo> Processors() override { return {}; }
    std::vector<VideoCardInfo> GraphicsAdapters() override { return {}; }
    HybridGraphicsStatus QueryHybridGraphics(int32_t vendorId, AdapterLuid) override
    {
        return vendorId == 0x10DE ? HybridGraphicsStatus::CoprocQueryFailure : HybridGraphicsStatus::Success;
    }
    std::vector<UsbController> UsbControllers() override { return {}; }
    OsInfo OperatingSystem() override { return {}; }
    int32_t InstalledRamMb() override { return 8192; }
};

inline std::string ReadSourceFile(const char* relative)
{
    const std::string path = std::string(RIGSCOUT_SOURCE_DIR) + "/" + relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::abort();
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline const CompatibilityDatabase& EmbeddedDatabase()
{
    static const CompatibilityDatabase* db = [] {
        auto* d = new CompatibilityDatabase;
        if (!LoadCompatibilityDatabaseFromMemory(ReadSourceFile("ui/resources/Compatibility.json"), *d))
            std::abort();
        return d;
    }();
    return *db;
}

// Aborts (a finding for the fuzzer) with a short note of what differed.
inline void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace Fuzz
}  // namespace Compat
}  // namespace HVX
