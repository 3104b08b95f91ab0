/*
 * Runs the log worker: producers append messages to a queue, and a background thread takes the
 * whole queue at once and passes it on to the plugins. Starting, stopping and flushing share one
 * mutex, which also settles who drains: the thread while it is joinable, otherwise the caller of
 * Stop or Flush. The shared instance is created on first use and stopped by an at-exit handler.
 */
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "logging/LoggingInternal.h"
#include "logging/MessageQueue.h"
#include "logging/OutputPlugins.h"
#include "logging/PluginRegistry.h"

namespace hvxlog {
namespace {

// Turns true inside the constructor, before gWorker is stored, and false after the final stop,
// while gWorker stays set. A reader can therefore see true together with a null gWorker.
std::atomic<bool> gWorkerExists{false};
std::atomic<OutputWorker*> gWorker{nullptr};

void StopAtExit()
{
    // The flag may only be cleared after this call, since StopIfCreated does nothing once Exists
    // returns false.
    OutputWorker::StopIfCreated();
    // Later stray messages still queue (the object is never freed), but nothing
    // reports the worker as present any more.
    gWorkerExists.store(false, std::memory_order_release);
}

std::unique_ptr<LogMessage> LostNotice(std::size_t lostCount)
{
    auto notice = std::make_unique<LogMessage>();
    CopyName(notice->channel, "Logging");
    notice->level = Error;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "Lost %i log messages due to queue overrun; try to reduce the amount of logging",
                  static_cast<int>(lostCount));
    notice->text = buffer;
    notice->time = platform::Now();
    return notice;
}

}  // namespace

// The life cycle (start, stop, flush) above the queue and the plugin registry.
struct OutputWorker::Impl {
    PluginRegistry plugins;
    MessageQueue queue;

    std::mutex startStopLock;
    std::atomic<bool> stopFlag{false};
    std::thread thread;

    void Dispatch(MessageList list, std::size_t lostCount)
    {
        // Losses are counted only while the queue is full, and the count is taken together with
        // the list, so an empty list has no loss to report.
        if (list.Empty()) {
            return;
        }
        if (lostCount > 0) {
            list.PushFront(LostNotice(lostCount));
        }
        {
            const PluginRegistry::Writer writer(plugins);
            char header[kHeaderBufferSize];
            for (const LogMessage* message = list.Front(); message; message = message->next) {
                // Everything queued before the request has been handed to the plugins by now. The
                // event lives on the stack of the waiting Flush, so it must not be touched after
                // Signal.
                if (message->flush) {
                    message->flush->Signal();
                    continue;
                }
                char stamp[kTimestampLength + 1];
                if (!platform::FormatTimestamp(message->time, stamp)) {
                    stamp[0] = '\0';
                }
                BuildHeader(header, sizeof header, stamp, message->level, message->channel);
                writer.Write(message->level, message->channel, header, message->text.c_str());
            }
        }
        queue.Recycle(std::move(list));
    }

    // Callers hold startStopLock and have no worker thread running, because Recycle allows one
    // draining thread at a time.
    void DrainHere()
    {
        std::size_t lostCount = 0;
        MessageList list = queue.TakeAll(lostCount);
        Dispatch(std::move(list), lostCount);
    }

    // A stop ends the loop even with messages still queued; those are left to the DrainHere in
    // Stop.
    void Run()
    {
        platform::PrepareWorkerThread();
        MessageList list;
        std::size_t lostCount = 0;
        // Producers never wait for slow plugins: the queue lock is free while Dispatch runs.
        while (queue.WaitAndTakeAll(stopFlag, list, lostCount)) {
            Dispatch(std::move(list), lostCount);
        }
    }
};

OutputWorker::OutputWorker() : impl_(std::make_unique<Impl>())
{
    // Read once: with a debugger present Submit writes to it directly, and OutputDbgView is left
    // out so that lines do not show up twice.
    debuggerAttached_ = platform::DebuggerAttached();
    if (!debuggerAttached_) {
        AddPlugin(std::make_shared<OutputDbgView>());
    }
    if (platform::HasConsole()) {
        AddPlugin(std::make_shared<OutputConsole>());
    }
    gWorkerExists.store(true, std::memory_order_release);
    Start();
}

OutputWorker::~OutputWorker()
{
    Stop();
    gWorkerExists.store(false, std::memory_order_release);
}

