/*
 * Feeds JSON texts to LoadMockMachine and checks the three things that come out: the returned
 * CompatReport, the MockMachineStatus and the optional RecordedResults. Most cases sit in three
 * tables, for value conversions, unreadable texts and members of the wrong type, and each table
 * has one parameterized test that loads an entry's text and checks the outcome. The single tests
 * cover the full document, error offsets, a null status, recorded results and the UTF-8 check.
 * Together they fix the rule that missing members are fine, bad members spoil only themselves, and
 * an unreadable text leaves a default report.
 */
#include "machine/MockMachine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace HVX::Compat;

namespace {

// Besides the description of a machine, this text holds members that must not reach the report:
// verdicts, LUID, WhitelistName, SubsysRevId, VendorName, DetailedInfo and MatchedRefernce. Many
// of them have values that differ from the defaults, such as IsBlacklisted true, so reading one by
// mistake makes a check below fail. The second CPU leaves out most members to show what a missing
// one gives.
const char* const kFullMachine = R"({
    "CpuList": [
        {"Name": "Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz", "Manufacturer": "GenuineIntel", "Level": 6,
         "Model": 94, "Stepping": 3, "NumberOfCores": 4, "NumberOfLogicalProcessors": 8, "MaxFrequencyMhz": 4001,
         "Compatibility": 0, "Compatibility_str": "PASS", "CompatibilityReason": 0},
        {"Name": "AMD FX(tm)-8350 Eight-Core Processor", "Manufacturer": "AuthenticAMD", "NumberOfCores": 8}
    ],
    "VideoCardList": [
        {"Name": "NVIDIA GeForce GTX 1080", "WhitelistName": "NVIDIA GeForce GTX 1080", "DriverVersion": "21.21.13.7570",
         "LUID": 4660, "VendorId": 4318, "ProductId": 7040, "SubsysVendorId": 455, "SubsysRevId": 161, "VRamMb": 8192,
         "HybridGraphicsStatus": 0, "Compatibility": 0, "IsDriverCompatible": true, "PassHybridCheck": true}
    ],
    "RamMb": 16384,
    "RamResult": 0,
    "Os": {"Name": "Windows 10 64-bit", "Is64bit": true, "IsServer": false, "IsVistaOrGreater": true, "Version": 8,
           "DetailedInfo": {"RtlGetVersion_Loaded": true, "MajorVersion": 10}},
    "UsbControllerList": [
        {"Compatibility": 0, "Name": "Intel(R) USB 3.0 eXtensible Host Controller", "VendorId": 32902, "ProductId": 36145,
         "UsbMajorVersion": 3, "ProgIf": 48, "VendorName": "Intel", "DriverDescription": "USB xHCI Compliant Host Controller",
         "DriverProvider": "Microsoft", "DriverVersion": "10.0.15063.0", "IsBlacklisted": true,
         "MatchedRefernce": {"VendorId": 32902, "ProductId": 36145, "Os": 8}}
    ],
    "OverallResult": 0
})";

