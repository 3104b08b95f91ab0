// Costs of the logger: a suppressed call, an accepted submission and the
// worker's drain to the log file, each beside spdlog's async logger.

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "logging/FileOutputPlugin.h"
#include "logging/Logging.h"
#include "logging/OutputPlugin.h"

namespace {

hvxlog::Channel gChannel("BenchChannel");

// Stays at 0 as long as no CountingPart is streamed, which is how the suppressed benchmark shows
// whether a rejected message was formatted at all.
int gFormatted = 0;
struct CountingPart {};
// Argument-dependent lookup finds this overload because it shares a namespace with CountingPart,
// so the logging templates can stream the part although they are declared elsewhere.
std::ostream& operator<<(std::ostream& os, CountingPart)
{
    ++gFormatted;
    return os << 'x';
}

struct NullPlugin : hvxlog::OutputPlugin {
    // Must stay equal to the name WorkerWith removes, or the null plugin of an earlier run would
    // remain installed beside the new one.
    const char* GetName() const override { return "BenchNull"; }
    void Write(hvxlog::Level, const char*, const char*, const char*) override {}
};

// The worker with only the given plugin installed.
hvxlog::OutputWorker* WorkerWith(std::shared_ptr<hvxlog::OutputPlugin> plugin)
{
    auto* worker = hvxlog::OutputWorker::Instance();
    worker->Start();
    // The worker is one shared instance, so what an earlier benchmark queued is flushed before the
    // plugins change and does not land in the new plugin.
    worker->Flush();
    worker->RemovePlugin("DefaultOutputDbgView");
    worker->RemovePlugin("DefaultOutputConsole");
    // The framework calls a benchmark function several times, to settle the iteration count and
    // for repetitions, so a plugin from the previous call may still be installed.
    worker->RemovePlugin("BenchNull");
    worker->RemovePlugin("FileOutputPlugin");
    worker->AddPlugin(std::move(plugin));
    return worker;
}

std::string BenchDir()
{
    // The static initialiser runs the lambda once, so every caller gets the same directory for the
    // life of the process.
    static const std::string dir = [] {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/rigscout-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

std::shared_ptr<spdlog::async_logger> SpdlogAsync(std::shared_ptr<spdlog::sinks::sink> sink)
{
    // An async_logger keeps only a weak reference to its pool. The static pointer keeps the pool
    // and its single worker thread alive between calls, so thread creation is paid once.
    static std::shared_ptr<spdlog::details::thread_pool> pool =
        std::make_shared<spdlog::details::thread_pool>(1000, 1);  // bounded like ours
    // With overrun_oldest a full queue drops its oldest message instead of blocking the caller, so
    // a submission is not held up by a slow sink.
    auto logger = std::make_shared<spdlog::async_logger>("bench", std::move(sink), pool,
                                                         spdlog::async_overflow_policy::overrun_oldest);
    return logger;
}

// ---- Suppressed call: channel level above the message ----

void BM_Hvx_Suppressed(benchmark::State& state)
{
    WorkerWith(std::make_shared<NullPlugin>());
    // LogDebug is below Info, so every call in the loop takes the rejected path.
    gChannel.SetLevelNoNotify(hvxlog::Info);
    gFormatted = 0;
    int i = 0;
    for (auto _ : state) {
        hvxlog::LogDebug(gChannel, "value ", i, CountingPart{});
        ++i;
        // Makes the compiler assume memory has changed, so it cannot carry the level check's
        // result from one iteration to the next.
        benchmark::ClobberMemory();
    }
    state.counters["formatted"] = gFormatted;
    // The channel is shared with BM_Hvx_Submit, whose debug messages would be suppressed too if
    // the level stayed at Info.
    gChannel.SetLevelNoNotify(hvxlog::Debug);
}
BENCHMARK(BM_Hvx_Suppressed);

void BM_Spdlog_Suppressed(benchmark::State& state)
{
    auto logger = SpdlogAsync(std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::info);
    int i = 0;
    for (auto _ : state) {
        // The level is tested before the format string is processed, so only the call and that
        // test are measured.
        logger->debug("value {}", i);
        ++i;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Spdlog_Suppressed);

// ---- Accepted submission (worker running, output discarded) ----

constexpr int kBatch = 500;  // below the queue limit, so every message is accepted

void BM_Hvx_Submit(benchmark::State& state)
{
    auto* worker = WorkerWith(std::make_shared<NullPlugin>());
    int i = 0;
    for (auto _ : state) {
        hvxlog::LogDebug(gChannel, "Downloaded ", i, " bytes of the requirements");
        // The queue is emptied every 500 messages with the clock stopped, so neither a full queue
        // nor the wait for the worker enters the result. With 1200 iterations this happens at i =
        // 500 and i = 1000.
        if (++i % kBatch == 0) {
            state.PauseTiming();
            worker->Flush();
            state.ResumeTiming();
        }
    }
    // Takes the remainder after the last full batch, for example 200 messages of 1200. The timed
    // loop has already ended, so it costs nothing in the result.
    worker->Flush();
}
BENCHMARK(BM_Hvx_Submit)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_Spdlog_Submit(benchmark::State& state)
{
    auto logger = SpdlogAsync(std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::trace);
    int i = 0;
    for (auto _ : state) {
        // No pause for draining is needed here: once the pool's 1000 slots are full, the oldest
        // message gives way and the caller carries on.
        logger->debug("Downloaded {} bytes of the requirements", i);
        ++i;
    }
}
BENCHMARK(BM_Spdlog_Submit)->Repetitions(9)->ReportAggregatesOnly(true);

// ---- Drain to the log file, flushed after every line ----

constexpr int kDrainBatch = 1000;

void BM_Hvx_DrainToFile(benchmark::State& state)
{
    // Set before the plugin is constructed, so that a path derived from TMPDIR falls inside the
    // benchmark directory.
    setenv("TMPDIR", BenchDir().c_str(), 1);
    auto file = std::make_shared<FileOutputPlugin>();
    auto* worker = WorkerWith(file);
    for (auto _ : state) {
        state.PauseTiming();
        // With the worker stopped, the 1000 messages submitted below stay queued, which leaves the
        // whole drain to the timed Stop.
        worker->Stop();
        for (int i = 0; i < kDrainBatch; ++i) {
            worker->Submit("BenchChannel", hvxlog::Debug, "Downloaded 12345 bytes of the requirements", true, 0);
        }
        state.ResumeTiming();
        worker->Stop();  // drains the whole batch in this thread: header, file write and flush per line
        state.PauseTiming();
        // Restarted off the clock, so thread start-up is not counted as drain time.
        worker->Start();
        state.ResumeTiming();
    }
    // Turns time per iteration into lines per second: 10 iterations count as 10000 lines. The
    // spdlog file benchmarks do the same, so the rates can be compared.
    state.SetItemsProcessed(state.iterations() * kDrainBatch);
    worker->RemovePlugin("FileOutputPlugin");
}
BENCHMARK(BM_Hvx_DrainToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// spdlog's file sink flushed on every line: the per-line cost its worker pays.
void BM_Spdlog_FileSinkFlushEveryLine(benchmark::State& state)
{
    // The single-threaded sink takes no lock, which suffices because this logger is synchronous
    // and used from one thread.
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(BenchDir() + "/spdlog.log");
    spdlog::logger logger("bench-file", sink);
    logger.set_level(spdlog::level::trace);
    // Flushing applies to messages at this level or above, so each debug line is flushed.
    logger.flush_on(spdlog::level::trace);
    for (auto _ : state) {
        for (int i = 0; i < kDrainBatch; ++i) {
            logger.debug("Downloaded 12345 bytes of the requirements");
        }
    }
    state.SetItemsProcessed(state.iterations() * kDrainBatch);
}
BENCHMARK(BM_Spdlog_FileSinkFlushEveryLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// spdlog's async logger end to end into the same file sink: submit a batch and wait until written.
void BM_Spdlog_AsyncToFile(benchmark::State& state)
{
    // The capacity equals one batch, so 1000 messages fit into an empty queue without any being
    // overrun.
    auto pool = std::make_shared<spdlog::details::thread_pool>(kDrainBatch, 1);
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(BenchDir() + "/spdlog-async.log");
    auto logger = std::make_shared<spdlog::async_logger>("bench-async-file", sink, pool,
                                                         spdlog::async_overflow_policy::overrun_oldest);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    for (auto _ : state) {
        for (int i = 0; i < kDrainBatch; ++i) {
            logger->debug("Downloaded 12345 bytes of the requirements");
        }
        while (pool->queue_size() > 0) {}
    }
    state.SetItemsProcessed(state.iterations() * kDrainBatch);
}
// Wall-clock time is needed because the writing happens on the pool's thread, which the default
// CPU time of the calling thread leaves out.
BENCHMARK(BM_Spdlog_AsyncToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filtered run may never have created the worker, and this call does not create one just to
    // stop it.
    hvxlog::OutputWorker::StopIfCreated();
    std::error_code ec;
    std::filesystem::remove_all(BenchDir(), ec);
    return 0;
}
