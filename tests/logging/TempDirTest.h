#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/logging/TestEnv.h"
#include "tests/support/ScratchFolder.h"

namespace testlog {

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every digit as '9', so a layout with times in it compares as one string.
inline std::string Shape(std::string text)
{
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
    void SetUp() override
    {
        folder_ = std::make_unique<HVX::Testing::ScratchFolder>("logtest");
        ASSERT_TRUE(folder_->IsValid());
        dir_ = folder_->Path().string();
        tempDir_ = std::make_unique<ScopedEnv>(kTempDirVariable, dir_.c_str());
    }
    void TearDown() override
    {
        tempDir_.reset();
        folder_.reset();
    }
    std::unique_ptr<HVX::Testing::ScratchFolder> folder_;
    std::string dir_;
    std::unique_ptr<ScopedEnv> tempDir_;
};

}  // namespace testlog