TEST(MockMachine, ReadsEveryDescriptionMemberAndNoVerdict)
{
    MockMachineStatus status;
    const CompatReport r = LoadMockMachine(kFullMachine, &status);
    EXPECT_TRUE(status.Valid) << status.Error;
    EXPECT_FALSE(status.ParseFailed);

    // ASSERT and not EXPECT, because the lines below index into the list. The other lists are
    // guarded in the same way.
    ASSERT_EQ(r.CpuList.size(), 2u);
    const CpuInfo& cpu = r.CpuList[0];
    EXPECT_EQ(cpu.Name, L"Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz");
    EXPECT_EQ(cpu.Manufacturer, L"GenuineIntel");
    EXPECT_EQ(cpu.Level, 6);
    EXPECT_EQ(cpu.Model, 94);
    EXPECT_EQ(cpu.Stepping, 3);
    EXPECT_EQ(cpu.NumberOfCores, 4);
    EXPECT_EQ(cpu.NumberOfLogicalProcessors, 8);
    EXPECT_EQ(cpu.MaxFrequencyMhz, 4001);
    // Verdicts in a results file are not read back.
    EXPECT_EQ(cpu.Compatibility, CompatResult::UNKNOWN);
    EXPECT_EQ(cpu.CompatibilityReason, CpuMatchReason::UNKNOWN);
    EXPECT_EQ(r.CpuList[1].Manufacturer, L"AuthenticAMD");
    // The second CPU has no "Level", and a missing integer reads as 0 without making the file
    // invalid.
    EXPECT_EQ(r.CpuList[1].Level, 0);

    ASSERT_EQ(r.VideoCardList.size(), 1u);
    const VideoCardInfo& card = r.VideoCardList[0];
    EXPECT_EQ(card.Name, L"NVIDIA GeForce GTX 1080");
    // The text does give a WhitelistName, but the reader leaves it empty. The same goes for LUID,
    // which is 4660 in the text and 0 here.
    EXPECT_EQ(card.WhitelistName, L"");
    EXPECT_EQ(card.DriverVersion, L"21.21.13.7570");
    EXPECT_EQ(card.LUID.AsUInt64(), 0u);
    // The text holds ids in decimal: 4318 is 0x10DE and the ProductId 7040 is 0x1B80.
    EXPECT_EQ(card.VendorId, 0x10DE);
    EXPECT_EQ(card.ProductId, 0x1B80);
    EXPECT_EQ(card.SubsysVendorId, 455);
    // 455 is 0x1C7, so its low byte is 0xC7 (199). The text's own SubsysRevId, 161, would be 0xA1.
    EXPECT_EQ(card.SubsysRevId, 0xC7);  // from SubsysVendorId, never from "SubsysRevId"
    EXPECT_EQ(card.VRamMb, 8192);
    EXPECT_EQ(card.Compatibility, CompatResult::UNKNOWN);
    EXPECT_FALSE(card.IsDriverCompatible);
    EXPECT_FALSE(card.PassHybridCheck);

    EXPECT_EQ(r.RamMb, 16384);

    EXPECT_EQ(r.Os.Name, L"Windows 10 64-bit");
    EXPECT_TRUE(r.Os.Is64bit);
    EXPECT_FALSE(r.Os.IsServer);
    EXPECT_TRUE(r.Os.IsVistaOrGreater);
    EXPECT_EQ(r.Os.Version, WindowsVersion::WIN_10);
    // DetailedInfo is true and 10 in the text, yet stays at its defaults, unlike the members of Os
    // around it.
    EXPECT_FALSE(r.Os.DetailedInfo.RtlGetVersion_Loaded);
    EXPECT_EQ(r.Os.DetailedInfo.MajorVersion, 0u);

    ASSERT_EQ(r.UsbControllerList.size(), 1u);
    const UsbController& usb = r.UsbControllerList[0];
    EXPECT_EQ(usb.Compatibility, UsbSpecificResult::UNKNOWN);
    EXPECT_EQ(usb.Name, L"Intel(R) USB 3.0 eXtensible Host Controller");
    EXPECT_EQ(usb.VendorId, 0x8086);
    EXPECT_EQ(usb.ProductId, 0x8D31);
    EXPECT_EQ(usb.UsbMajorVersion, 3);
    EXPECT_EQ(usb.ProgIf, 0x30);
    EXPECT_EQ(usb.VendorName, "");
    EXPECT_EQ(usb.DriverDescription, L"USB xHCI Compliant Host Controller");
    EXPECT_EQ(usb.DriverProvider, L"Microsoft");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(usb.DriverVersion, (VersionQuad{10, 0, 15063, 0}));
    EXPECT_FALSE(usb.IsBlacklisted);
    // -1 and 0 are the defaults of an unmatched reference; the text's 32902 and 36145 must not
    // show up here.
    EXPECT_EQ(usb.MatchedRefernce.VendorId, -1);
    EXPECT_EQ(usb.MatchedRefernce.ProductId, 0);

    EXPECT_EQ(r.OverallResult, CompatResult::UNKNOWN);
    EXPECT_EQ(r.RamResult, CompatResult::UNKNOWN);
    // The untouched value of this result is FAIL_OTHER, not UNKNOWN as for its neighbours, so it
    // does not tell that a check was run.
    EXPECT_EQ(r.OsResultSpecific, OsSpecificResult::FAIL_OTHER);
    EXPECT_EQ(r.UsbResultSpecific, UsbSpecificResult::UNKNOWN);
    EXPECT_FALSE(r.MatchedCpu);
    EXPECT_FALSE(r.MatchedVideoCard);
    EXPECT_FALSE(r.UsbMatchedController);
    EXPECT_TRUE(r.InternalErrors.empty());
}

