#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "logging/LoggingInternal.h"
#include "logging/OutputPlugins.h"

namespace hvxlog {
namespace {

std::atomic<bool> gWorkerExists{false};
std::atomic<OutputWorker*> gWorker{nullptr};

// Stands in for the event a flush request waits on.
struct FlushEvent {
  std::mutex lock;
  std::condition_variable done;
  bool signalled = false;

  void Signal() {
    std::lock_guard<std::mutex> guard(lock);
    signalled = true;
    done.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [this] { return signalled; });
  }
};

struct LogMessage {
  char channel[kMaxNameLength + 1];
  Level level = Info;
  std::string text;
  std::int64_t time = 0;  // converted to local time only when the header is built
  LogMessage* next = nullptr;
  FlushEvent* flush = nullptr;
};

void DeleteList(LogMessage* head) {
  while (head) {
    LogMessage* next = head->next;
    delete head;
    head = next;
  }
}

void StopAtExit() {
  OutputWorker::StopIfCreated();
  // Later stray messages still queue (the object is never freed), but nothing
  // reports the worker as present any more.
  gWorkerExists.store(false, std::memory_order_release);
}

}  // namespace

struct OutputWorker::Impl {
  std::mutex pluginLock;
  std::vector<std::shared_ptr<OutputPlugin>> plugins;

  std::mutex queueLock;
  std::condition_variable workEvent;
  bool workSignalled = false;  // auto-reset: cleared by the worker when it wakes
  LogMessage* head = nullptr;
  LogMessage* tail = nullptr;
  std::size_t count = 0;
  std::size_t lost = 0;

  std::mutex startStopLock;
  std::atomic<bool> stopFlag{false};
  std::thread thread;

  // Caller holds queueLock; hands the whole queue over.
  LogMessage* TakeAll(std::size_t& lostOut) {
    LogMessage* list = head;
    lostOut = lost;
    head = tail = nullptr;
    count = 0;
    lost = 0;
    return list;
  }

  void Dispatch(LogMessage* list, std::size_t lostCount) {
    if (!list) {
      return;
    }
    if (lostCount > 0) {
      auto* notice = new LogMessage;
      CopyName(notice->channel, "Logging");
      notice->level = Error;
      char buffer[256];
      std::snprintf(buffer, sizeof buffer,
                    "Lost %i log messages due to queue overrun; try to reduce the amount of logging",
                    static_cast<int>(lostCount));
      notice->text = buffer;
      notice->time = platform::Now();
      notice->next = list;
      list = notice;
    }
    std::lock_guard<std::mutex> guard(pluginLock);
    char header[kHeaderBufferSize];
    while (list) {
      LogMessage* message = list;
      list = list->next;
      if (message->flush) {
        message->flush->Signal();
      } else {
        char stamp[kTimestampLength + 1];
        if (!platform::FormatTimestamp(message->time, stamp)) {
          stamp[0] = '\0';
        }
        BuildHeader(header, sizeof header, stamp, message->level, message->channel);
        for (const auto& plugin : plugins) {
          plugin->Write(message->level, message->channel, header, message->text.c_str());
        }
      }
      delete message;
    }
  }

  void Append(LogMessage* message, bool& wake) {
    if (tail) {
      tail->next = message;
    } else {
      head = message;
    }
    tail = message;
    ++count;
    if (count == 1) {
      workSignalled = true;
      wake = true;
    }
  }

  void Run() {
    platform::PrepareWorkerThread();
    std::unique_lock<std::mutex> guard(queueLock);
    while (!stopFlag.load()) {
      workEvent.wait(guard, [this] { return workSignalled || stopFlag.load(); });
      if (stopFlag.load()) {
        break;
      }
      workSignalled = false;
      std::size_t lostCount = 0;
      LogMessage* list = TakeAll(lostCount);
      // Producers never wait for slow plugins.
      guard.unlock();
      Dispatch(list, lostCount);
      guard.lock();
    }
  }
};

