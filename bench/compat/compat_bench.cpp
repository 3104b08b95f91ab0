// Cost of one evaluation of a typical mock machine (2 processors, 2 adapters,
// 4 USB controllers). Targets: at most 1 ms median against the embedded
// database, at most 100 ms against one 100 times larger (linear in entries).
#include "compat/CompatChecker.h"
#include "compat/CompatibilityDatabase.h"
#include "machine/CompatReport.h"
#include "machine/MachineProbe.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace HVX::Compat;

namespace {

// Everything comes from the mock; the probe only answers readiness and the
// hybrid query, as the platform probe does without the vendor libraries.
class BenchProbe : public MachineProbe {
public:
    bool IsReady() const override { return true; }
    std::vector<CpuInfo> Processors() override { return {}; }
    std::vector<VideoCardInfo> GraphicsAdapters() override { return {}; }
    // Reports success and ignores both arguments, so no vendor library has a part in the timing.
    HybridGraphicsStatus QueryHybridGraphics(int32_t, AdapterLuid) override { return HybridGraphicsStatus::Success; }
    std::vector<UsbController> UsbControllers() override { return {}; }
    OsInfo OperatingSystem() override { return {}; }
    int32_t InstalledRamMb() override { return 0; }
};

std::string EmbeddedBytes()
{
    // Read from the source tree at run time, so the benchmark needs that tree in place. Binary
    // mode keeps the bytes as they are on disk.
    std::ifstream in(RIGSCOUT_SOURCE_DIR "/ui/resources/Compatibility.json", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const CompatibilityDatabase& Embedded()
{
    // Loaded on the first call and shared afterwards; the reference stays valid until the program
    // ends.
    static const CompatibilityDatabase db = [] {
        CompatibilityDatabase d;
        // Stops the program, as timings against a database that failed to load would mean nothing.
        if (!LoadCompatibilityDatabaseFromMemory(EmbeddedBytes(), d))
            std::abort();
        return d;
    }();
    return db;
}

// The embedded lists plus 99 altered copies of every entry that match nothing,
// so every lookup scans a list 100 times longer.
const CompatibilityDatabase& Large()
{
    static const CompatibilityDatabase db = [] {
        const CompatibilityDatabase& src = Embedded();
        CompatibilityDatabase d = src;
        // The copy already holds the originals, so 99 rounds bring a list of n entries to n + 99n
        // = 100n.
        for (int k = 1; k < 100; ++k) {
            const std::wstring tag = L"#synthetic" + std::to_wstring(k);
            auto cpu = [&](std::vector<CpuRequirement>& to, const std::vector<CpuRequirement>& from) {
                for (CpuRequirement e : from) {
                    // An empty name part stays empty; such an entry is told apart by its core type
                    // alone.
                    if (!e.NameSubStr.empty()) {
                        e.NameSubStr += tag;
                        // The lower-case twin must change along with the name. The tag has no
                        // capitals, so it fits both.
                        e.NameSubStrLower += tag;
                    }
                    // Moves the type by a different amount each round: a type of 2 becomes 302
                    // when k is 3.
                    e.CoreType += 100 * k;
                    to.push_back(std::move(e));
                }
            };
            // Reads from the source database and appends to the copy; appending to the list being
            // walked would invalidate the loop's iterators.
            cpu(d.CpuWhiteList, src.CpuWhiteList);
            cpu(d.CpuMinSpecList, src.CpuMinSpecList);
            cpu(d.CpuBlackList, src.CpuBlackList);
            auto usb = [&](std::vector<UsbRequirement>& to, const std::vector<UsbRequirement>& from) {
                for (UsbRequirement e : from) {
                    // Lifts the id out of the 16-bit range: 0x8086 becomes 0x18086 for k = 1,
                    // which no real vendor id can equal.
                    e.VendorId += 0x10000 * k;
                    to.push_back(std::move(e));
                }
            };
            usb(d.UsbWhiteList, src.UsbWhiteList);
            usb(d.UsbMinSpecList, src.UsbMinSpecList);
            usb(d.UsbBlackList, src.UsbBlackList);
            auto gpu = [&](std::vector<VideoCardInfo>& to, const std::vector<VideoCardInfo>& from) {
                for (VideoCardInfo e : from) {
                    // The same shift on the product id, 0x67DF to 0x167DF for k = 1, with the
                    // vendor left as it was.
                    e.ProductId += 0x10000 * k;
                    e.Name += tag;
                    to.push_back(std::move(e));
                }
            };
            gpu(d.VideoCardWhiteList, src.VideoCardWhiteList);
            gpu(d.VideoCardMinSpecList, src.VideoCardMinSpecList);
        }
        return d;
    }();
    return db;
}

CompatReport TypicalMachine()
{
    CompatReport m;
    m.Os.Name = L"Windows 10 Pro 64-bit";
    m.Os.Is64bit = true;
    m.Os.IsVistaOrGreater = true;
    m.Os.Version = WindowsVersion::WIN_10;
    m.RamMb = 16322;
    // Two identical entries, one per processor.
    for (int i = 0; i < 2; ++i) {
        CpuInfo c;
        c.Name = L"Intel(R) Xeon(R) CPU E5-2680 v2 @ 2.80GHz";
        c.Manufacturer = L"GenuineIntel";
        c.NumberOfCores = 10;
        m.CpuList.push_back(c);
    }
    VideoCardInfo intel;
    intel.Name = L"Intel(R) HD Graphics 4600";
    intel.VendorId = 0x8086;
    intel.ProductId = 0x0412;
    intel.DriverVersion = L"20.19.15.4531";
    VideoCardInfo amd;
    amd.Name = L"Radeon (TM) RX 480 Graphics";
    amd.VendorId = 0x1002;
    amd.ProductId = 0x67DF;
    amd.SubsysVendorId = 0xC7;
    amd.SubsysRevId = 0xC7;
    amd.VRamMb = 8192;
    amd.DriverVersion = L"22.19.677.257";
    m.VideoCardList = {intel, amd};
    const struct {
        int32_t vendor, product;
        uint8_t major;
    } usb[] = {{0x8086, 0x8D31, 3}, {0x8086, 0x8D26, 2}, {0x1B21, 0x1142, 3}, {0x1106, 0x3483, 3}};
    for (const auto& u : usb) {
        UsbController c;
        c.Name = L"USB host controller";
        c.VendorId = u.vendor;
        c.ProductId = u.product;
        c.UsbMajorVersion = u.major;
        c.DriverProvider = L"Microsoft";
        c.DriverVersion = VersionQuad{10, 0, 15063, 0};
        m.UsbControllerList.push_back(c);
    }
    return m;
}

void Run(benchmark::State& state, const CompatibilityDatabase& db)
{
    // Built once outside the loop, so its cost is not timed; each pass reads the same machine.
    const CompatReport mock = TypicalMachine();
    auto probe = std::make_shared<BenchProbe>();
    for (auto _ : state) {
        // A new checker per pass keeps state from carrying over, and its construction counts
        // towards the time.
        CompatChecker checker(probe);
        CompatReport r = checker.Evaluate(db, &mock);
        // Keeps the compiler from dropping an evaluation whose result is not used.
        benchmark::DoNotOptimize(r);
    }
    // Puts the database's size beside the time, so the two runs can be compared per entry; the
    // large one shows 100 times the embedded count.
    state.counters["entries"] = double(db.CpuWhiteList.size() + db.CpuMinSpecList.size() + db.CpuBlackList.size() +
                                       db.UsbWhiteList.size() + db.UsbMinSpecList.size() + db.UsbBlackList.size() +
                                       db.VideoCardWhiteList.size() + db.VideoCardMinSpecList.size());
}

void BM_EvaluateEmbedded(benchmark::State& state)
{
    // The database is ready before Run enters its timed loop, so loading it is not measured.
    Run(state, Embedded());
}

void BM_EvaluateLarge(benchmark::State& state)
{
    // The first call also builds the large lists, again ahead of the timed loop.
    Run(state, Large());
}

// The window's path: the database is parsed from its file bytes on every run.
void BM_EvaluateEmbeddedIncludingLoad(benchmark::State& state)
{
    // The file is read once up front: parsing is timed here, disk access is not.
    const std::string bytes = EmbeddedBytes();
    const CompatReport mock = TypicalMachine();
    auto probe = std::make_shared<BenchProbe>();
    for (auto _ : state) {
        CompatChecker checker(probe);
        CompatReport r = checker.EvaluateBytes(bytes, &mock);
        benchmark::DoNotOptimize(r);
    }
}

}  // namespace

// Five repetitions reported as aggregates, which include the median that the targets are set in.
BENCHMARK(BM_EvaluateEmbedded)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EvaluateEmbeddedIncludingLoad)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Shown in milliseconds, the unit of its target.
BENCHMARK(BM_EvaluateLarge)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