// One value conversion of the mock format: a document and what it must give.
struct ConversionCase {
    const char* name;
    const char* json;
    // Runs after the status check on the finished report. An ASSERT inside it leaves only this
    // function, not the test that calls it.
    std::function<void(const CompatReport&)> check;
};

class MockConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(MockConversion, ConvertsAsTheFileFormatSays)
{
    MockMachineStatus status;
    const CompatReport r = LoadMockMachine(GetParam().json, &status);
    // Each text in the conversion table must load as valid, even "{}" or a list element with no
    // members: absence is no error, only a wrong type or a broken text is.
    EXPECT_TRUE(status.Valid) << status.Error;
    GetParam().check(r);
}

// Each name becomes part of a test name, so it must be unique in the table and made of letters,
// digits and underscores. In the invalid UTF-8 case the literal is split after each bad byte
// sequence, because a hex escape would otherwise take the following B, C or D as another digit.
const ConversionCase kConversions[] = {
    {"ThreePartVersionEndsInZero", "{\"UsbControllerList\":[{\"DriverVersion\":\"1.2.3\"}]}",
     [](const CompatReport& r) {
         // .at() throws on an empty list, so a controller that was not read fails the test instead
         // of reading out of bounds.
         EXPECT_EQ(r.UsbControllerList.at(0).DriverVersion, (VersionQuad{1, 2, 3, 0}));
     }},
    {"FourPartVersionExact", "{\"UsbControllerList\":[{\"DriverVersion\":\"6.3.9600.17393\"}]}",
     [](const CompatReport& r) {
         EXPECT_EQ(r.UsbControllerList.at(0).DriverVersion, (VersionQuad{6, 3, 9600, 17393}));
     }},
    {"VersionPartsReadLikePercentI", "{\"UsbControllerList\":[{\"DriverVersion\":\"010.0x1F.3.4\"}]}",
     [](const CompatReport& r) {
         // As with %i in scanf, the prefix picks the base: 010 is octal and gives 8, 0x1F is
         // hexadecimal and gives 31.
         EXPECT_EQ(r.UsbControllerList.at(0).DriverVersion, (VersionQuad{8, 31, 3, 4}));
     }},
    {"MissingVersionIsZero", "{\"UsbControllerList\":[{}]}",
     [](const CompatReport& r) {
         EXPECT_EQ(r.UsbControllerList.at(0).DriverVersion, (VersionQuad{0, 0, 0, 0}));
     }},
    {"UsbBytesKeepLowEightBits", "{\"UsbControllerList\":[{\"UsbMajorVersion\":259,\"ProgIf\":-208}]}",
     [](const CompatReport& r) {
         // 259 is 0x103, whose low byte is 3. For -208 the low byte is 256 - 208 = 48, which is
         // 0x30.
         EXPECT_EQ(r.UsbControllerList.at(0).UsbMajorVersion, 3);
         EXPECT_EQ(r.UsbControllerList.at(0).ProgIf, 0x30);
     }},
    {"OnlyLiteralTrueIsTrue", "{\"Os\":{\"Is64bit\":true,\"IsServer\":false,\"IsVistaOrGreater\":true}}",
     [](const CompatReport& r) {
         EXPECT_TRUE(r.Os.Is64bit);
         EXPECT_FALSE(r.Os.IsServer);
         EXPECT_TRUE(r.Os.IsVistaOrGreater);
     }},
    {"IntegersKeepLowThirtyTwoBits",
     "{\"RamMb\":4294967301,\"CpuList\":[{\"Level\":18446744073709551615,\"Model\":-1}]}",
     [](const CompatReport& r) {
         // 4294967301 is 2^32 + 5, so 5 remains. The Level in the text is 2^64 - 1; its low 32
         // bits are all ones, which reads as -1 in a signed int.
         EXPECT_EQ(r.RamMb, 5);
         EXPECT_EQ(r.CpuList.at(0).Level, -1);
         EXPECT_EQ(r.CpuList.at(0).Model, -1);
     }},
    {"NegativeRamStays", "{\"RamMb\":-1}", [](const CompatReport& r) { EXPECT_EQ(r.RamMb, -1); }},
    {"OsVersionCodeKeptAsIs", "{\"Os\":{\"Version\":42}}",
     [](const CompatReport& r) { EXPECT_EQ(static_cast<int>(r.Os.Version), 42); }},
    {"RevisionFromLowByteOfSubsysVendorId", "{\"VideoCardList\":[{\"SubsysVendorId\":-256}]}",
     [](const CompatReport& r) {
         // -256 ends in a zero byte, so the revision is 0 while the id itself keeps its sign.
         EXPECT_EQ(r.VideoCardList.at(0).SubsysVendorId, -256);
         EXPECT_EQ(r.VideoCardList.at(0).SubsysRevId, 0);
     }},
    {"FirstOfRepeatedKeysWins",
     "{\"RamMb\":8192,\"RamMb\":4096,\"CpuList\":[{\"Name\":\"first\",\"Name\":\"second\"}]}",
     [](const CompatReport& r) {
         // Holds for members of the root as well as for those of a list element.
         EXPECT_EQ(r.RamMb, 8192);
         EXPECT_EQ(r.CpuList.at(0).Name, L"first");
     }},
    {"NonAsciiNamesDecoded", "{\"CpuList\":[{\"Name\":\"Caf\xC3\xA9 \xE2\x84\xA2 \xF0\x9F\x98\x80\"}]}",
     [](const CompatReport& r) {
         std::wstring expected = L"Caf\u00E9 \u2122 ";
         // The last character lies above U+FFFF. With a 16-bit wchar_t, as on Windows, it takes
         // the surrogate pair D83D DE00; with a wider one it is the single value 0x1F600.
         if (sizeof(wchar_t) == 2) {
             expected += L"\xD83D\xDE00";
         } else {
             expected += static_cast<wchar_t>(0x1F600);
         }
         EXPECT_EQ(r.CpuList.at(0).Name, expected);
     }},
    {"InvalidUtf8Dropped",
     "{\"CpuList\":[{\"Name\":\"A\xFF"
     "B\xC0\xAF"
     "C\xED\xA0\x80"
     "D\"}]}",
     [](const CompatReport& r) { EXPECT_EQ(r.CpuList.at(0).Name, L"ABCD"); }},
    {"OnlyOsGivesEmptyLists",
     "{\"Os\":{\"Name\":\"Windows 7 64-bit\",\"Is64bit\":true,\"IsServer\":false,"
     "\"IsVistaOrGreater\":true,\"Version\":5}}",
     [](const CompatReport& r) {
         // Lists that the text leaves out come back empty, not with a placeholder element.
         EXPECT_TRUE(r.CpuList.empty());
         EXPECT_TRUE(r.VideoCardList.empty());
         EXPECT_TRUE(r.UsbControllerList.empty());
         EXPECT_EQ(r.RamMb, 0);
         EXPECT_EQ(r.Os.Version, WindowsVersion::WIN_7_SP1);
     }},
    {"MissingOsIsAnEmptyObject", "{}",
     [](const CompatReport& r) {
         // With no Os member its fields read just as they would from an empty Os object.
         EXPECT_EQ(r.Os.Name, L"");
         EXPECT_FALSE(r.Os.Is64bit);
         EXPECT_EQ(static_cast<int>(r.Os.Version), 0);
     }},
    {"UnknownMembersIgnoredAtAnyDepthWithinLimit",
     "{\"Extra\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]],\"RamMb\":1}",
     [](const CompatReport& r) { EXPECT_EQ(r.RamMb, 1); }},
};

