#pragma once

// Channels, levels and the process-wide asynchronous log worker.
//
// A call such as LogDebug(kChannel, "loaded ", count, " rows") tests the
// channel's level first and formats nothing when the message is not wanted.
// Accepted messages are queued to the one OutputWorker of the process, whose
// thread builds the line header and hands each message to the output plugins.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>

#if defined(_WIN32)
#define HVXLOG_EXPORT __declspec(dllexport)
#else
#define HVXLOG_EXPORT __attribute__((visibility("default")))
#endif

namespace hvxlog {

// Compared as unsigned numbers; values above Error are legal and get the "{???}" tag.
enum Level : int { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4 };

// Channel and message names are cut to this many characters.
constexpr std::size_t kMaxNameLength = 63;
// Messages the worker keeps queued before it starts refusing (and counting) them.
constexpr std::size_t kQueueLimit = 1000;

class OutputPlugin;

// What a channel hands to the configurator. It is the only thing that crosses
// module boundaries (through ConfiguratorRegisterC / ConfiguratorUnregisterC).
struct ChannelNode {
    const char* name = nullptr;
    std::atomic<int>* level = nullptr;
    std::atomic<bool>* overridden = nullptr;
    ChannelNode* next = nullptr;
    ChannelNode* prev = nullptr;
};

// Bits of the per-thread log flags word.
enum ThreadLogFlag : int {
    ThreadLogErrorAsWarning = 0x1,  // Error is produced at Warning (unless 0x8)
    ThreadLogSilent = 0x2,          // nothing is produced on this thread
    ThreadLogErrorAsDebug = 0x8,    // Error is produced at Debug
};

namespace detail {
inline thread_local int tlsThreadLogFlags = 0;
}  // namespace detail

inline int ThreadLogFlags() noexcept
{
    return detail::tlsThreadLogFlags;
}

// Sets the calling thread's log flags for its lifetime; writes 0 back at the end.
class ThreadLogFlagsScope {
public:
    explicit ThreadLogFlagsScope(int flags) noexcept { detail::tlsThreadLogFlags = flags; }
    ~ThreadLogFlagsScope() { detail::tlsThreadLogFlags = 0; }
    ThreadLogFlagsScope(const ThreadLogFlagsScope&) = delete;
    ThreadLogFlagsScope& operator=(const ThreadLogFlagsScope&) = delete;
};

// One named source of messages. Declared as objects of static lifetime.
class Channel {
public:
    explicit Channel(const char* name);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    const char* GetName() const noexcept { return name_; }
    Level GetLevel() const noexcept { return static_cast<Level>(level_.load(std::memory_order_relaxed)); }
    bool IsOverridden() const noexcept { return overridden_.load(std::memory_order_relaxed); }

    // The call-site test: one relaxed load and an unsigned comparison.
    bool IsEnabled(Level level) const noexcept
    {
        return static_cast<unsigned>(level_.load(std::memory_order_relaxed)) <= static_cast<unsigned>(level);
    }