OutputWorker::OutputWorker() : impl_(new Impl) {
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

OutputWorker::~OutputWorker() {
  Stop();
  gWorkerExists.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> guard(impl_->queueLock);
  DeleteList(impl_->head);
  impl_->head = impl_->tail = nullptr;
}

OutputWorker* OutputWorker::Instance() {
  // Never freed: threads that are still running at exit may log into it safely;
  // the at-exit handler stops it and writes what is queued.
  static OutputWorker* const worker = [] {
    auto* w = new OutputWorker;
    gWorker.store(w, std::memory_order_release);
    return w;
  }();
  return worker;
}

bool OutputWorker::Exists() noexcept { return gWorkerExists.load(std::memory_order_acquire); }

void OutputWorker::StopIfCreated() {
  if (Exists()) {
    if (OutputWorker* worker = gWorker.load(std::memory_order_acquire)) {
      worker->Stop();
    }
  }
}

void OutputWorker::AddPlugin(std::shared_ptr<OutputPlugin> plugin) {
  if (!plugin) {
    return;
  }
  std::shared_ptr<OutputPlugin> replaced;  // released outside the lock
  std::lock_guard<std::mutex> guard(impl_->pluginLock);
  auto& plugins = impl_->plugins;
  for (auto it = plugins.begin(); it != plugins.end(); ++it) {
    if (std::strcmp((*it)->GetName(), plugin->GetName()) == 0) {
      replaced = std::move(*it);
      plugins.erase(it);
      break;
    }
  }
  plugins.push_back(std::move(plugin));
}

std::shared_ptr<OutputPlugin> OutputWorker::FindPlugin(const char* name) {
  if (!name) {
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(impl_->pluginLock);
  for (const auto& plugin : impl_->plugins) {
    if (std::strcmp(plugin->GetName(), name) == 0) {
      return plugin;
    }
  }
  return nullptr;
}

bool OutputWorker::RemovePlugin(const char* name) {
  if (!name) {
    return false;
  }
  std::shared_ptr<OutputPlugin> removed;
  std::lock_guard<std::mutex> guard(impl_->pluginLock);
  auto& plugins = impl_->plugins;
  for (auto it = plugins.begin(); it != plugins.end(); ++it) {
    if (std::strcmp((*it)->GetName(), name) == 0) {
      removed = std::move(*it);
      plugins.erase(it);
      return true;
    }
  }
  return false;
}

void OutputWorker::Submit(const char* channelName, Level level, const char* text, bool suppressDirectDebug,
                          int bypassLimit) {
  if (!text) {
    text = "";
  }
  bool wake = false;
  bool refused = false;
  {
    std::unique_lock<std::mutex> guard(impl_->queueLock);
    if (bypassLimit == 1 || impl_->count < kQueueLimit) {
      guard.unlock();
      // Built outside the lock so producers hold it only for the append.
      auto* message = new LogMessage;
      CopyName(message->channel, channelName);
      message->level = level;
      message->text = text;
      message->time = platform::Now();
      guard.lock();
      if (bypassLimit == 1 || impl_->count < kQueueLimit) {
        impl_->Append(message, wake);
      } else {
        ++impl_->lost;
        refused = true;
        guard.unlock();
        delete message;
      }
    } else {
      ++impl_->lost;
      refused = true;
    }
  }
  if (wake && !refused) {
    impl_->workEvent.notify_one();
  }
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

void OutputWorker::Start() {
  std::lock_guard<std::mutex> guard(impl_->startStopLock);
  if (impl_->thread.joinable()) {
    return;
  }
  Configurator::RefreshAll();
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

void OutputWorker::Stop() {
  std::lock_guard<std::mutex> guard(impl_->startStopLock);
  if (impl_->thread.joinable()) {
    {
      std::lock_guard<std::mutex> queueGuard(impl_->queueLock);
      impl_->stopFlag.exchange(true);
    }
    impl_->workEvent.notify_all();
    impl_->thread.join();
  }
  std::size_t lostCount = 0;
  LogMessage* list = nullptr;
  {
    std::lock_guard<std::mutex> queueGuard(impl_->queueLock);
    list = impl_->TakeAll(lostCount);
    impl_->workSignalled = false;
  }
  impl_->Dispatch(list, lostCount);
}

void OutputWorker::Flush() {
  FlushEvent event;
  {
    std::lock_guard<std::mutex> guard(impl_->startStopLock);
    if (!impl_->thread.joinable()) {
      // Nobody would drain: write what is queued here.
      std::size_t lostCount = 0;
      LogMessage* list = nullptr;
      {
        std::lock_guard<std::mutex> queueGuard(impl_->queueLock);
        list = impl_->TakeAll(lostCount);
      }
      impl_->Dispatch(list, lostCount);
      return;
    }
    auto* message = new LogMessage;
    CopyName(message->channel, "Logging");
    message->level = Info;
    message->flush = &event;
    bool wake = false;
    {
      std::lock_guard<std::mutex> queueGuard(impl_->queueLock);
      impl_->Append(message, wake);
      impl_->workSignalled = true;
    }
    impl_->workEvent.notify_one();
  }
  event.Wait();
}

bool OutputWorker::IsRunning() const {
  std::lock_guard<std::mutex> guard(impl_->startStopLock);
  return impl_->thread.joinable();
}

}  // namespace hvxlog
