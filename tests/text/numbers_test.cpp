// The number readers: the C-compatible one against the C library itself, the
// digit runs at their limits.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "text/Numbers.h"

namespace {

using HVX::Text::CInteger;
using HVX::Text::DigitRun;
using HVX::Text::ReadCInteger;
using HVX::Text::ReadDigits;

// The C library supplies the expected results, so a new text needs no expected value beside it.
// Each text runs in every base, and the reader must agree on whether anything was converted, the
// value, the range error and the end position.
TEST(Numbers, ReadsIntegersAsStrtollDoes)
{
    const char* const texts[] = {
        "0",
        "42",
        "  42",
        "\t\n-17",
        "+8",
        "-",
        "+",
        "",
        " ",
        "- 5",
        "12abc",
        "abc",
        "0x1f",
        "0X1F",
        "-0x10",
        "010",
        "08",
        "09",
        "0",
        "00",
        "ff",
        "FF",
        "1e3",
        "7fffffff",
        "80000000",
        "ffffffff",
        "100000000",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999999",
        "-99999999999999999999999",
        "0x7fffffffffffffff",
        "0x8000000000000000",
        "0xffffffffffffffffff",
        "4294967296",
        "2147483648",
        "-2147483649",
        "  +0x10 rest",
    };
    // Base 0 lets the prefix choose: "010" is 8 in base 0 and in base 8, 10 in base 10 and 16 in
    // base 16. "08" in base 0 is octal, so it reads as 0 and stops before the 8.
    for (int base : {0, 8, 10, 16}) {
        for (const char* text : texts) {
            // strtoll sets errno on a range error but never clears it, so an ERANGE left by the
            // previous text would count for this one.
            errno = 0;
            char* end = nullptr;
            const long long expected = std::strtoll(text, &end, base);
            // Taken at once, before another library call can change errno.
            const bool range = errno == ERANGE;
            std::size_t pos = 0;
            const CInteger read = ReadCInteger(text, pos, base);
            const std::string where = std::string("\"") + text + "\" base " + std::to_string(base);
            EXPECT_EQ(read.converted, end != text) << where;
            // An end equal to the start means that nothing was converted, as for "- 5"; then the
            // position must not have moved, not even past leading blanks or a sign.
            if (end != text) {
                // Out of range, strtoll returns the nearest limit of long long, so the reader must
                // hold there too: "9223372036854775808" in base 10 gives 9223372036854775807 with
                // the range flag set.
                EXPECT_EQ(read.value, expected) << where;
                EXPECT_EQ(read.outOfRange, range) << where;
                EXPECT_EQ(pos, static_cast<std::size_t>(end - text)) << where;
            } else {
                EXPECT_EQ(pos, 0u) << where;
            }
        }
    }
}

// C libraries differ on a "0x" with no hex digit after it (glibc reads the 0,
// Microsoft's reads nothing); the tool has always read the 0, on every system.
TEST(Numbers, BarePrefixIsReadAsZero)
{
    struct Case {
        const char* text;
        int base;
        std::size_t end;
    };
    // The end lies just after the 0, on the x: 1 for "0x", and 3 for " -0x", where the blank and
    // the sign count as well.
    const Case cases[] = {{"0x", 0, 1}, {"0x", 16, 1}, {"0xg", 0, 1}, {"0xg", 16, 1}, {"0x 1", 0, 1}, {" -0x", 16, 3}};
    for (const auto& c : cases) {
        std::size_t pos = 0;
        const CInteger read = ReadCInteger(c.text, pos, c.base);
        EXPECT_TRUE(read.converted) << c.text;
        EXPECT_EQ(read.value, 0) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
}

TEST(Numbers, ReadsFromTheGivenPosition)
{
    // Positions are indexes into the whole text, not offsets from the start of the read: "0x20"
    // takes indexes 3 to 6, so the position ends at 7, on the dot. The test steps over that dot
    // itself by going on at 8.
    const std::string text = "10.0x20.-3";
    std::size_t pos = 3;
    EXPECT_EQ(ReadCInteger(text, pos, 0).value, 0x20);
    EXPECT_EQ(pos, 7u);
    pos = 8;
    EXPECT_EQ(ReadCInteger(text, pos, 10).value, -3);
    EXPECT_EQ(pos, text.size());
}

// The digits field counts the whole run, including digits read after the limit was passed, and so
// doubles as the expected end position.
struct RunCase {
    const wchar_t* text;
    unsigned base;
    std::uint64_t limit;
    std::uint64_t value;
    std::size_t digits;
    bool overLimit;
};

TEST(Numbers, DigitRunsStopAtTheFirstOtherCharacterAndHoldAtTheLimit)
{
    // A value equal to the limit is not over it: with limit 100, "100" gives 100 unflagged, while
    // "101" gives 100 flagged, with all three digits consumed. The last case is one more than 64
    // bits can hold, so the reader must notice the overflow before its sum wraps round to 0.
    const RunCase cases[] = {
        {L"", 10, 100, 0, 0, false},
        {L"x12", 10, 100, 0, 0, false},
        {L"12x", 10, 100, 12, 2, false},
        {L"100", 10, 100, 100, 3, false},
        {L"101", 10, 100, 100, 3, true},
        {L"99999999999999999999999", 10, INT32_MAX, INT32_MAX, 23, true},
        {L"2147483647", 10, INT32_MAX, INT32_MAX, 10, false},
        {L"ffffffff", 16, UINT32_MAX, UINT32_MAX, 8, false},
        {L"100000000", 16, UINT32_MAX, UINT32_MAX, 9, true},
        {L"DeAd g", 16, UINT32_MAX, 0xDEAD, 4, false},
        {L"12a", 10, 1000, 12, 2, false},
        {L"18446744073709551615", 10, UINT64_MAX, UINT64_MAX, 20, false},
        {L"18446744073709551616", 10, UINT64_MAX, UINT64_MAX, 20, true},
    };
    for (const auto& c : cases) {
        const std::wstring text(c.text);
        std::size_t pos = 0;
        const DigitRun wide = ReadDigits(std::wstring_view(text), pos, c.base, c.limit);
        EXPECT_EQ(wide.value, c.value) << c.base << " " << pos;
        EXPECT_EQ(wide.digits, c.digits);
        EXPECT_EQ(wide.overLimit, c.overLimit);
        EXPECT_EQ(pos, c.digits);
        // The narrow reading of the same ASCII text agrees.
        const std::string narrow(text.begin(), text.end());
        std::size_t narrowPos = 0;
        const DigitRun run = ReadDigits(std::string_view(narrow), narrowPos, c.base, c.limit);
        EXPECT_EQ(run.value, wide.value);
        EXPECT_EQ(narrowPos, pos);
    }
}

}  // namespace
