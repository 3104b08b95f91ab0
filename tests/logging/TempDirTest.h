#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/logging/TestEnv.h"

namespace testlog {

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every digit as '9', so a layout with times in it compares as one string.
inline std::string Shape(std::string text) {
  for (char& c : text) {
    if (c >= '0' && c <= '9') {
      c = '9';
    }
  }
  return text;
}

// Points the temporary-directory variable at a fresh directory for the life of a test.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    tempDir_ = std::make_unique<ScopedEnv>(kTempDirVariable, dir_.c_str());
  }
  void TearDown() override {
    tempDir_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
  std::unique_ptr<ScopedEnv> tempDir_;
};

}  // namespace testlog
