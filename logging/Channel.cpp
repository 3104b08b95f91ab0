/*
 * Keeps the linked list of log channels, decides the level each one receives and passes finished
 * messages to the output worker. A channel links its embedded node when built and unlinks it when
 * destroyed, going through entry points that are looked up in the main program first. Levels come
 * from the default, which an installed plugin may replace, and are written straight into the
 * channels through the node's pointers. One lock guards the list and the plugin, and it is held
 * during plugin callbacks, so a callback must not create, destroy or reconfigure channels.
 */
#include <cstring>
#include <mutex>
#include <new>

#include "logging/LoggingInternal.h"
#include "logging/ThreadCache.h"

namespace hvxlog {
namespace {

// Channels are built before main, so everything here is constant-initialised.
// The list lock is a plain global rather than a worker member so that channels
// destroyed after the worker's shutdown still unlink safely.
std::mutex gChannelListLock;
// The nodes live inside their Channel objects, so the list owns nothing and a node must be
// unlinked before its channel goes away.
ChannelNode* gChannelHead = nullptr;
// Atomic because DefaultLevel() reads it without the list lock.
std::atomic<int> gDefaultLevel{Debug};
ConfiguratorPlugin* gConfiguratorPlugin = nullptr;  // owned through ConfiguratorPluginOwner()

using LevelChangeFn = void (*)(const char*, int);
using NodeFn = void (*)(ChannelNode*);
using OutputFn = void (*)(const char*, int, const char*, unsigned char, int);

// The order must match the initialiser in Entry(): registerNode and unregisterNode share a type,
// so swapping them would still compile.
struct EntryPoints {
    LevelChangeFn levelChange;
    NodeFn registerNode;
    NodeFn unregisterNode;
    OutputFn output;
};

// Falls back to this module's own function when the main program has no such export. The cast
// checks nothing, so the signatures must agree between all modules of a process.
template <typename Fn>
Fn Resolve(const char* name, Fn own)
{
    void* found = platform::FindMainProgramSymbol(name);
    return found ? reinterpret_cast<Fn>(found) : own;
}

// Resolved once per module; every module then talks to the main program's worker.
const EntryPoints& Entry()
{
    static const EntryPoints entry = {
        Resolve<LevelChangeFn>("ConfiguratorOnChannelLevelChangeC", &::ConfiguratorOnChannelLevelChangeC),
        Resolve<NodeFn>("ConfiguratorRegisterC", &::ConfiguratorRegisterC),
        Resolve<NodeFn>("ConfiguratorUnregisterC", &::ConfiguratorUnregisterC),
        Resolve<OutputFn>("OutputWorkerOutputFunctionC", &::OutputWorkerOutputFunctionC),
    };
    return entry;
}

// Never destroyed: channels that unregister during exit may still reach the
// plugin through gConfiguratorPlugin.
std::shared_ptr<ConfiguratorPlugin>& ConfiguratorPluginOwner()
{
    // Raw static storage has no destructor to run at exit, so the shared_ptr built in it keeps its
    // plugin alive.
    alignas(
        std::shared_ptr<ConfiguratorPlugin>) static unsigned char storage[sizeof(std::shared_ptr<ConfiguratorPlugin>)];
    static auto* const owner = ::new (static_cast<void*>(storage)) std::shared_ptr<ConfiguratorPlugin>;
    return *owner;
}

// Caller holds gChannelListLock.
Level ProposedLevel(const char* name)
{
    // The plugin gets the default as its starting value and may leave it unchanged.
    Level level = static_cast<Level>(gDefaultLevel.load(std::memory_order_relaxed));
    if (gConfiguratorPlugin) {
        gConfiguratorPlugin->LoadChannelLevel(name, level);
    }
    return level;
}

// The plugin is asked even for a pinned channel; only the store is skipped. Caller holds
// gChannelListLock.
void ApplyToNode(ChannelNode* node)
{
    const Level level = ProposedLevel(node->name);
    if (!node->overridden->load(std::memory_order_relaxed)) {
        node->level->store(level, std::memory_order_relaxed);
    }
}

// Channels that share a name end with the same level, because each answer is written to all of
// them and the last one wins. With two channels "A" and one "B" the plugin is asked three times,
// and both "A" keep its second answer. Caller holds gChannelListLock.
void RefreshAllLocked()
{
    for (ChannelNode* n = gChannelHead; n; n = n->next) {
        const Level level = ProposedLevel(n->name);
        for (ChannelNode* m = gChannelHead; m; m = m->next) {
            if (std::strcmp(m->name, n->name) == 0 && !m->overridden->load(std::memory_order_relaxed)) {
                m->level->store(level, std::memory_order_relaxed);
            }
        }
    }
}

}  // namespace

// ---- Channel ----

Channel::Channel(const char* name)
{
    // The node points into this object, so the copy comes first. A longer name is cut to 63
    // characters, and lookups compare against the cut form.
    CopyName(name_, name);
    node_.name = name_;
    node_.level = &level_;
    node_.overridden = &overridden_;
    // Comes last: once linked, the node can be used by other threads.
    Entry().registerNode(&node_);
}

Channel::~Channel()
{
    Entry().unregisterNode(&node_);
}

void Channel::SetLevel(Level level)
{
    level_.store(level, std::memory_order_relaxed);
    overridden_.store(true, std::memory_order_relaxed);
    // Takes the list lock, so SetLevel must not be called while that lock is held.
    Entry().levelChange(name_, level);
}

void Channel::SetLevelNoNotify(Level level) noexcept
{
    // Since the channel is not pinned by this, the next refresh may replace the level.
    level_.store(level, std::memory_order_relaxed);
}

void Channel::SetPrefix(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(prefixLock_);
    prefix_ = prefix;
    // Set while the lock is held, so concurrent callers cannot leave the flag at odds with the
    // text. An empty prefix clears it.
    hasPrefix_.store(!prefix_.empty(), std::memory_order_release);
}

std::string Channel::GetPrefix() const
{
    std::lock_guard<std::mutex> lock(prefixLock_);
    return prefix_;
}

// ---- LogStream ----

namespace detail {

LogStream::LogStream(const Channel& channel, Level level) : level_(level)
{
    CopyName(name_, channel.GetName());
    ThreadCache* cache = platform::CurrentThreadCache();
    // A thread without a cache takes the same path as one whose buffer is busy.
    if (cache && !cache->stream.inUse) {
        slot_ = &cache->stream;
    } else {
        // A part's operator<< is itself logging: give the inner message its own buffer.
        ownedSlot_ = std::make_unique<StreamSlot>();
        slot_ = ownedSlot_.get();
    }
    // Must be set before any part is formatted, since that is how a nested message notices the
    // buffer is taken.
    slot_->inUse = true;
    slot_->Reset();
    stream_ = &slot_->stream;
    // Skips the prefix lock for the usual channel without a prefix.
    if (channel.HasPrefix()) {
        slot_->text.append(channel.GetPrefix());
    }
}

LogStream::~LogStream()
{
    // Also runs when a part's operator<< throws, so the thread's buffer does not stay marked as
    // busy.
    if (!ownedSlot_) {
        slot_->inUse = false;
    }
}

void LogStream::Submit()
{
    // The text travels as a C string, so a zero byte inside the message ends it. The final 0 keeps
    // the queue limit in force.
    Entry().output(name_, level_, slot_->text.c_str(), suppressDirectDebug_ ? 1 : 0, 0);
}

}  // namespace detail

// ---- Configurator ----

namespace Configurator {

Level DefaultLevel()
{
    return static_cast<Level>(gDefaultLevel.load(std::memory_order_relaxed));
}

void SetDefaultLevel(Level level)
{
    // One lock spans the store and the refresh, so two concurrent calls cannot mix their levels
    // across the channels.
    std::lock_guard<std::mutex> lock(gChannelListLock);
    gDefaultLevel.store(level, std::memory_order_relaxed);
    RefreshAllLocked();
}

void InstallPlugin(std::shared_ptr<ConfiguratorPlugin> plugin)
{
    // Declared outside the locked block so that this reference to the old plugin is dropped after
    // the unlock; a plugin destructor that reaches the configurator would otherwise deadlock.
    std::shared_ptr<ConfiguratorPlugin> previous;
    {
        std::lock_guard<std::mutex> lock(gChannelListLock);
        std::shared_ptr<ConfiguratorPlugin>& owner = ConfiguratorPluginOwner();
        previous = std::move(owner);
        owner = std::move(plugin);
        gConfiguratorPlugin = owner.get();
        RefreshAllLocked();
    }
}

void RefreshAll()
{
    std::lock_guard<std::mutex> lock(gChannelListLock);
    RefreshAllLocked();
}

void SetChannelLevel(const char* channelName, Level level)
{
    if (!channelName) {
        return;
    }
    std::lock_guard<std::mutex> lock(gChannelListLock);
    for (ChannelNode* n = gChannelHead; n; n = n->next) {
        if (std::strcmp(n->name, channelName) == 0) {
            // Does not pin the channel or notify the plugin, so a later refresh can undo it on a
            // channel that is not pinned.
            n->level->store(level, std::memory_order_relaxed);
        }
    }
}

}  // namespace Configurator
}  // namespace hvxlog

