/*
 * Checks the plain records and text helpers that the compatibility checker builds on: the wording
 * of enumeration values, initial field values, copying of reports, driver version numbers and text
 * conversion. No checker or database is involved. The version tests share one state, the internal
 * error list, which the driver parser adds to and the mock parser leaves alone, so they clear it
 * before they count.
 */
#include "machine/CompatReport.h"
#include "machine/TextConvert.h"

#include <gtest/gtest.h>

using namespace HVX::Compat;

// Values outside an enumeration are made by casting and must give a fallback text. The fallback is
// "error" for four of the types but "UNKNOWN" for HybridGraphicsStatus, so the two cannot be
// merged. For CompatResult and UsbSpecificResult, "UNKNOWN" is the text of a real value and
// differs from the fallback.
TEST(EnumerationText, NamedValuesAndFallbacks)
{
    EXPECT_EQ(CompatResultText(CompatResult::PASS), "PASS");
    EXPECT_EQ(CompatResultText(CompatResult::UNKNOWN), "UNKNOWN");
    EXPECT_EQ(CompatResultText(CompatResult(4)), "error");
    EXPECT_EQ(CompatResultText(CompatResult(-1)), "error");
    EXPECT_EQ(CpuMatchReasonText(CpuMatchReason::UNSUPPORTED_CLASS), "UNSUPPORTED_CLASS");
    EXPECT_EQ(CpuMatchReasonText(CpuMatchReason(5)), "error");
    EXPECT_EQ(OsSpecificResultText(OsSpecificResult::WIN8_INSTALL_8_1), "WIN8_INSTALL_8_1");
    EXPECT_EQ(OsSpecificResultText(OsSpecificResult(4)), "error");
    EXPECT_EQ(UsbSpecificResultText(UsbSpecificResult::NO_USB2_OR_3), "NO_USB2_OR_3");
    EXPECT_EQ(UsbSpecificResultText(UsbSpecificResult::UNKNOWN), "UNKNOWN");
    EXPECT_EQ(UsbSpecificResultText(UsbSpecificResult(7)), "error");
    EXPECT_EQ(HybridGraphicsStatusText(HybridGraphicsStatus::AmdAdapterOpenError), "AmdAdapterOpenError");
    EXPECT_EQ(HybridGraphicsStatusText(HybridGraphicsStatus(9)), "UNKNOWN");

    // The codes are not contiguous: after 8 come 127 and 255. The unused codes 0 and 9 give the
    // same "Unknown" as 255.
    const std::pair<int, const char*> windows[] = {
        {1, "Windows - Other"},         {2, "Windows XP"},  {3, "Windows Vista"}, {4, "Windows 7, no service pack"},
        {5, "Windows 7, SP1"},          {6, "Windows 8.0"}, {7, "Windows 8.1"},   {8, "Windows 10"},
        {127, "Windows - Any Version"}, {255, "Unknown"},   {0, "Unknown"},       {9, "Unknown"}};
    for (const auto& [code, text] : windows)
        EXPECT_EQ(WindowsVersionText(WindowsVersion(code)), text) << code;
}

TEST(RecordDefaults, InitialValues)
{
    CompatReport r;
    EXPECT_EQ(r.OverallResult, CompatResult::UNKNOWN);
    EXPECT_EQ(r.OsResultSpecific, OsSpecificResult::FAIL_OTHER);
    EXPECT_EQ(r.UsbResultSpecific, UsbSpecificResult::UNKNOWN);
    EXPECT_EQ(r.Os.Version, WindowsVersion::WIN_UNKNOWN);
    EXPECT_EQ(r.RamMb, 0);
    UsbController u;
    EXPECT_EQ(u.Compatibility, UsbSpecificResult::UNKNOWN);
    // An unset reference has -1 as vendor but 0 as product, so a check for "not set" cannot use
    // the same value for both fields.
    EXPECT_EQ(u.MatchedRefernce.VendorId, -1);
    EXPECT_EQ(u.MatchedRefernce.ProductId, 0);
    EXPECT_EQ(int(u.MatchedRefernce.Os), 0);
    VideoCardInfo v;
    EXPECT_EQ(v.Compatibility, CompatResult::UNKNOWN);
    EXPECT_FALSE(v.IsDriverCompatible);
}

// Copying a report copies its lists but shares the matched item through its pointer. MatchedCpu is
// also a separate copy of the list element, so later changes to CpuList do not reach it.
TEST(RecordCopy, MatchedItemsAreShared)
{
    CompatReport a;
    a.CpuList.push_back(CpuInfo{});
    a.MatchedCpu = std::make_shared<const CpuInfo>(a.CpuList[0]);
    CompatReport b = a;
    EXPECT_EQ(a.MatchedCpu.get(), b.MatchedCpu.get());
    EXPECT_NE(&a.CpuList[0], &b.CpuList[0]);
}

