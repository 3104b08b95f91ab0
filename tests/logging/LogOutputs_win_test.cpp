// Log output checks that only make sense on Windows: the TMP variable as GetTempPathW reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "logging/FileOutputPlugin.h"
#include "logging/LoggingInternal.h"
#include "tests/logging/TempDirTest.h"

namespace fs = std::filesystem;
using namespace hvxlog;
using testlog::TempDirTest;

// A missing trailing backslash is added and an existing one is not doubled. Each plugin is built
// after Set so that it picks up the new value; the fixture's ScopedEnv restores the original.
TEST_F(TempDirTest, TmpVariants) {
  const struct {
    const char* value;
    std::string expected;
  } cases[] = {
      {"C:\\Temp\\", "C:\\Temp\\"},
      {"C:\\Temp", "C:\\Temp\\"},
  };
  for (const auto& c : cases) {
    tempDir_->Set(c.value);
    EXPECT_EQ(NarrowUtf8(platform::TempDirectory()), c.expected) << c.value;
    FileOutputPlugin plugin;
    EXPECT_EQ(NarrowUtf8(plugin.GetLogDirectory()), c.expected) << c.value;
  }
}

TEST_F(TempDirTest, WithoutATemporaryDirectoryTheFileGoesToTheCurrentDirectory) {
  // Longer than MAX_PATH: the system reports no temporary directory at all.
  const std::string tooLong = "C:\\" + std::string(300, 't');
  tempDir_->Set(tooLong.c_str());
  EXPECT_TRUE(platform::TempDirectory().empty());
  auto plugin = std::make_unique<FileOutputPlugin>();
  EXPECT_TRUE(plugin->GetLogDirectory().empty());
  // With no directory to prepend, the path is a bare file name, which the system resolves against
  // the current directory.
  const fs::path file = plugin->GetLogFilePath();
  EXPECT_FALSE(file.has_parent_path()) << file.string();
  ASSERT_TRUE(plugin->IsOpen());
  plugin->Write(Error, "C", "h ", "here");
  // Destroying the plugin closes the file before it is read and deleted.
  plugin.reset();
  const fs::path inCurrent = fs::current_path() / file;
  EXPECT_EQ(testlog::ReadAll(inCurrent), std::string("h here") + testlog::kLineEnd);
  std::error_code ec;
  // The file lies outside the fixture's scratch folder, so the test has to delete it itself.
  fs::remove(inCurrent, ec);
}