// ---- Exported entry points ----

using hvxlog::ChannelNode;

extern "C" void ConfiguratorOnChannelLevelChangeC(const char* channelName, int level)
{
    // Held through the callback, so InstallPlugin cannot replace the plugin while it runs.
    std::lock_guard<std::mutex> lock(hvxlog::gChannelListLock);
    if (hvxlog::gConfiguratorPlugin && channelName) {
        hvxlog::gConfiguratorPlugin->OnChannelLevelChange(channelName, static_cast<hvxlog::Level>(level));
    }
}

extern "C" void ConfiguratorRegisterC(ChannelNode* node)
{
    if (!node) {
        return;
    }
    // Always under the lock: it costs nothing before main and keeps late
    // registrations from other threads safe.
    std::lock_guard<std::mutex> lock(hvxlog::gChannelListLock);
    node->prev = nullptr;
    node->next = hvxlog::gChannelHead;
    if (hvxlog::gChannelHead) {
        hvxlog::gChannelHead->prev = node;
    }
    hvxlog::gChannelHead = node;
    // Before the worker exists a channel keeps Info; Start gives it the configured level.
    if (hvxlog::OutputWorker::Exists()) {
        hvxlog::ApplyToNode(node);
    }
}

extern "C" void ConfiguratorUnregisterC(ChannelNode* node)
{
    if (!node) {
        return;
    }
    std::lock_guard<std::mutex> lock(hvxlog::gChannelListLock);
    // A node with no predecessor moves the head only if it is the head, so unregistering one that
    // is not linked changes nothing. In A-B-C, removing B joins A and C; removing A makes B the
    // head with a null prev.
    if (node->prev) {
        node->prev->next = node->next;
    } else if (hvxlog::gChannelHead == node) {
        hvxlog::gChannelHead = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    }
    node->next = node->prev = nullptr;
}

extern "C" void OutputWorkerOutputFunctionC(const char* channelName, int level, const char* text,
                                            unsigned char suppressDirectDebug, int bypassLimit)
{
    // The first message builds and starts the worker if nothing has done so yet.
    hvxlog::OutputWorker::Instance()->Submit(channelName, static_cast<hvxlog::Level>(level), text,
                                             suppressDirectDebug != 0, bypassLimit);
}