OutputWorker* OutputWorker::Instance()
{
    // Never destroyed: threads that are still running at exit may log into it
    // safely; the at-exit handler stops it and writes what is queued. Static
    // storage rather than the heap, so nothing has to own it.
    alignas(OutputWorker) static unsigned char storage[sizeof(OutputWorker)];
    static OutputWorker* const worker = [] {
        auto* w = ::new (static_cast<void*>(storage)) OutputWorker;
        gWorker.store(w, std::memory_order_release);
        return w;
    }();
    return worker;
}

bool OutputWorker::Exists() noexcept
{
    return gWorkerExists.load(std::memory_order_acquire);
}

void OutputWorker::StopIfCreated()
{
    if (Exists()) {
        if (OutputWorker* worker = gWorker.load(std::memory_order_acquire)) {
            worker->Stop();
        }
    }
}

void OutputWorker::AddPlugin(std::shared_ptr<OutputPlugin> plugin)
{
    impl_->plugins.Add(std::move(plugin));
}

std::shared_ptr<OutputPlugin> OutputWorker::FindPlugin(const char* name)
{
    return impl_->plugins.Find(name);
}

bool OutputWorker::RemovePlugin(const char* name)
{
    return impl_->plugins.Remove(name);
}

void OutputWorker::Submit(const char* channelName, Level level, const char* text, bool suppressDirectDebug,
                          int bypassLimit)
{
    if (!text) {
        text = "";
    }
    const bool bypass = bypassLimit == 1;
    if (auto message = impl_->queue.Admit(bypass)) {
        // Filled outside the lock so producers hold it only for the append.
        CopyName(message->channel, channelName);
        message->level = level;
        message->text = text;
        message->time = platform::Now();
        impl_->queue.Append(std::move(message), bypass);
    }
    // Runs on the calling thread and does not depend on Admit, so a message refused by a full
    // queue can still reach the debugger.
    if (!suppressDirectDebug && debuggerAttached_) {
        char stamp[kTimestampLength + 1];
        if (platform::FormatTimestamp(platform::Now(), stamp)) {
            char header[kHeaderBufferSize];
            BuildHeader(header, sizeof header, stamp, level, channelName);
            std::string line = header;
            line += text;
            line += '\n';
            platform::DebuggerOutput(line.c_str());
        }
    }
}

void OutputWorker::Start()
{
    std::lock_guard<std::mutex> guard(impl_->startStopLock);
    if (impl_->thread.joinable()) {
        return;
    }
    Configurator::RefreshAll();
    // Must precede the new thread: after an earlier Stop the flag is still true, and Run would
    // return at once.
    impl_->stopFlag.exchange(false);
    try {
        impl_->thread = std::thread([this] { impl_->Run(); });
    } catch (const std::system_error&) {
        // No thread: messages queue up to the limit and Stop writes them.
        return;
    }
    static std::once_flag atExitOnce;
    std::call_once(atExitOnce, [] { std::atexit(&StopAtExit); });
}

// Keeps the lock through join and drain, so a concurrent Start or Flush waits until the queue is
// written. It must not run on the worker thread, which cannot join itself.
void OutputWorker::Stop()
{
    std::lock_guard<std::mutex> guard(impl_->startStopLock);
    if (impl_->thread.joinable()) {
        impl_->queue.WakeToStop(impl_->stopFlag);
        impl_->thread.join();
    }
    impl_->DrainHere();
}

void OutputWorker::Flush()
{
    FlushEvent event;
    {
        // No Stop can come between the check and the append, and a later Stop reaches the request
        // in its own drain. The wait below needs the lock released, or that Stop could not
        // proceed. A plugin's Write must not call Flush, as the draining thread would wait for
        // itself.
        std::lock_guard<std::mutex> guard(impl_->startStopLock);
        if (!impl_->thread.joinable()) {
            // Nobody would drain: write what is queued here.
            impl_->DrainHere();
            return;
        }
        auto message = std::make_unique<LogMessage>();
        CopyName(message->channel, "Logging");
        message->level = Info;
        message->flush = &event;
        impl_->queue.AppendAndWake(std::move(message));
    }
    event.Wait();
}

bool OutputWorker::IsRunning() const
{
    std::lock_guard<std::mutex> guard(impl_->startStopLock);
    return impl_->thread.joinable();
}

}  // namespace hvxlog
