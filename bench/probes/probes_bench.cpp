// Describing this machine with every probe, as one evaluation does (target: 50 ms median).

#include "machine/CompatReport.h"
#include "machine/MachineProbe.h"
#include "machine/DeviceId.h"

#include <benchmark/benchmark.h>

using namespace HVX::Compat;

static void BM_DescribeMachine(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh probe for each iteration keeps its construction in the measurement and lets
        // nothing held in the object carry over.
        auto probe = CreatePlatformProbe();
        benchmark::DoNotOptimize(probe->IsReady());
        auto cpus = probe->Processors();
        auto cards = probe->GraphicsAdapters();
        // The hybrid graphics query runs once per adapter, so the time grows with the number of
        // cards.
        for (const auto& v : cards)
            benchmark::DoNotOptimize(probe->QueryHybridGraphics(v.VendorId, v.LUID));
        auto usb = probe->UsbControllers();
        auto os = probe->OperatingSystem();
        benchmark::DoNotOptimize(probe->InstalledRamMb());
        benchmark::DoNotOptimize(cpus.data());
        benchmark::DoNotOptimize(usb.data());
        benchmark::DoNotOptimize(os.Name.data());
        // Internal errors are kept outside the probe, so without this they could pile up across
        // iterations.
        ClearInternalErrors();
    }
}
// The aggregates of the ten repetitions include the median that the target refers to.
BENCHMARK(BM_DescribeMachine)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

static void BM_DeviceId(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetDeviceId());
}
BENCHMARK(BM_DeviceId)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