// The generator uses the name of the entry as the test suffix, where gtest would otherwise print
// only an index.
INSTANTIATE_TEST_SUITE_P(Values, MockConversion, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts that are no mock machine at all: the reader must neither crash nor
// fill anything, and must say where the text broke.
struct UnreadableCase {
    const char* name;
    // A std::string, since some of the texts are built at run time and are very long.
    std::string text;
    MockMachineFailure failure;
};

class MockUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(MockUnreadable, GivesDefaultsAndReportsTheFileInvalid)
{
    MockMachineStatus status;
    const CompatReport r = LoadMockMachine(GetParam().text, &status);
    EXPECT_FALSE(status.Valid);
    EXPECT_EQ(status.Failure, GetParam().failure);
    // A root that is not an object comes from text that parsed well, so it is the one failure in
    // this table with ParseFailed false. In all the others the text itself could not be parsed.
    EXPECT_EQ(status.ParseFailed, GetParam().failure != MockMachineFailure::RootNotObject);
    EXPECT_FALSE(status.Error.empty());
    // None of the text may leak into the report: the truncated case has a good RamMb before the
    // break, and it must still read as 0.
    EXPECT_TRUE(r.CpuList.empty());
    EXPECT_TRUE(r.VideoCardList.empty());
    EXPECT_TRUE(r.UsbControllerList.empty());
    EXPECT_EQ(r.RamMb, 0);
    EXPECT_EQ(r.Os.Name, L"");
    EXPECT_EQ(static_cast<int>(r.Os.Version), 0);
}

// DeepArrays and DeepObjects are never closed, so getting TooDeep and not NotJson shows that
// parsing stops at the depth limit before it reaches the end of the text. JustOverTheDepthLimit
// closes every bracket, so depth is the only thing wrong with it. Its length follows
// MockMachineMaxDepth and needs no edit when the limit changes.
const UnreadableCase kUnreadable[] = {
    {"Empty", "", MockMachineFailure::Empty},
    {"NotJson", "CpuList = none", MockMachineFailure::NotJson},
    {"Truncated", "{\"RamMb\": 16384, \"CpuList\": [", MockMachineFailure::NotJson},
    {"CommentsAreNotJson", "{\"RamMb\": 1 // sixteen gigs\n}", MockMachineFailure::NotJson},
    {"TrailingComma", "{\"RamMb\": 1,}", MockMachineFailure::NotJson},
    {"TextAfterDocument", "{\"RamMb\": 1} {}", MockMachineFailure::NotJson},
    {"DeepArrays", std::string(200000, '['), MockMachineFailure::TooDeep},
    {"DeepObjects",
     [] {
         // Objects are nested through a member value, so the limit has to count them as it counts
         // arrays.
         std::string s;
         for (int i = 0; i < 50000; ++i)
             s += "{\"a\":";
         return s;
     }(),
     MockMachineFailure::TooDeep},
    {"JustOverTheDepthLimit", std::string(MockMachineMaxDepth + 1, '[') + std::string(MockMachineMaxDepth + 1, ']'),
     MockMachineFailure::TooDeep},
    {"RootIsArray", "[{\"RamMb\": 16384}]", MockMachineFailure::RootNotObject},
    {"RootIsString", "\"RamMb\"", MockMachineFailure::RootNotObject},
    {"RootIsNull", "null", MockMachineFailure::RootNotObject},
};

INSTANTIATE_TEST_SUITE_P(Texts, MockUnreadable, ::testing::ValuesIn(kUnreadable),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MockMachine, ParseErrorCarriesItsOffset)
{
    MockMachineStatus status;
    LoadMockMachine("{\"RamMb\": 16384,\n \"Os\": tru }", &status);
    EXPECT_TRUE(status.ParseFailed);
    // Counting from 0 with the line break as one character, "tru" fills 24 to 26, and the space at
    // 27 stands where the "e" should be.
    EXPECT_EQ(status.Offset, 27u);  // where the bad literal was found to end
    EXPECT_EQ(status.Error, "Invalid value.");

    // The same status object is used again, so the error and offset of the first load must be
    // replaced.
    LoadMockMachine(std::string(100, '['), &status);
    EXPECT_TRUE(status.ParseFailed);
    EXPECT_EQ(status.Error, "Document nested too deeply.");
    // Offsets start at 0, so the brackets at 0 to MockMachineMaxDepth - 1 are accepted and the
    // next one sits at MockMachineMaxDepth. The text of 100 brackets must stay longer than the
    // limit.
    EXPECT_EQ(status.Offset, MockMachineMaxDepth);  // the first bracket too many
}

// A member of the wrong JSON type reads as if it were missing; the rest of
// the file still reads, and the file is reported invalid naming the member.
struct WrongTypeCase {
    const char* name;
    const char* json;
    // The path of the member with its colon, such as "CpuList[0].Name:". What follows the colon is
    // left open, so the wording can change without touching the table.
    const char* errorStartsWith;
    std::function<void(const CompatReport&)> check;
};

class MockWrongType : public ::testing::TestWithParam<WrongTypeCase> {};

TEST_P(MockWrongType, ReadsAsMissingAndNamesTheMember)
{
    MockMachineStatus status;
    const CompatReport r = LoadMockMachine(GetParam().json, &status);
    EXPECT_FALSE(status.Valid);
    EXPECT_FALSE(status.ParseFailed);
    EXPECT_EQ(status.Failure, MockMachineFailure::BadMember);
    // rfind with position 0 can match only at the start, so this is a starts-with test; any other
    // result is npos.
    EXPECT_EQ(status.Error.rfind(GetParam().errorStartsWith, 0), 0u) << status.Error;
    GetParam().check(r);
}

// In the entries with two bad members the status names just one, while both read as missing. A
// null counts as a wrong type here and not as an absent member, as the Model of the last entry
// shows.
const WrongTypeCase kWrongTypes[] = {
    {"RamAsText", "{\"RamMb\":\"16384\",\"Os\":{\"Version\":8}}", "RamMb:",
     [](const CompatReport& r) {
         // Digits in quotes are not converted to a number. The Version after it still reads, so
         // one bad member does not stop the load.
         EXPECT_EQ(r.RamMb, 0);
         EXPECT_EQ(r.Os.Version, WindowsVersion::WIN_10);
     }},
    {"RamFractional", "{\"RamMb\":8191.5}", "RamMb:", [](const CompatReport& r) { EXPECT_EQ(r.RamMb, 0); }},
    {"BooleanAsNumber", "{\"Os\":{\"Is64bit\":1,\"IsServer\":\"true\"}}", "Os.Is64bit:",
     [](const CompatReport& r) {
         // Neither 1 nor the text "true" counts as true. Both members are wrong, and the error
         // names Is64bit.
         EXPECT_FALSE(r.Os.Is64bit);
         EXPECT_FALSE(r.Os.IsServer);
     }},
    {"ListAsObject", "{\"CpuList\":{\"Name\":\"x\"},\"RamMb\":8192}", "CpuList:",
     [](const CompatReport& r) {
         // An object is not taken as a list of one, so its Name is lost, but RamMb beside it is
         // kept.
         EXPECT_TRUE(r.CpuList.empty());
         EXPECT_EQ(r.RamMb, 8192);
     }},
    {"ElementNotObjectIsSkipped", "{\"VideoCardList\":[7,{\"Name\":\"kept\"}]}", "VideoCardList[0]:",
     [](const CompatReport& r) {
         // The 7 leaves no gap: "kept" moves to index 0 of the report. The index in the error
         // counts the elements of the text, so the two can differ.
         ASSERT_EQ(r.VideoCardList.size(), 1u);
         EXPECT_EQ(r.VideoCardList[0].Name, L"kept");
     }},
    {"NameAsNumber", "{\"CpuList\":[{\"Name\":5,\"NumberOfCores\":4}]}", "CpuList[0].Name:",
     [](const CompatReport& r) {
         EXPECT_EQ(r.CpuList.at(0).Name, L"");
         // Only the bad Name is dropped; the CPU stays in the list with its other members.
         EXPECT_EQ(r.CpuList.at(0).NumberOfCores, 4);
     }},
    {"UsbVersionAsNumber", "{\"UsbControllerList\":[{\"DriverVersion\":6.3}]}", "UsbControllerList[0].DriverVersion:",
     [](const CompatReport& r) {
         // The number 6.3 is not split into 6 and 3; a version has to be text.
         EXPECT_EQ(r.UsbControllerList.at(0).DriverVersion, (VersionQuad{0, 0, 0, 0}));
     }},
    {"OsAsArray", "{\"Os\":[]}", "Os:", [](const CompatReport& r) { EXPECT_EQ(static_cast<int>(r.Os.Version), 0); }},
    {"FirstProblemReported", "{\"CpuList\":[{\"Model\":null}],\"RamMb\":false}",
     "CpuList[0].Model:", [](const CompatReport& r) { EXPECT_EQ(r.CpuList.at(0).Model, 0); }},
};

INSTANTIATE_TEST_SUITE_P(Members, MockWrongType, ::testing::ValuesIn(kWrongTypes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MockMachine, NullStatusIsAllowed)
{
    const CompatReport r = LoadMockMachine("{\"RamMb\": 12288}");
    EXPECT_EQ(r.RamMb, 12288);
    // The broken text has to be survived without a status to write the error to, and the caller
    // then sees only the defaults.
    const CompatReport bad = LoadMockMachine("{");
    EXPECT_EQ(bad.RamMb, 0);
}

// What a results file records beside the machine: kept as written, for the
// readers of many files, with each hybrid answer on the adapter it belongs to.
TEST(MockMachine, KeepsWhatAResultsFileRecords)
{
    // Repeats keys on purpose, with a value of the wrong type before a usable one, to show which
    // of them is recorded. The 5 among the adapters checks that the answers stay in step with the
    // cards.
    const std::string results = R"({"Version": "1.0", "OverallResult": 2, "OverallResult_str": "FAIL",
        "CpuResult": 0, "CpuResult_str": 7, "CpuResult": 1, "RamResult": 18446744073709551615,
        "VideoCardList": [{"Name": "a", "HybridGraphicsStatus": "NoOutput"}, 5,
                          {"Name": "b"},
                          {"Name": "c", "HybridGraphicsStatus": "Sideways", "HybridGraphicsStatus": "Success"},
                          {"Name": "d", "HybridGraphicsStatus": 4, "HybridGraphicsStatus": "Success"}],
        "MatchedVideoCard": {"Name": "a", "DriverVersion": "31.0", "VendorId": 4318, "IsDriverCompatible": false},
        "Os": {"Name": "Windows 10"}, "RamMb": "lots", "RamMb": 16384,
        "DeviceId": 7, "DeviceId": "dev-1"})";
    MockMachineStatus status;
    RecordedResults recorded;
    const CompatReport r = LoadMockMachine(results, &status, &recorded);
    ASSERT_EQ(r.VideoCardList.size(), 4u);  // the 5 is no adapter
    // One entry for each adapter in the report, in the same order, so the skipped 5 has none. The
    // first string decides: "Sideways" for "c" is no known answer and gives nullopt, although
    // "Success" follows. For "d" the 4 is no string and is passed over, so "Success" counts.
    EXPECT_EQ(recorded.HybridAnswers,
              (std::vector<std::optional<HybridGraphicsStatus>>{HybridGraphicsStatus::NoOutput, std::nullopt,
                                                                std::nullopt, HybridGraphicsStatus::Success}));
    // The number 7 is passed over and the first string is taken.
    EXPECT_EQ(recorded.DeviceId, std::optional<std::string>("dev-1"));
    EXPECT_EQ(recorded.Verdicts[0], std::optional<int64_t>(2));
    EXPECT_EQ(recorded.Verdicts[4], std::optional<int64_t>(0));  // CpuResult: the first integer
    // RamResult is 2^64 - 1 in the text and is held at the largest int64_t, unlike the integers of
    // the report, which keep their low 32 bits.
    EXPECT_EQ(recorded.Verdicts[2], std::optional<int64_t>(INT64_MAX));
    // An empty optional means that nothing was recorded, which stays apart from a recorded 0 such
    // as the CpuResult above.
    EXPECT_FALSE(recorded.Verdicts[1]);
    EXPECT_EQ(recorded.RamMb, std::optional<int64_t>(16384));
    EXPECT_EQ(recorded.OsName, std::optional<std::string>("Windows 10"));
    EXPECT_EQ(recorded.AdapterName, std::optional<std::string>("a"));
    EXPECT_EQ(recorded.AdapterDriver, std::optional<std::string>("31.0"));
    EXPECT_EQ(recorded.AdapterVendorId, std::optional<int64_t>(4318));
    // Compared with an optional holding false, since a plain EXPECT_FALSE would also pass when
    // nothing was recorded.
    EXPECT_EQ(recorded.AdapterDriverAccepted, std::optional<bool>(false));
    EXPECT_FALSE(recorded.CpuName);
    EXPECT_TRUE(recorded.HasVerdicts());

    // A mock machine records none of it.
    LoadMockMachine(R"({"RamMb": 8192, "VideoCardList": [{"Name": "a"}]})", &status, &recorded);
    EXPECT_TRUE(status.Valid);
    // The same recorded object is passed in again, so this also shows that a load clears what the
    // one before left in it.
    EXPECT_FALSE(recorded.HasVerdicts());
    // An adapter without an answer still gets its entry, so the list can be indexed like
    // VideoCardList.
    EXPECT_EQ(recorded.HybridAnswers, (std::vector<std::optional<HybridGraphicsStatus>>{std::nullopt}));
}

TEST(MockMachine, TextThatIsNotUtf8ParsesOnlyWhenNotAskedToCheck)
{
    const std::string text = "{\"Os\": {\"Name\": \"Windows \xFF\"}}";
    MockMachineStatus status;
    // Without the check the bad byte does not make the file invalid.
    LoadMockMachine(text, &status);
    EXPECT_TRUE(status.Valid);
    // The last argument turns the check on, and the same bytes then count as a parse failure. The
    // nullptr shows that recorded results can be left out.
    LoadMockMachine(text, &status, nullptr, true);
    EXPECT_EQ(status.Failure, MockMachineFailure::NotJson);
    EXPECT_TRUE(status.ParseFailed);
}

}  // namespace
