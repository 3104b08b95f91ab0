// The two policies of the one UTF-8 codec, each case as the log (Replace) and
// the machine texts (Drop) have always decoded it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text/Utf8.h"

namespace {

using HVX::Text::Utf8Errors;
using HVX::Text::Utf8ToWide;
using HVX::Text::WideToUtf8;

std::string Hex(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%X ", static_cast<unsigned>(c));
        out += buffer;
    }
    return out;
}

struct DecodeCase {
    const char* bytes;
    std::wstring replaced;
    std::wstring dropped;
};

TEST(Utf8, DecodesBothPolicies)
{
    const DecodeCase cases[] = {
        {"plain", L"plain", L"plain"},
        {"", L"", L""},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         L"Gr\u00FC\u00DFe", L"Gr\u00FC\u00DFe"},
        {"\xE2\x82\xAC 5", L"\u20AC 5", L"\u20AC 5"},
        {"\xF0\x9F\x98\x80!", L"\U0001F600!", L"\U0001F600!"},
        // A byte no UTF-8 text has, and a stray continuation byte.
        {"a\xFF"
         "b",
         L"a\uFFFD"
         L"b",
         L"ab"},
        {"a\x80"
         "b",
         L"a\uFFFD"
         L"b",
         L"ab"},
        // Cut at the end: Replace marks each byte, Drop leaves the sequence out.
        {"a\xE2\x82", L"a\uFFFD\uFFFD", L"a"},
        // Broken by an ASCII byte, which survives either way.
        {"\xE2\x82"
         "A",
         L"\uFFFD\uFFFD"
         L"A",
         L"A"},
        {"\xE2"
         "A",
         L"\uFFFD"
         L"A",
         L"A"},
        // Well formed in shape, invalid in value: Replace takes them at face value.
        {"\xC0\x80"
         "x",
         std::wstring(1, L'\0') + L"x", L"x"},
        {"\xC1\xBF", L"\u007F", L""},
        {"\xE0\x80\xAF", L"/", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Utf8ToWide(c.bytes, Utf8Errors::Replace)), Hex(c.replaced)) << c.bytes;
        EXPECT_EQ(Hex(Utf8ToWide(c.bytes, Utf8Errors::Drop)), Hex(c.dropped)) << c.bytes;
    }
}

TEST(Utf8, SurrogatesAndValuesBeyondUnicode)
{
    // A surrogate written as three bytes.
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80", Utf8Errors::Replace), std::wstring(1, static_cast<wchar_t>(0xD800)));
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80", Utf8Errors::Drop), L"");
    EXPECT_EQ(Utf8ToWide("\xF4\x90\x80\x80", Utf8Errors::Drop), L"");
    EXPECT_EQ(Utf8ToWide("\xF4\x8F\xBF\xBF", Utf8Errors::Drop), L"\U0010FFFF");
    // Beyond U+10FFFF Replace keeps the value: whole in UTF-32, cut into a pair in UTF-16.
    const std::wstring beyond = Utf8ToWide("\xF4\x90\x80\x80", Utf8Errors::Replace);
    if (sizeof(wchar_t) == 4) {
        EXPECT_EQ(Hex(beyond), "110000 ");
    } else {
        EXPECT_EQ(Hex(beyond), "DC00 DC00 ");
    }
}

struct EncodeCase {
    std::wstring text;
    std::string kept;
    std::string dropped;
};

TEST(Utf8, EncodesBothPolicies)
{
    const wchar_t high = static_cast<wchar_t>(0xD83D);
    const wchar_t low = static_cast<wchar_t>(0xDE00);
    const EncodeCase cases[] = {
        {L"plain", "plain", "plain"},
        {L"\u00FC\u20AC", "\xC3\xBC\xE2\x82\xAC", "\xC3\xBC\xE2\x82\xAC"},
        {L"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {std::wstring(1, L'\0'), std::string(1, '\0'), std::string(1, '\0')},
        // Lone surrogates: Replace writes them as three bytes, Drop leaves them out.
        {std::wstring{L'a', high, L'b'},
         "a\xED\xA0\xBD"
         "b",
         "ab"},
        {std::wstring{L'a', low}, "a\xED\xB8\x80", "a"},
        {std::wstring{low, high}, "\xED\xB8\x80\xED\xA0\xBD", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToUtf8(c.text, Utf8Errors::Replace), c.kept) << Hex(c.text);
        EXPECT_EQ(WideToUtf8(c.text, Utf8Errors::Drop), c.dropped) << Hex(c.text);
    }
    if (sizeof(wchar_t) == 4) {
        // Only UTF-32 can hold a value beyond U+10FFFF: Replace writes it, Drop does not.
        const std::wstring beyond(1, static_cast<wchar_t>(0x110000));
        EXPECT_EQ(WideToUtf8(beyond, Utf8Errors::Replace), "\xF4\x90\x80\x80");
        EXPECT_EQ(WideToUtf8(beyond, Utf8Errors::Drop), "");
    }
}

// What Drop lets through comes back unchanged.
TEST(Utf8, WellFormedTextRoundTrips)
{
    const std::string texts[] = {"NVIDIA GeForce RTX 3070", "Intel(R) Core(TM) i7",
                                 "\xE2\x84\xA2 \xC2\xAE \xF0\x9F\x98\x80"};
    for (const auto& text : texts) {
        for (auto errors : {Utf8Errors::Replace, Utf8Errors::Drop}) {
            EXPECT_EQ(WideToUtf8(Utf8ToWide(text, errors), errors), text);
        }
    }
}

}  // namespace
