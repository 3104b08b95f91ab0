/*
 * Checks the file, console and event-log outputs and the conversion between UTF-8 and wide text.
 * Plugins are mostly called directly with a ready-made header and text, and the result is read
 * back from the file or stream. Two tests go the whole way instead: they add plugins to the shared
 * worker, log through a channel, flush, and then look at what arrived. Those tests remove their
 * plugins by name at the end, since the worker lives on and would carry them into later tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "logging/FileOutputPlugin.h"
#include "logging/Logging.h"
#include "logging/LoggingInternal.h"
#include "logging/OutputPlugins.h"
#include "tests/logging/TempDirTest.h"
#include "tests/logging/TestEnv.h"

namespace fs = std::filesystem;
using namespace hvxlog;

using testlog::kDirSeparator;
using testlog::kLineEnd;
using testlog::ReadAll;
using testlog::Shape;
using testlog::TempDirTest;

// ---- Log file ----

TEST(LogFileName, StartTimeToTheSecond)
{
    // A tm counts years from 1900 and months from 0, so month 11 is December.
    std::tm t{};
    t.tm_year = 2017 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(FileOutputPlugin::LogFileName(t), "Rigscout_2017-12-31_23.59.59.log");
    // One-digit fields must be padded: month 6, hour 9, minute 5 and second 3 appear as 06, 09, 05
    // and 03.
    t.tm_mon = 5;
    t.tm_mday = 14;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(FileOutputPlugin::LogFileName(t), "Rigscout_2017-06-14_09.05.03.log");
}

TEST_F(TempDirTest, DirectoryHasItsTrailingSeparatorAndFileLivesThere)
{
    FileOutputPlugin plugin;
    EXPECT_STREQ(plugin.GetName(), "FileOutputPlugin");
    EXPECT_EQ(plugin.GetLogDirectory(), WidenUtf8(dir_ + kDirSeparator));
    const std::string path = NarrowUtf8(plugin.GetLogFilePath());
    // Stops the test on a mismatch, because the substr below throws if the path is shorter than
    // the directory.
    ASSERT_EQ(path.substr(0, dir_.size() + 1), dir_ + kDirSeparator);
    EXPECT_EQ(Shape(path.substr(dir_.size() + 1)), "Rigscout_9999-99-99_99.99.99.log");
    ASSERT_TRUE(plugin.IsOpen());
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(TempDirTest, EveryWriteAddsExactlyOneFlushedLine)
{
    FileOutputPlugin plugin;
    const std::string path = NarrowUtf8(plugin.GetLogFilePath());
    plugin.Write(Debug, "Chan", "14/06 09:05:03.042 {DEBUG}   [Chan] ", "first");
    // Flushed: readable by another reader before the plugin goes away.
    const std::string first = std::string("14/06 09:05:03.042 {DEBUG}   [Chan] first") + kLineEnd;
    EXPECT_EQ(ReadAll(path), first);
    // The header goes straight before the text with nothing added, multi-byte characters pass
    // through unchanged, and an empty text still makes a line.
    plugin.Write(Error, "Chan", "H ", "caf\xC3\xA9 \xE2\x82\xAC");
    plugin.Write(Info, "Chan", "H ", "");
    EXPECT_EQ(ReadAll(path), first + "H caf\xC3\xA9 \xE2\x82\xAC" + kLineEnd + "H " + kLineEnd);
}

TEST_F(TempDirTest, SecondRunInTheSameSecondAppends)
{
    // Two plugins whose start falls in the same second share one file name.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Held by pointer so that it can be destroyed before the file is read, while the second
        // plugin is still open.
        auto first = std::make_unique<FileOutputPlugin>();
        first->Write(Info, "A", "h ", "first run");
        FileOutputPlugin second;
        if (second.GetLogFilePath() != first->GetLogFilePath()) {
            continue;  // crossed a second boundary; try again
        }
        // Both plugins have the file open here. The line from the first run survives only if
        // opening the file a second time does not truncate it.
        second.Write(Info, "A", "h ", "second run");
        first.reset();
        EXPECT_EQ(ReadAll(NarrowUtf8(second.GetLogFilePath())),
                  std::string("h first run") + kLineEnd + "h second run" + kLineEnd);
        return;
    }
    FAIL() << "never started twice within one second";
}

TEST_F(TempDirTest, UnusableDirectoryLeavesThePluginQuiet)
{
    const std::string missing = dir_ + kDirSeparator + "missing" + kDirSeparator + "deeper";
    // Neither of the two last directories exists, so the file cannot be opened, yet the plugin
    // still reports the directory it was given.
    tempDir_->Set(missing.c_str());
    FileOutputPlugin plugin;
    EXPECT_FALSE(plugin.IsOpen());
    EXPECT_EQ(NarrowUtf8(plugin.GetLogDirectory()), missing + kDirSeparator);
    plugin.Write(Error, "C", "h ", "goes nowhere");  // must not crash

    // Installed next to another output, the other output still gets every line.
    OutputWorker* worker = OutputWorker::Instance();
    worker->Start();
    auto broken = std::make_shared<FileOutputPlugin>();
    worker->AddPlugin(broken);
    struct Counter : OutputPlugin {
        // A plain int is enough: the test reads it after Flush has returned, when nothing more is
        // being logged.
        int lines = 0;
        const char* GetName() const override { return "Counter"; }
        void Write(Level, const char*, const char*, const char*) override { ++lines; }
    };
    auto counter = std::make_shared<Counter>();
    worker->AddPlugin(counter);
    Channel channel("Unwritable");
    LogError(channel, "still logged");
    worker->Flush();
    EXPECT_EQ(counter->lines, 1);
    worker->RemovePlugin("Counter");
    worker->RemovePlugin("FileOutputPlugin");
}

TEST_F(TempDirTest, WorkerWritesTheToolsLinesToTheFile)
{
    OutputWorker* worker = OutputWorker::Instance();
    worker->Start();
    auto plugin = std::make_shared<FileOutputPlugin>();
    worker->AddPlugin(plugin);
    auto found = std::dynamic_pointer_cast<FileOutputPlugin>(worker->FindPlugin("FileOutputPlugin"));
    // An assertion that ends the test, as the pointer is used on the next line and would be null
    // if the lookup or the cast failed.
    ASSERT_EQ(found, plugin);
    EXPECT_EQ(found->GetLogDirectory(), WidenUtf8(dir_ + kDirSeparator));
    Channel channel("CompatWindow");
    LogDebug(channel, "Using compiled-in database");
    LogError(channel, "Download failed: ", 404);
    worker->Flush();
    // Removed after the flush, so that both lines are in the file. The local pointer keeps the
    // plugin alive, and its path can still be asked for below.
    worker->RemovePlugin("FileOutputPlugin");
    const std::string text = ReadAll(NarrowUtf8(plugin->GetLogFilePath()));
    // Shape turns digits into 9, which makes the result independent of the clock; the 404 in the
    // message becomes 999 as well.
    EXPECT_EQ(Shape(text), std::string("99/99 99:99:99.999 {DEBUG}   [CompatWindow] Using compiled-in database") +
                               kLineEnd + "99/99 99:99:99.999 {!ERROR!} [CompatWindow] Download failed: 999" +
                               kLineEnd);
}

// ---- Console ----

TEST(OutputConsole, PlainLinesWhenNotATerminal)
{
    // A temporary file is not a terminal, so no colour codes may appear whatever the level. It is
    // opened in binary mode, so "\n" stays a single byte on Windows too.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    OutputConsole console(file);
    EXPECT_STREQ(console.GetName(), "DefaultOutputConsole");
    console.Write(Warning, "C", "HDR ", "text");
    console.Write(Debug, "C", "HDR ", "more");
    // A stream open for both writing and reading must be repositioned or flushed before it changes
    // from one to the other.
    std::rewind(file);
    char buffer[64] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    EXPECT_EQ(std::string(buffer, n), "HDR text\nHDR more\n");
    std::fclose(file);
}

// ---- Event log ----

TEST(OutputEventLog, ReportsOnlyWarningsAndErrorsAtOrAboveTheMinimum)
{
    // A level is reported if it is at least Warning and also at least the minimum. Warning is
    // dropped at minimum Error but passes at minimum Warning, and Info stays out even at minimum
    // Trace. Level 7 is above Error, so it is reported, though it has no event type. The type
    // depends on the level alone: the first row has one without being reported.
    const struct {
        int level;
        Level minimum;
        bool reported;
        OutputEventLog::EventType type;
    } cases[] = {
        {Warning, Error, false, OutputEventLog::EventTypeWarning},
        {Error, Error, true, OutputEventLog::EventTypeError},
        {7, Error, true, OutputEventLog::EventTypeNone},
        {Warning, Warning, true, OutputEventLog::EventTypeWarning},
        {Info, Trace, false, OutputEventLog::EventTypeNone},
        {Debug, Trace, false, OutputEventLog::EventTypeNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(OutputEventLog::IsReported(static_cast<Level>(c.level), c.minimum), c.reported);
        EXPECT_EQ(OutputEventLog::EventTypeFor(static_cast<Level>(c.level)), c.type);
    }
    OutputEventLog plugin;
    EXPECT_STREQ(plugin.GetName(), "DefaultOutputEventLog");
    EXPECT_EQ(plugin.GetMinimumLevel(), Error);
}

TEST(OutputEventLog, LongTextsAreSplitIntoEventStrings)
{
    // A piece holds at most 31839 bytes: 31840 bytes give 31839 and 1, and 70000 give 31839 +
    // 31839 + 6322. An empty text still gives one empty piece.
    const struct {
        std::size_t textBytes;
        std::vector<std::size_t> pieces;
    } cases[] = {
        {0, {0}}, {31838, {31838}}, {31839, {31839}}, {31840, {31839, 1}}, {70000, {31839, 31839, 6322}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textBytes);
        std::string text;
        for (std::size_t i = 0; i < c.textBytes; ++i) {
            // The alphabet repeats every 26 bytes, which does not divide 31839 (remainder 15), so
            // swapped full-size and shorter pieces or a shifted cut would show in the joined text.
            text.push_back(static_cast<char>('a' + i % 26));
        }
        const auto strings = OutputEventLog::EventStrings("HEADER ", text.c_str());
        // One more than the pieces, because the header takes the first string.
        ASSERT_EQ(strings.size(), c.pieces.size() + 1);
        EXPECT_EQ(strings[0], "HEADER ");
        std::string joined;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(strings[i + 1].size(), c.pieces[i]);
            joined += strings[i + 1];
        }
        EXPECT_EQ(joined, text);
    }
}

// ---- Text conversion ----

TEST(TextConvert, RoundTripsUtf8)
{
    // Covers characters of one, two, three and four bytes; the last needs a surrogate pair where
    // wchar_t has 16 bits.
    const std::string samples[] = {"", "/tmp/", "caf\xC3\xA9", "\xE2\x82\xAC/\xF0\x9F\x98\x80/x"};
    for (const auto& s : samples) {
        EXPECT_EQ(NarrowUtf8(WidenUtf8(s)), s);
    }
    EXPECT_EQ(WidenUtf8("caf\xC3\xA9"), L"caf\u00e9");
    // The byte FF cannot occur in UTF-8. It becomes one replacement character and the conversion
    // carries on with the "b", which stands in a literal of its own because "\xFFb" would be read
    // as a single escape.
    EXPECT_EQ(WidenUtf8("a\xFF"
                        "b"),
              L"a\uFFFDb");
}
