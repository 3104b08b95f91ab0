/*
 * Checks the log outputs on a POSIX system: the log file, the coloured console, the event log's
 * filtering and splitting, and the UTF-8 conversion beneath them. The file tests run in a fixture
 * that points TMPDIR at a scratch directory, so a FileOutputPlugin has to be constructed after
 * that setup to land there. Some tests call a plugin's Write directly; others log through a
 * Channel and the shared OutputWorker, which must be flushed before results are read and must have
 * its plugins removed by name afterwards. The console is tried against both a pseudo-terminal and
 * an ordinary file.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "logging/FileOutputPlugin.h"
#include "logging/Logging.h"
#include "logging/LoggingInternal.h"
#include "logging/OutputPlugins.h"

namespace fs = std::filesystem;
using namespace hvxlog;

namespace {

// Binary mode keeps the bytes as stored, so line ends are compared exactly. A file that cannot be
// opened gives an empty string rather than an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every digit as '9', so a layout with times in it compares as one string.
std::string Shape(std::string text) {
  // Digits in the message change as well as those in the time: "09:05 failed 404" becomes "99:99
  // failed 999".
  for (char& c : text) {
    if (c >= '0' && c <= '9') {
      c = '9';
    }
  }
  return text;
}

// Points TMPDIR at a fresh directory for the life of a test.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/rigscout-logtest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
    // flag tells an unset variable from one set to an empty string, so TearDown can restore either
    // state.
    const char* old = std::getenv("TMPDIR");
    hadTmpdir_ = old != nullptr;
    oldTmpdir_ = old ? old : "";
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpdir_) {
      setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    // The error_code overload does not throw, so a failed clean-up cannot break the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string dir_;
  bool hadTmpdir_ = false;
  std::string oldTmpdir_;
};

}  // namespace

// ---- Log file ----

TEST(LogFileName, StartTimeToTheSecond) {
  // tm_year counts from 1900 and tm_mon from 0, so month 11 is December and month 5 below is June.
  // The second time has one-digit parts to show the zero padding: 9:05:03 becomes 09.05.03.
  std::tm t{};
  t.tm_year = 2017 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 59;
  EXPECT_EQ(FileOutputPlugin::LogFileName(t), "Rigscout_2017-12-31_23.59.59.log");
  t.tm_mon = 5;
  t.tm_mday = 14;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(FileOutputPlugin::LogFileName(t), "Rigscout_2017-06-14_09.05.03.log");
}

TEST_F(TempDirTest, DirectoryHasItsTrailingSeparatorAndFileLivesThere) {
  FileOutputPlugin plugin;
  EXPECT_STREQ(plugin.GetName(), "FileOutputPlugin");
  EXPECT_EQ(plugin.GetLogDirectory(), WidenUtf8(dir_ + "/"));
  const std::string path = NarrowUtf8(plugin.GetLogFilePath());
  // This must be an ASSERT: with a path shorter than the directory, the substr on the next line
  // would throw.
  ASSERT_EQ(path.substr(0, dir_.size() + 1), dir_ + "/");
  EXPECT_EQ(Shape(path.substr(dir_.size() + 1)), "Rigscout_9999-99-99_99.99.99.log");
  ASSERT_TRUE(plugin.IsOpen());
  EXPECT_TRUE(fs::exists(path));
}

// Unset and empty both fall back to /tmp/, and a value that already ends in a slash does not gain
// a second one. The loop may change TMPDIR freely because the fixture restores it.
TEST_F(TempDirTest, TmpdirVariants) {
  const struct {
    const char* value;  // null: unset
    std::string expected;
  } cases[] = {
      {nullptr, "/tmp/"},
      {"", "/tmp/"},
      {"/var/tmp", "/var/tmp/"},
      {"/var/tmp/", "/var/tmp/"},
  };
  for (const auto& c : cases) {
    if (c.value) {
      setenv("TMPDIR", c.value, 1);
    } else {
      unsetenv("TMPDIR");
    }
    EXPECT_EQ(NarrowUtf8(platform::TempDirectory()), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(TempDirTest, EveryWriteAddsExactlyOneFlushedLine) {
  FileOutputPlugin plugin;
  const std::string path = NarrowUtf8(plugin.GetLogFilePath());
  plugin.Write(Debug, "Chan", "14/06 09:05:03.042 {DEBUG}   [Chan] ", "first");
  // Flushed: readable by another reader before the plugin goes away.
  EXPECT_EQ(ReadAll(path), "14/06 09:05:03.042 {DEBUG}   [Chan] first\n");
  // Multi-byte UTF-8 must reach the file byte for byte, and an empty text still produces a line
  // holding just the header.
  plugin.Write(Error, "Chan", "H ", "caf\xC3\xA9 \xE2\x82\xAC");
  plugin.Write(Info, "Chan", "H ", "");
  EXPECT_EQ(ReadAll(path), "14/06 09:05:03.042 {DEBUG}   [Chan] first\nH caf\xC3\xA9 \xE2\x82\xAC\nH \n");
}

TEST_F(TempDirTest, SecondRunInTheSameSecondAppends) {
  // Two plugins whose start falls in the same second share one file name.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Both plugins are open together while the second one writes, so a second open that truncated
    // the file would lose "first run". If the names differ, both go out of scope and the next
    // attempt starts with a fresh pair.
    auto first = std::make_unique<FileOutputPlugin>();
    first->Write(Info, "A", "h ", "first run");
    FileOutputPlugin second;
    if (second.GetLogFilePath() != first->GetLogFilePath()) {
      continue;  // crossed a second boundary; try again
    }
    second.Write(Info, "A", "h ", "second run");
    first.reset();
    EXPECT_EQ(ReadAll(NarrowUtf8(second.GetLogFilePath())), "h first run\nh second run\n");
    return;
  }
  FAIL() << "never started twice within one second";
}

TEST_F(TempDirTest, UnusableDirectoryLeavesThePluginQuiet) {
  // The parent directory is missing too, so the log file cannot be created. The plugin still
  // reports the directory it was meant to use.
  setenv("TMPDIR", (dir_ + "/missing/deeper").c_str(), 1);
  FileOutputPlugin plugin;
  EXPECT_FALSE(plugin.IsOpen());
  EXPECT_EQ(NarrowUtf8(plugin.GetLogDirectory()), dir_ + "/missing/deeper/");
  plugin.Write(Error, "C", "h ", "goes nowhere");  // must not crash

  // Installed next to another output, the other output still gets every line.
  OutputWorker* worker = OutputWorker::Instance();
  worker->Start();
  auto broken = std::make_shared<FileOutputPlugin>();
  worker->AddPlugin(broken);
  struct Counter : OutputPlugin {
    int lines = 0;
    const char* GetName() const override { return "Counter"; }
    void Write(Level, const char*, const char*, const char*) override { ++lines; }
  };
  auto counter = std::make_shared<Counter>();
  worker->AddPlugin(counter);
  Channel channel("Unwritable");
  LogError(channel, "still logged");
  // The count is a plain int updated from Write, so it is read only after Flush has let the worker
  // deliver the line.
  worker->Flush();
  EXPECT_EQ(counter->lines, 1);
  worker->RemovePlugin("Counter");
  worker->RemovePlugin("FileOutputPlugin");
}

TEST_F(TempDirTest, WorkerWritesTheToolsLinesToTheFile) {
  OutputWorker* worker = OutputWorker::Instance();
  worker->Start();
  auto plugin = std::make_shared<FileOutputPlugin>();
  worker->AddPlugin(plugin);
  // The lookup by name yields the base type; the cast gives null for another class, and the ASSERT
  // stops the test before found is dereferenced.
  auto found = std::dynamic_pointer_cast<FileOutputPlugin>(worker->FindPlugin("FileOutputPlugin"));
  ASSERT_EQ(found, plugin);
  EXPECT_EQ(found->GetLogDirectory(), WidenUtf8(dir_ + "/"));
  Channel channel("CompatWindow");
  LogDebug(channel, "Using compiled-in database");
  LogError(channel, "Download failed: ", 404);
  worker->Flush();
  // Removing the plugin does not destroy it: the test's own shared_ptr keeps it alive for the path
  // lookup below.
  worker->RemovePlugin("FileOutputPlugin");
  const std::string text = ReadAll(NarrowUtf8(plugin->GetLogFilePath()));
  // The logged 404 reads as 999 here. The padding after {DEBUG} brings the channel to the same
  // column as after {!ERROR!}.
  EXPECT_EQ(Shape(text),
            "99/99 99:99:99.999 {DEBUG}   [CompatWindow] Using compiled-in database\n"
            "99/99 99:99:99.999 {!ERROR!} [CompatWindow] Download failed: 999\n");
}

// ---- Console ----

TEST(OutputConsole, ColoursOnATerminal) {
  // Where header and text share a colour, a single colour code is expected; otherwise a second one
  // precedes the text. The reset comes before the newline in all rows.
  const struct {
    Level level;
    const char* expected;
  } cases[] = {
      // Dark yellow header, bright yellow text.
      {Warning, "\x1b[33mHDR \x1b[93mtext\x1b[0m\n"},
      // Grey header and text.
      {Debug, "\x1b[37mHDR text\x1b[0m\n"},
      {Info, "\x1b[37mHDR \x1b[97mtext\x1b[0m\n"},
      {Error, "\x1b[31mHDR \x1b[91mtext\x1b[0m\n"},
      {Trace, "\x1b[35mHDR text\x1b[0m\n"},
      {static_cast<Level>(9), "\x1b[30mHDR text\x1b[0m\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // A pseudo-terminal makes the console see a real terminal while the test reads the output from
    // the master end. O_NOCTTY stops it becoming the controlling terminal, and grantpt and
    // unlockpt must precede opening the slave.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::FILE* slave = std::fopen(ptsname(master), "w");
    ASSERT_NE(slave, nullptr);
    // Raw mode: the terminal must not turn "\n" into "\r\n".
    termios mode{};
    tcgetattr(fileno(slave), &mode);
    cfmakeraw(&mode);
    tcsetattr(fileno(slave), TCSANOW, &mode);
    OutputConsole console(slave);
    console.Write(c.level, "C", "HDR ", "text");
    std::string got;
    char buffer[256];
    // One read may return just part of the output, so pieces are collected until the expected
    // length is reached.
    while (got.size() < std::strlen(c.expected)) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, c.expected);
    std::fclose(slave);
    close(master);
  }
}

TEST(OutputConsole, PlainLinesWhenNotATerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  OutputConsole console(file);
  EXPECT_STREQ(console.GetName(), "DefaultOutputConsole");
  console.Write(Warning, "C", "HDR ", "text");
  console.Write(Debug, "C", "HDR ", "more");
  // Switching a stream from writing to reading needs a repositioning call; rewind does that and
  // flushes what was written.
  std::rewind(file);
  char buffer[64] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  EXPECT_EQ(std::string(buffer, n), "HDR text\nHDR more\n");
  std::fclose(file);
}

// ---- Event log ----

TEST(OutputEventLog, ReportsOnlyWarningsAndErrorsAtOrAboveTheMinimum) {
  // The level is an int so the table can hold 7, which passes the Error minimum yet has no event
  // type. Info and Debug stay unreported even with the minimum at Trace.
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

TEST(OutputEventLog, LongTextsAreSplitIntoEventStrings) {
  // A piece holds at most 31839 bytes, so 70000 splits into 31839 + 31839 + 6322. An empty text
  // still yields one empty piece.
  const struct {
    std::size_t textBytes;
    std::vector<std::size_t> pieces;
  } cases[] = {
      {0, {0}},
      {31838, {31838}},
      {31839, {31839}},
      {31840, {31839, 1}},
      {70000, {31839, 31839, 6322}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.textBytes);
    std::string text;
    for (std::size_t i = 0; i < c.textBytes; ++i) {
      // The 26-letter cycle does not divide the piece size evenly: the second piece starts at 'p'
      // (31839 % 26 = 15), so swapped or shifted pieces would not join back to the same text.
      text.push_back(static_cast<char>('a' + i % 26));
    }
    const auto strings = OutputEventLog::EventStrings("HEADER ", text.c_str());
    // The header is a string of its own ahead of the pieces, hence the extra one.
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

TEST(TextConvert, RoundTripsUtf8) {
  // The samples cover sequences of two, three and four bytes; the last includes U+1F600, which
  // does not fit in 16 bits.
  const std::string samples[] = {"", "/tmp/", "caf\xC3\xA9", "\xE2\x82\xAC/\xF0\x9F\x98\x80/x"};
  for (const auto& s : samples) {
    EXPECT_EQ(NarrowUtf8(WidenUtf8(s)), s);
  }
  EXPECT_EQ(WidenUtf8("caf\xC3\xA9"), L"caf\u00e9");
  // An invalid byte turns into U+FFFD, so such input does not round-trip. The literal is split
  // because "\xFFb" would be read as one longer hex escape.
  EXPECT_EQ(WidenUtf8("a\xFF" "b"), L"a\uFFFDb");
}
