/*
 * Tests the logging core from header building and channel levels to the worker's queue, its
 * thread, the plugins and the configurator. A message passes its channel's level check, is
 * formatted on the calling thread and enters the queue of the one shared worker, which hands it to
 * the plugins. Tests therefore wait for the queue to be written out, through a flush, a stop or
 * the capture plugin's own wait, before they compare lines. The worker outlives a single test, so
 * the test of the state before it exists runs in a child process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/Logging.h"
#include "logging/LoggingInternal.h"
#include "logging/TracerPid.h"
#include "logging/OutputPlugins.h"
#include "tests/logging/CapturePlugin.h"
#include "tests/logging/TestEnv.h"
#include "tests/logging/WorkerTest.h"

using namespace hvxlog;
using testlog::CapturePlugin;
using testlog::Line;
using testlog::WorkerTest;

namespace {

// Writes over heap blocks as they are freed and handed out again, so that a
// destructor running on freed storage meets garbage instead of its old contents.
void ChurnTheHeap()
{
    // Each round keeps 128 blocks of 16 to 2048 bytes alive together, about 132 KB, and frees them
    // at its end, so many size classes get overwritten and the next round can be handed the same
    // storage again.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (std::size_t size = 16; size <= 2048; size += 16) {
            blocks.emplace_back(new char[size]);
            std::memset(blocks.back().get(), 0xAB, size);
        }
    }
}

// Built before main, like the tool's own channels.
Channel gEarlyChannel("EarlyChannel");

// Counts how often it is formatted.
struct CountingPart {
    // A pointer, so that a const part can still count and the test sees the total.
    int* formatted;
};
std::ostream& operator<<(std::ostream& os, const CountingPart& part)
{
    ++*part.formatted;
    return os << "counted";
}

// A part whose formatting logs itself must not disturb the outer message.
struct SelfLoggingPart {
    const Channel* inner;
};
std::ostream& operator<<(std::ostream& os, const SelfLoggingPart& part)
{
    // Runs while the outer message is still being formatted on the same thread, which nests one
    // log call inside another.
    LogInfo(*part.inner, "inner text");
    return os << "outer";
}

}  // namespace

// ---- Header layout ----

TEST(LogHeader, TagsForEveryLevel)
{
    // Every tag is 12 characters long, from the leading space to the bracket, so channel names
    // start in the same column. Levels outside 0 to 4, negative ones included, share one tag.
    const struct {
        int level;
        const char* tag;
    } cases[] = {
        {0, " {TRACE}   ["}, {1, " {DEBUG}   ["}, {2, " {INFO}    ["}, {3, " {WARNING} ["},
        {4, " {!ERROR!} ["}, {5, " {???}     ["}, {7, " {???}     ["}, {-1, " {???}     ["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(std::string(LevelTag(static_cast<Level>(c.level))), c.tag);
        EXPECT_EQ(std::strlen(c.tag), 12u);
        char header[kHeaderBufferSize];
        const std::size_t n = BuildHeader(header, sizeof header, "14/06 09:05:03.042", static_cast<Level>(c.level),
                                          "CompatibilityDownloader");
        EXPECT_EQ(std::string(header), std::string("14/06 09:05:03.042") + c.tag + "CompatibilityDownloader] ");
        // The returned length does not count the terminating zero.
        EXPECT_EQ(n, std::strlen(header));
    }
}

TEST(LogHeader, PieceThatDoesNotFitIsLeftOutWhole)
{
    // Room for 32 characters and the zero, which is exactly 18 + 12 + 2: timestamp, tag and
    // closing "] ".
    char header[33];
    // 18 + 12 = 30 characters fit; the channel name (5) does not, "] " (2) with its zero still does.
    BuildHeader(header, sizeof header, "14/06 09:05:03.042", Debug, "Chan5");
    // The name is not shortened to the two characters that would fit, and leaving it out does not
    // end the header: the next piece is still tried.
    EXPECT_EQ(std::string(header), "14/06 09:05:03.042 {DEBUG}   [] ");
    // An unformattable time leaves the timestamp empty; the rest is still built.
    BuildHeader(header, sizeof header, "", Info, "Net");
    EXPECT_EQ(std::string(header), " {INFO}    [Net] ");
}

TEST(LogHeader, TimestampFollowsTheLocalClock)
{
    // Whole seconds now, so the check holds in any time zone and season; milliseconds are cut, not rounded.
    const std::time_t now = std::time(nullptr);
    const std::string clock = testlog::LocalClockText(now);
    ASSERT_EQ(clock.size(), 14u);
    char stamp[kTimestampLength + 1];
    // Widened to 64 bits before the multiplication, since time_t may be narrower. The 42999999 ns
    // added are just short of 43 ms and must show as 042.
    ASSERT_TRUE(platform::FormatTimestamp(static_cast<std::int64_t>(now) * 1000000000 + 42999999, stamp));
    EXPECT_EQ(std::string(stamp), clock + ".042");
}

TEST(LogNames, CutTo63Characters)
{
    const std::string seventy(70, 'n');
    char name[kMaxNameLength + 1];
    // The buffer holds 63 characters and the zero; the rest of the name is dropped without an
    // error, and a null name is copied as an empty one.
    CopyName(name, seventy.c_str());
    EXPECT_EQ(std::string(name), std::string(63, 'n'));
    CopyName(name, nullptr);
    EXPECT_STREQ(name, "");
    Channel longChannel(seventy.c_str());
    EXPECT_EQ(std::string(longChannel.GetName()), std::string(63, 'n'));
}

TEST(TracerPid, ParsesStatusText)
{
    // Zero is a real answer, given by the system for a process that is not traced, so a failure to
    // find a number is -1. The key counts only at the start of a line, hence the row with
    // "XTracerPid", and a key with no digits after it is a failure too.
    const struct {
        const char* text;
        long pid;
    } cases[] = {
        {"Name:\tx\nState:\tR\nTracerPid:\t0\nUid:\t0\n", 0},
        {"Name:\tx\nTracerPid:\t4242\n", 4242},
        {"Name:\tx\nUid:\t0\n", -1},
        {"XTracerPid:\t9\n", -1},
        {"TracerPid:\t\n", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTracerPid(c.text), c.pid) << c.text;
    }
}

// ---- Channel levels around the worker's start ----

// Runs in a fresh process, where no worker exists yet.
TEST(ChannelLevelDeathTest, InfoBeforeTheWorkerAndDebugAfterStart)
{
    // This style runs the test binary afresh for the child. A plain fork would inherit the worker
    // that earlier tests had created.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code is the number of failed checks. Creating the worker lifts the channel built
    // before main and the raw node from Info to Debug, while the channel set to Warning beforehand
    // keeps its level. A node registered later gets Debug at once, unless its overridden flag is
    // already true. The nodes live on the stack and are unregistered before they go; _Exit then
    // ends the child without running static destructors.
    EXPECT_EXIT(
        {
            int failures = 0;
            auto check = [&](bool ok) { failures += ok ? 0 : 1; };
            check(!OutputWorker::Exists());
            check(gEarlyChannel.GetLevel() == Info);
            check(!gEarlyChannel.IsEnabled(Debug) && gEarlyChannel.IsEnabled(Info) &&
                  gEarlyChannel.IsEnabled(Warning) && gEarlyChannel.IsEnabled(Error));
            std::atomic<int> level{Info};
            std::atomic<bool> overridden{false};
            ChannelNode node;
            node.name = "RawNode";
            node.level = &level;
            node.overridden = &overridden;
            ConfiguratorRegisterC(&node);
            check(level.load() == Info);

            Channel pinned("Pinned");
            pinned.SetLevel(Warning);

            OutputWorker::Instance();
            check(OutputWorker::Exists());
            check(gEarlyChannel.GetLevel() == Debug && gEarlyChannel.IsEnabled(Debug));
            check(level.load() == Debug);
            check(pinned.GetLevel() == Warning);

            // After the worker exists, registration applies the level at once.
            std::atomic<int> lateLevel{Info};
            std::atomic<bool> lateOverridden{false};
            ChannelNode late;
            late.name = "LateNode";
            late.level = &lateLevel;
            late.overridden = &lateOverridden;
            ConfiguratorRegisterC(&late);
            check(lateLevel.load() == Debug);
            std::atomic<int> pinnedLevel{Error};
            std::atomic<bool> pinnedFlag{true};
            ChannelNode pinnedNode;
            pinnedNode.name = "PinnedNode";
            pinnedNode.level = &pinnedLevel;
            pinnedNode.overridden = &pinnedFlag;
            ConfiguratorRegisterC(&pinnedNode);
            check(pinnedLevel.load() == Error);
            ConfiguratorUnregisterC(&pinnedNode);
            ConfiguratorUnregisterC(&late);
            ConfiguratorUnregisterC(&node);
            std::_Exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WorkerTest, SuppressedMessageFormatsAndSubmitsNothing)
{
    Channel channel("Quiet");
    channel.SetLevelNoNotify(Info);
    int formatted = 0;
    // Debug and Trace lie below Info, so the message parts are never streamed and the counter
    // stays at 0.
    LogDebug(channel, CountingPart{&formatted});
    LogTrace(channel, CountingPart{&formatted});
    EXPECT_EQ(formatted, 0);
    LogInfo(channel, CountingPart{&formatted});
    EXPECT_EQ(formatted, 1);
    // A level above Error produces nothing at all.
    channel.SetLevelNoNotify(static_cast<Level>(5));
    LogError(channel, CountingPart{&formatted});
    EXPECT_EQ(formatted, 1);
    const auto lines = Drained();
    // Four calls were made and one line arrived, so the suppressed messages were not submitted as
    // empty ones.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "counted");
    EXPECT_EQ(lines[0].level, Info);
}

TEST_F(WorkerTest, LineCarriesHeaderChannelAndFormattedParts)
{
    Channel channel("CompatibilityDownloader");
    LogDebug(channel, "got ", 42, " bytes, ratio ", 0.5);
    LogInfo(channel, std::hex, 255);
    LogInfo(channel, 255);  // no manipulator carried over from the last message
    // Level 7 passes the check because it is above the channel's level. The number is kept in the
    // line; just the tag shows it as unknown.
    Log(channel, static_cast<Level>(7), "odd level");
    const auto lines = Drained();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "got 42 bytes, ratio 0.5");
    EXPECT_EQ(lines[0].channel, "CompatibilityDownloader");
    // Timestamp, tag, the 23 characters of the channel name, and "] ".
    EXPECT_EQ(lines[0].header.size(), 18u + 12u + 23u + 2u);
    EXPECT_EQ(lines[0].header.substr(18), " {DEBUG}   [CompatibilityDownloader] ");
    EXPECT_EQ(lines[1].text, "ff");
    EXPECT_EQ(lines[2].text, "255");
    EXPECT_EQ(lines[3].header.substr(18), " {???}     [CompatibilityDownloader] ");
    EXPECT_EQ(lines[3].level, static_cast<Level>(7));
}

TEST_F(WorkerTest, LongChannelNameIsCutInTheHeader)
{
    // The varied ending makes the place of the cut visible: 63 characters keep "bcd" and lose
    // "efghijk".
    const std::string seventy = std::string(60, 'a') + "bcdefghijk";
    // Calls the entry point directly, because a Channel would already have cut the name in its
    // constructor.
    OutputWorkerOutputFunctionC(seventy.c_str(), Info, "t", 1, 0);
    const auto lines = Drained();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, seventy.substr(0, 63));
    EXPECT_EQ(lines[0].header.substr(18), " {INFO}    [" + seventy.substr(0, 63) + "] ");
}

TEST_F(WorkerTest, PrefixAndNestedLogging)
{
    Channel channel("Prefixed");
    Channel inner("Inner");
    // The prefix becomes part of the text, not of the header.
    channel.SetPrefix("[run 3] ");
    LogInfo(channel, "a", 1);
    channel.SetPrefix("");
    LogInfo(channel, "x-", SelfLoggingPart{&inner}, "-z");
    const auto lines = Drained();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "[run 3] a1");
    // The inner message is submitted while the outer one is still being put together, so it comes
    // first in the queue.
    EXPECT_EQ(lines[1].text, "inner text");
    EXPECT_EQ(lines[1].channel, "Inner");
    EXPECT_EQ(lines[2].text, "x-outer-z");
}

TEST_F(WorkerTest, ThreadFlagsChangeOrSilenceErrors)
{
    Channel channel("Flags");
    // With both flags set, Debug wins over Warning. ThreadLogSilent drops the warning as well as
    // the error, which is why that row expects no lines at all.
    const struct {
        int flags;
        bool produced;
        Level level;
        const char* tag;
    } cases[] = {
        {0, true, Error, " {!ERROR!} ["},
        {ThreadLogErrorAsWarning, true, Warning, " {WARNING} ["},
        {ThreadLogErrorAsDebug, true, Debug, " {DEBUG}   ["},
        {ThreadLogErrorAsDebug | ThreadLogErrorAsWarning, true, Debug, " {DEBUG}   ["},
        {ThreadLogSilent, false, Error, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        capture_->Clear();
        {
            ThreadLogFlagsScope scope(c.flags);
            LogError(channel, "e");
            LogWarning(channel, "w");  // only Error is moved
        }
        // The scope has ended and put the flags back. Draining afterwards does not matter, as the
        // flags took effect when the messages were logged.
        EXPECT_EQ(ThreadLogFlags(), 0);
        const auto lines = Drained();
        if (!c.produced) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, c.level);
        EXPECT_EQ(lines[0].header.substr(18, 12), c.tag);
        EXPECT_EQ(lines[1].level, Warning);
    }
}

// ---- Queue limit ----

TEST_F(WorkerTest, OverrunIsCountedAndReportedFirstAtTheNextDrain)
{
    worker_->Stop();  // nobody drains until the next Stop
    // The queue takes 1000 messages, m0 to m999, and the remaining 5 are counted as lost.
    for (int i = 0; i < 1005; ++i) {
        const std::string text = "m" + std::to_string(i);
        worker_->Submit("Flood", Debug, text.c_str(), true, 0);
    }
    // The last argument, 1 instead of 0, lets a message in although the queue is full.
    worker_->Submit("Flood", Info, "bypass", true, 1);
    EXPECT_TRUE(capture_->Lines().empty());
    // Stopping a worker that is already stopped still writes out what is queued.
    worker_->Stop();
    const auto lines = capture_->Lines();
    // The loss report, the 1000 messages that were accepted, and the one that went past the limit.
    ASSERT_EQ(lines.size(), 1002u);
    EXPECT_EQ(lines[0].channel, "Logging");
    EXPECT_EQ(lines[0].level, Error);
    EXPECT_EQ(lines[0].text, "Lost 5 log messages due to queue overrun; try to reduce the amount of logging");
    EXPECT_EQ(lines[0].header.substr(18), " {!ERROR!} [Logging] ");
    // A full queue refuses the newest messages and keeps the oldest, in their order.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(lines[1 + i].text, "m" + std::to_string(i));
    }
    EXPECT_EQ(lines[1001].text, "bypass");

    // The count starts again from zero.
    capture_->Clear();
    worker_->Submit("Flood", Debug, "after", true, 0);
    worker_->Stop();
    // One line, so the loss already reported is not reported again.
    ASSERT_EQ(capture_->Lines().size(), 1u);
    EXPECT_EQ(capture_->Lines()[0].text, "after");
}

TEST_F(WorkerTest, OverrunWhileThePluginIsSlow)
{
    // Makes the plugin's Write wait until Release, which stands for a slow output.
    capture_->Hold();
    worker_->Submit("Slow", Info, "first", true, 0);
    capture_->WaitForLines(1);  // the worker is now stuck inside Write with an empty queue
    // The first message has already left the queue and takes no place in it, so 1000 of these fit
    // and 3 are lost.
    for (int i = 0; i < 1003; ++i) {
        worker_->Submit("Slow", Info, "x", true, 0);
    }
    capture_->Release();
    const auto lines = Drained();
    // The first message, the loss report, then the accepted ones. The report is second here
    // because the first message belonged to an earlier drain.
    ASSERT_EQ(lines.size(), 1u + 1u + 1000u);
    EXPECT_EQ(lines[1].text, "Lost 3 log messages due to queue overrun; try to reduce the amount of logging");
}

// ---- Waking the worker ----

// No flush here: only the producers' wakes bring these lines out.
TEST_F(WorkerTest, EveryMessageIsWrittenWithoutAFlush)
{
    // An upper bound for a failing run; the waits end as soon as the lines are there.
    constexpr auto kLimit = std::chrono::seconds(20);
    // The worker sleeps between these: each message must wake it.
    for (std::size_t n = 1; n <= 300; ++n) {
        worker_->Submit("Wake", Info, "alone", true, 0);
        // The lines are not cleared in between, so n is the running total, and the next message is
        // sent only after this one was written.
        ASSERT_TRUE(capture_->WaitForLinesFor(n, kLimit)) << "message " << n << " was never written";
    }
    // Messages that arrive while the worker is busy in a plugin find it awake: it
    // must look at the queue again before it sleeps.
    capture_->Clear();
    capture_->Hold();
    worker_->Submit("Wake", Info, "first", true, 0);
    capture_->WaitForLines(1);
    // No later message follows that could wake the worker, so a missed look at the queue would
    // leave this one unwritten.
    worker_->Submit("Wake", Info, "while busy", true, 0);
    capture_->Release();
    ASSERT_TRUE(capture_->WaitForLinesFor(2, kLimit));
    EXPECT_EQ(capture_->Lines()[1].text, "while busy");
    // Several producers at once, some finding the worker asleep, some not.
    capture_->Clear();
    // Together 600 messages, which fit in the queue even if the worker drains nothing meanwhile.
    constexpr int kThreads = 3;
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < kPerThread; ++i) {
                worker_->Submit("Wake", Info, "many", true, 0);
                // Giving up the processor now and then varies how the threads and the worker
                // interleave.
                if (i % 16 == 0) {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // All producers have ended, so no further message can make up for a wake that was missed.
    EXPECT_TRUE(capture_->WaitForLinesFor(kThreads * kPerThread, kLimit));
}

// ---- Plugins ----

TEST_F(WorkerTest, PluginOfTheSameNameIsReplaced)
{
    auto first = std::make_shared<CapturePlugin>("Twin");
    auto second = std::make_shared<CapturePlugin>("Twin");
    worker_->AddPlugin(first);
    // Takes the place of the first plugin, which gets no more lines; the message below reaches
    // only the second one and the capture plugin.
    worker_->AddPlugin(second);
    // A null plugin is ignored and leaves the installed ones alone.
    worker_->AddPlugin(nullptr);
    EXPECT_EQ(worker_->FindPlugin("Twin"), second);
    EXPECT_EQ(worker_->FindPlugin("Capture"), capture_);
    EXPECT_EQ(worker_->FindPlugin("NoSuchPlugin"), nullptr);
    EXPECT_EQ(worker_->FindPlugin(nullptr), nullptr);
    Channel channel("Twins");
    LogInfo(channel, "hello");
    worker_->Flush();
    EXPECT_TRUE(first->Lines().empty());
    ASSERT_EQ(second->Lines().size(), 1u);
    EXPECT_EQ(capture_->Lines().size(), 1u);
    EXPECT_TRUE(worker_->RemovePlugin("Twin"));
    // Nothing of that name is left, so the replaced plugin had not stayed in the list behind the
    // newer one.
    EXPECT_FALSE(worker_->RemovePlugin("Twin"));
}

// ---- Stop and restart ----

TEST_F(WorkerTest, MessageAfterStopIsWrittenByTheNextStop)
{
    Channel channel("Late");
    worker_->Stop();
    EXPECT_FALSE(worker_->IsRunning());
    // Accepted although no thread is running; the message waits in the queue.
    LogInfo(channel, "after stop");
    EXPECT_TRUE(capture_->Lines().empty());
    // Needs no pointer to the worker, and like Stop it writes out the queue even when the worker
    // is already stopped.
    OutputWorker::StopIfCreated();
    ASSERT_EQ(capture_->Lines().size(), 1u);
    EXPECT_EQ(capture_->Lines()[0].text, "after stop");
    worker_->Start();
    EXPECT_TRUE(worker_->IsRunning());
}

// Each thread keeps its own buffers between messages; they must be freed
// cleanly when the thread ends (MinGW's thread_local destructors ran on freed
// storage, which crashed here now and then), and be fresh in the next thread.
TEST_F(WorkerTest, ShortLivedThreadsLogAndEndCleanly)
{
    constexpr int kRounds = 300;
    constexpr int kThreads = 4;
    Channel channel("Brief");
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&channel, round, t] {
                // Gives each thread its own number, from 0 to 1199, and leaves a hex manipulator
                // behind that must not reach another thread's message.
                LogInfo(channel, std::hex, round * kThreads + t);
                // Comes after the log call and right before the thread ends, so that freed storage
                // is already overwritten when the thread's buffers are destroyed.
                ChurnTheHeap();
            });
        }
        for (auto& th : threads) {
            th.join();
        }
    }
    const auto lines = Drained();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRounds * kThreads));
    std::vector<bool> seen(kRounds * kThreads, false);
    for (const auto& line : lines) {
        // Threads finish in no fixed order, so numbers are ticked off rather than compared in
        // sequence; at() throws on a number out of range. With the line count checked above, a
        // full list also rules out duplicates.
        seen.at(std::stoul(line.text, nullptr, 16)) = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

TEST_F(WorkerTest, NothingLostWhileThreadsLogAcrossStopAndStart)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;  // together below the queue limit, so nothing may be refused
    Channel channel("Busy");
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Holds the threads back until all are created, so that their logging overlaps with
            // the stops and starts below.
            while (!go.load()) {}
            for (int i = 0; i < kPerThread; ++i) {
                LogInfo(channel, t, ":", i);
            }
        });
    }
    go = true;
    // Messages logged between a Stop and the next Start stay queued and must come out later, once
    // and in order.
    for (int round = 0; round < 20; ++round) {
        worker_->Stop();
        worker_->Start();
    }
    for (auto& th : threads) {
        th.join();
    }
    // Writes out what is still queued; no thread is logging any more.
    worker_->Stop();
    const auto lines = capture_->Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // The next number expected from each thread. Lines of different threads may mix, but those of
    // one thread must keep their order.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        // stoi stops at the colon: "2:17" gives thread 2, and the part after the colon gives
        // message 17.
        const int t = std::stoi(line.text);
        const int i = std::stoi(line.text.substr(line.text.find(':') + 1));
        ASSERT_EQ(i, next[t]) << "thread " << t << " out of order";
        ++next[t];
    }
}

// ---- Configurator ----

TEST_F(WorkerTest, ConfiguratorPluginChoosesLevelsAndHearsChanges)
{
    struct Recorder : ConfiguratorPlugin {
        std::vector<std::string> changes;
        void LoadChannelLevel(const char* name, Level& level) override
        {
            // The level arrives with a value already in it; leaving it alone accepts that value,
            // which is how "Plain" ends up at Debug.
            if (std::string(name) == "Chatty") {
                level = Trace;
            }
        }
        void OnChannelLevelChange(const char* name, Level level) override
        {
            changes.push_back(std::string(name) + "=" + std::to_string(level));
        }
    };
    auto recorder = std::make_shared<Recorder>();
    Channel chatty("Chatty");
    Channel twin("Chatty");
    Channel plain("Plain");
    // Takes effect at once on channels that are already registered.
    Configurator::InstallPlugin(recorder);
    EXPECT_EQ(chatty.GetLevel(), Trace);
    EXPECT_EQ(twin.GetLevel(), Trace);
    EXPECT_EQ(plain.GetLevel(), Debug);
    // Pins this channel object, not its name: the other channel called "Chatty" stays at Trace.
    twin.SetLevel(Error);
    Configurator::RefreshAll();
    EXPECT_EQ(twin.GetLevel(), Error);  // pinned
    EXPECT_EQ(chatty.GetLevel(), Trace);
    // SetLevel is reported to the plugin; levels applied by installing it or by a refresh are not.
    ASSERT_EQ(recorder->changes.size(), 1u);
    EXPECT_EQ(recorder->changes[0], "Chatty=4");
    // Null takes the plugin out and returns unpinned channels to the default; without this the
    // recorder would stay installed for later tests.
    Configurator::InstallPlugin(nullptr);
    EXPECT_EQ(chatty.GetLevel(), Debug);
}

// ---- Entry points shared by the modules of the process ----

TEST(EntryPoints, MainProgramExportsAllFour)
{
    const struct {
        const char* name;
        void* own;
    } cases[] = {
        {"ConfiguratorOnChannelLevelChangeC", reinterpret_cast<void*>(&::ConfiguratorOnChannelLevelChangeC)},
        {"ConfiguratorRegisterC", reinterpret_cast<void*>(&::ConfiguratorRegisterC)},
        {"ConfiguratorUnregisterC", reinterpret_cast<void*>(&::ConfiguratorUnregisterC)},
        {"OutputWorkerOutputFunctionC", reinterpret_cast<void*>(&::OutputWorkerOutputFunctionC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing addresses shows that the lookup finds the program's own function, not another
        // one of the same name in a loaded module.
        EXPECT_EQ(platform::FindMainProgramSymbol(c.name), c.own);
    }
    // An unknown name gives null, which is how a module can tell that the program lacks an entry
    // point.
    EXPECT_EQ(platform::FindMainProgramSymbol("NoSuchEntryPointC"), nullptr);
}
