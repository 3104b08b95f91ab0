// Log output checks that only make sense on Windows: the TMP variable as
// GetTempPathW reads it, and console text attributes.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "logging/FileOutputPlugin.h"
#include "logging/LoggingInternal.h"
#include "logging/OutputPlugins.h"
#include "tests/logging/TempDirTest.h"

namespace fs = std::filesystem;
using namespace hvxlog;
using testlog::TempDirTest;

TEST_F(TempDirTest, TmpVariants)
{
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

TEST_F(TempDirTest, WithoutATemporaryDirectoryTheFileGoesToTheCurrentDirectory)
{
    // Longer than MAX_PATH: the system reports no temporary directory at all.
    const std::string tooLong = "C:\\" + std::string(300, 't');
    tempDir_->Set(tooLong.c_str());
    EXPECT_TRUE(platform::TempDirectory().empty());
    auto plugin = std::make_unique<FileOutputPlugin>();
    EXPECT_TRUE(plugin->GetLogDirectory().empty());
    const fs::path file = plugin->GetLogFilePath();
    EXPECT_FALSE(file.has_parent_path()) << file.string();
    ASSERT_TRUE(plugin->IsOpen());
    plugin->Write(Error, "C", "h ", "here");
    plugin.reset();
    const fs::path inCurrent = fs::current_path() / file;
    EXPECT_EQ(testlog::ReadAll(inCurrent), std::string("h here") + testlog::kLineEnd);
    std::error_code ec;
    fs::remove(inCurrent, ec);
}

// ---- Console ----

namespace {

// Writes one line per case into a fresh screen buffer through OutputConsole
// and reads the cells back. Returns the number of failed checks, each
// described on standard error.
int CheckConsoleColours()
{
    // A console with a window is used as it is; without one (output to pipes,
    // or Wine's windowless console) the process takes a fresh console of its own.
    if (!GetConsoleWindow()) {
        FreeConsole();
        if (!AllocConsole()) {
            std::fprintf(stderr, "AllocConsole failed with %lu\n", GetLastError());
            return 1;
        }
    }
    const struct {
        int level;
        WORD header;
        WORD text;
    } cases[] = {
        // Dark yellow header, bright yellow text.
        {Warning, 6, 14},
        // Grey header and text.
        {Debug, 7, 7},
        {Info, 7, 15},
        {Error, 4, 12},
        {Trace, 5, 5},
        {9, 0, 0},
    };
    // Blue background, so a left-over colour cannot pass for the restored one.
    const WORD before = BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;
    int failures = 0;
    auto expect = [&failures](bool ok, int level, const char* what, long expected, long actual) {
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "level %d: %s: expected %ld, got %ld\n", level, what, expected, actual);
        }
        return ok;
    };
    for (const auto& c : cases) {
        HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (!expect(buffer != INVALID_HANDLE_VALUE, c.level, "screen buffer, error", 0,
                    static_cast<long>(GetLastError()))) {
            continue;
        }
        SetConsoleTextAttribute(buffer, before);
        SetStdHandle(STD_OUTPUT_HANDLE, buffer);
        // The stream owns the buffer from here on; closing it closes the handle.
        std::FILE* stream =
            _fdopen(_open_osfhandle(reinterpret_cast<std::intptr_t>(buffer), _O_WRONLY | _O_BINARY), "wb");
        if (!expect(stream != nullptr, c.level, "stream on the buffer", 1, 0)) {
            CloseHandle(buffer);
            continue;
        }

        OutputConsole console(stream);
        console.Write(static_cast<Level>(c.level), "C", "HDR ", "text");

        char chars[8] = {};
        WORD attributes[8] = {};
        DWORD read = 0;
        ReadConsoleOutputCharacterA(buffer, chars, 8, COORD{0, 0}, &read);
        expect(std::string(chars, read) == "HDR text", c.level, "\"HDR text\" in the first cells, characters read", 8,
               static_cast<long>(read));
        read = 0;
        ReadConsoleOutputAttribute(buffer, attributes, 8, COORD{0, 0}, &read);
        expect(read == 8, c.level, "attributes read", 8, static_cast<long>(read));
        for (DWORD i = 0; i < read; ++i) {
            expect(attributes[i] == (i < 4 ? c.header : c.text), c.level, i < 4 ? "header cell" : "text cell",
                   i < 4 ? c.header : c.text, attributes[i]);
        }
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(buffer, &info);
        expect(info.wAttributes == before, c.level, "attribute afterwards", before, info.wAttributes);
        // The line end moved the cursor to the start of the next row.
        expect(info.dwCursorPosition.X == 0 && info.dwCursorPosition.Y == 1, c.level, "cursor row, column",
               1 * 1000 + 0, info.dwCursorPosition.Y * 1000L + info.dwCursorPosition.X);
        std::fclose(stream);
    }
    return failures;
}

}  // namespace

// In a child process: under Wine, taking a console of one's own cuts off the
// standard output that carries the test report.
TEST(OutputConsoleDeathTest, HeaderDimTextBrightAndTheOldAttributeRestored)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(CheckConsoleColours()), ::testing::ExitedWithCode(0), "");
}
