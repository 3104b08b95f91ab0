// Log output checks that need POSIX: TMPDIR and a pseudo-terminal.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "logging/LoggingInternal.h"
#include "logging/OutputPlugins.h"
#include "tests/logging/TempDirTest.h"

using namespace hvxlog;
using testlog::TempDirTest;

TEST_F(TempDirTest, TmpdirVariants)
{
    const struct {
        const char* value;  // null: unset
        std::string expected;
    } cases[] = {
        {nullptr, "/tmp/"},
        {"", "/tmp/"},
        {"/var/tmp", "/var/tmp/"},
        {"/var/tmp/", "/var/tmp/"},
    };
    // The separator is added where it is missing and not doubled: "/var/tmp" becomes "/var/tmp/",
    // while "/var/tmp/" stays as it is. An empty value counts as unset.
    for (const auto& c : cases) {
        if (c.value) {
            setenv("TMPDIR", c.value, 1);
        } else {
            unsetenv("TMPDIR");
        }
        EXPECT_EQ(NarrowUtf8(platform::TempDirectory()), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(OutputConsole, ColoursOnATerminal)
{
    // Each string is header colour, header, text colour, text, reset, line end. Where header and
    // text share a colour, as for Debug with 37, the second colour code is left out. An unknown
    // level such as 9 falls to colour 30.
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
        // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        // The console writes to the slave end, which counts as a terminal; the master end hands
        // back the bytes it was sent.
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
        // One read may return just part of the output, so pieces are joined up to the expected
        // length. A further read would block, because the slave end is still open.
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