    // Pins the level (the configurator no longer changes it) and tells the configurator plugin.
    void SetLevel(Level level);
    // Stores the level without pinning it and without notification.
    void SetLevelNoNotify(Level level) noexcept;
    // Text written in front of every message of this channel.
    void SetPrefix(const std::string& prefix);
    std::string GetPrefix() const;
    // Lets a call skip the prefix lock when there is nothing to write.
    bool HasPrefix() const noexcept { return hasPrefix_.load(std::memory_order_acquire); }

private:
    char name_[kMaxNameLength + 1];
    ChannelNode node_;
    std::atomic<int> level_{Info};
    std::string prefix_;
    mutable std::mutex prefixLock_;
    std::atomic<bool> hasPrefix_{false};
    std::atomic<bool> overridden_{false};
};

namespace detail {

// A reusable text buffer with its stream (logging/ThreadCache.h).
struct StreamSlot;

// The stream one message is formatted into; submits on Submit().
class LogStream {
public:
    LogStream(const Channel& channel, Level level);
    ~LogStream();
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    std::ostream& Stream() noexcept { return *stream_; }
    void Submit();

private:
    char name_[kMaxNameLength + 1];
    Level level_;
    std::ostream* stream_;
    StreamSlot* slot_;  // the thread's reusable buffer, or ownedSlot_ when nested
    std::unique_ptr<StreamSlot> ownedSlot_;
    bool suppressDirectDebug_ = false;
};

// Level actually produced for a call at `level` under the thread's flags.
inline Level ProducedLevel(Level level, int flags) noexcept
{
    if (level != Error) {
        return level;
    }
    if (flags & ThreadLogErrorAsDebug) {
        return Debug;
    }
    if (flags & ThreadLogErrorAsWarning) {
        return Warning;
    }
    return Error;
}

template <typename... Parts>
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
void LogFormatted(const Channel& channel, Level level, Parts&&... parts)
{
    LogStream s(channel, ProducedLevel(level, tlsThreadLogFlags));
    (void)(s.Stream() << ... << std::forward<Parts>(parts));
    s.Submit();
}

}  // namespace detail

// Logs at any level, including values above Error.
template <typename... Parts>
inline void Log(const Channel& channel, Level level, Parts&&... parts)
{
    if (channel.IsEnabled(level) && !(detail::tlsThreadLogFlags & ThreadLogSilent)) {
        detail::LogFormatted(channel, level, std::forward<Parts>(parts)...);
    }
}
template <typename... Parts>
inline void LogTrace(const Channel& channel, Parts&&... parts)
{
    Log(channel, Trace, std::forward<Parts>(parts)...);
}
template <typename... Parts>
inline void LogDebug(const Channel& channel, Parts&&... parts)
{
    Log(channel, Debug, std::forward<Parts>(parts)...);
}
template <typename... Parts>
inline void LogInfo(const Channel& channel, Parts&&... parts)
{
    Log(channel, Info, std::forward<Parts>(parts)...);
}
template <typename... Parts>
inline void LogWarning(const Channel& channel, Parts&&... parts)
{
    Log(channel, Warning, std::forward<Parts>(parts)...);
}
template <typename... Parts>
inline void LogError(const Channel& channel, Parts&&... parts)
{
    Log(channel, Error, std::forward<Parts>(parts)...);
}

// May replace the level proposed for a channel and hears about explicit level changes.
class ConfiguratorPlugin {
public:
    virtual ~ConfiguratorPlugin() = default;
    virtual void LoadChannelLevel(const char* channelName, Level& level) = 0;
    virtual void OnChannelLevelChange(const char* channelName, Level level) = 0;
};

// The process-wide holder of the level that channels receive.
namespace Configurator {
Level DefaultLevel();
// Sets the default level and gives it to every channel that is not overridden.
void SetDefaultLevel(Level level);
// Installs (or removes, with null) the configurator plugin, then refreshes all channels.
void InstallPlugin(std::shared_ptr<ConfiguratorPlugin> plugin);
// Gives every registered, not overridden channel its proposed level again.
void RefreshAll();
// Sets the level of every channel with this name, pinned or not.
void SetChannelLevel(const char* channelName, Level level);
}  // namespace Configurator

// The one process-wide worker that queues messages and drains them to the plugins.
class OutputWorker {
public:
    // Builds (and starts) the worker on the first call; safe against concurrent first calls.
    static OutputWorker* Instance();
    // Stops the worker if it was ever built; also runs at process exit.
    static void StopIfCreated();
    // True between the end of the worker's construction and its destruction.
    static bool Exists() noexcept;

    ~OutputWorker();
    OutputWorker(const OutputWorker&) = delete;
    OutputWorker& operator=(const OutputWorker&) = delete;

    // Replaces an installed plugin of the same GetName(); null is ignored.
    void AddPlugin(std::shared_ptr<OutputPlugin> plugin);
    std::shared_ptr<OutputPlugin> FindPlugin(const char* name);
    // Removes the installed plugin of that name; false when there was none.
    bool RemovePlugin(const char* name);

    // Queues one message; bypassLimit == 1 ignores the queue limit.
    void Submit(const char* channelName, Level level, const char* text, bool suppressDirectDebug, int bypassLimit);

    void Start();
    // Ends the thread, then writes whatever is still queued in the calling thread.
    void Stop();
    // Waits until everything submitted before the call has reached the plugins.
    void Flush();

    bool IsRunning() const;
    bool DebuggerAttached() const noexcept { return debuggerAttached_; }

private:
    OutputWorker();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool debuggerAttached_ = false;
};

}  // namespace hvxlog

// The four entry points through which every module of the process shares the
// executable's worker and configurator.
extern "C" {
HVXLOG_EXPORT void ConfiguratorOnChannelLevelChangeC(const char* channelName, int level);
HVXLOG_EXPORT void ConfiguratorRegisterC(hvxlog::ChannelNode* node);
HVXLOG_EXPORT void ConfiguratorUnregisterC(hvxlog::ChannelNode* node);
HVXLOG_EXPORT void OutputWorkerOutputFunctionC(const char* channelName, int level, const char* text,
                                               unsigned char suppressDirectDebug, int bypassLimit);
}