TEST(VersionQuadTest, Ordering)
{
    struct Case {
        VersionQuad a, b;
        bool older;
    };
    const Case cases[] = {
        {{10, 18, 13, 6191}, {10, 18, 13, 6447}, true}, {{10, 18, 13, 6447}, {10, 18, 13, 6191}, false},
        {{9, 99, 99, 99}, {10, 0, 0, 0}, true},         {{1, 2, 3, 4}, {1, 2, 3, 4}, false},
        {VersionQuad::Failed(), {0, 0, 0, 0}, true},    {VersionQuad::Failed(), {0, -5, 0, 0}, true},
        {{0, 0, 0, 0}, VersionQuad::Failed(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.IsOlderThan(c.b), c.older) << c.a.ToString() << " vs " << c.b.ToString();
    EXPECT_EQ(VersionQuad::Failed().ToString(), "-1.-1.-1.-1");
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the commas inside the braces.
    EXPECT_EQ((VersionQuad{6, 3, 9600, 17393}).ToString(), "6.3.9600.17393");
}

TEST(VersionQuadTest, DriverTextParsing)
{
    struct Case {
        const wchar_t* text;
        VersionQuad expected;
        bool error;
    };
    // All four numbers must be present. Leading blanks and text after the fourth number are
    // ignored, but a missing or empty part fails the whole version and does not count as zero.
    const Case cases[] = {
        {L"21.21.13.7570", {21, 21, 13, 7570}, false}, {L" 10.18.13.6191", {10, 18, 13, 6191}, false},
        {L"010.1.2.3", {10, 1, 2, 3}, false},  // decimal, never octal
        {L"-1.2.3.4", {-1, 2, 3, 4}, false},           {L"1.2.3.4garbage", {1, 2, 3, 4}, false},
        {L"1.2.3", VersionQuad::Failed(), true},       {L"", VersionQuad::Failed(), true},
        {L"a.b.c.d", VersionQuad::Failed(), true},     {L"1..2.3", VersionQuad::Failed(), true},
    };
    for (const auto& c : cases) {
        // Cleared for every row, so that the count below covers this row's text only.
        ClearInternalErrors();
        EXPECT_EQ(VersionQuad::ParseDriverVersion(std::wstring(c.text)), c.expected) << WideToUtf8(c.text);
        const auto errors = CurrentInternalErrors();
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], L"DriverVersion: failed to parse \"" + std::wstring(c.text) + L"\"");
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
    // Leaves the shared list empty for whichever test runs next.
    ClearInternalErrors();
}

TEST(VersionQuadTest, MockTextParsingUsesAutoBase)
{
    // Unlike the driver parser, this one takes missing or unreadable parts as 0 and accepts
    // prefixes: 010 is octal 8 and 0x1F is 31. For the overflow row, 99999999999 - 23 * 4294967296
    // = 1215752191. The longer number is first capped at the largest 64-bit value, whose low 32
    // bits are all ones, which reads as -1.
    const std::pair<const char*, VersionQuad> cases[] = {
        {"1.2.3", {1, 2, 3, 0}},
        {"6.3.9600.17393", {6, 3, 9600, 17393}},
        {"010.0x1F.0.1", {8, 31, 0, 1}},
        {"", {0, 0, 0, 0}},
        {"x", {0, 0, 0, 0}},
        {"99999999999.1.1.1", {1215752191, 1, 1, 1}},   // the low 32 bits, like the int store after strtol
        {"99999999999999999999.1.1.1", {-1, 1, 1, 1}},  // saturates like strtol first
    };
    ClearInternalErrors();
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(VersionQuad::ParseMockVersion(text), expected) << text;
    EXPECT_TRUE(CurrentInternalErrors().empty());
}

TEST(TextConvertTest, RoundTripAndInvalidBytes)
{
    // Holds characters of two, three and four bytes. The last one needs a surrogate pair where
    // wchar_t has 16 bits, so the round trip covers that case too.
    const std::string utf8 = "Caf\xC3\xA9 \xE2\x84\xA2 \xF0\x9F\x8E\xAE";
    const std::wstring wide = Utf8ToWide(utf8);
    EXPECT_EQ(WideToUtf8(wide), utf8);
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the \xFF escape.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b\xC3"),
              L"ab");                              // invalid lead and truncated tail dropped
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), L"");        // overlong form dropped
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80x"), L"x");  // encoded surrogate dropped
    // Only A to Z change; the accented capital stays as it is, so the result does not depend on
    // the locale.
    EXPECT_EQ(ToLowerAscii(std::wstring(L"Intel\u00C9")), std::wstring(L"intel\u00C9"));
}
