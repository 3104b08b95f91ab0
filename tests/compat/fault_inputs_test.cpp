// Hostile inputs end to end: whatever a mock file or a database holds, an
// evaluation still runs and its results JSON is a valid UTF-8 document that
// reads back as a mock file.

#include "CheckerTestSupport.h"
#include "compat/CompatChecker.h"
#include "compat/CompatibilityDatabase.h"
#include "compat/ReportJson.h"
#include "machine/MockMachine.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

using namespace HVX::Compat;
using namespace HVX::Compat::Testing;

namespace {

constexpr std::size_t kFiftyMb = 50u * 1024u * 1024u;

// The seed fixes the sequence, and the standard defines the output of mt19937 exactly, so a
// failing case can be repeated with the same bytes on any platform.
std::string RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(gen() & 0xFF);
    return bytes;
}

// Nested('[', ']', 3) gives "[[[]]]". The brackets balance, so a rejection comes from the depth
// and not from a document that was cut short.
std::string Nested(char open, char close, std::size_t depth)
{
    return std::string(depth, open) + std::string(depth, close);
}

// The written JSON must be strict UTF-8 JSON, whatever bytes came in.
void ExpectStrictJson(const std::string& json)
{
    // Without the encoding flag RapidJSON copies string bytes unchecked, and invalid UTF-8 in the
    // output would go unnoticed.
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
    ASSERT_FALSE(doc.HasParseError()) << rapidjson::GetParseError_En(doc.GetParseError()) << " at "
                                      << doc.GetErrorOffset();
    ASSERT_TRUE(doc.IsObject());
}

// The text is a std::string and not a char pointer because some cases contain NUL bytes.
struct MockFault {
    const char* name;
    std::string text;
    bool valid;  // whether the reader accepts the file
};

std::vector<MockFault> MockFaults()
{
    // The NUL case passes its length, 16, explicitly; without it the string would end at the NUL
    // and lose the closing brace. Bad bytes inside a name leave a file valid, whereas a number out
    // of range rejects the whole file.
    std::vector<MockFault> cases = {
        {"Empty", "", false},
        {"OnlyBlanks", std::string(4096, ' '), false},
        {"RandomBinary", RandomBytes(64 * 1024, 7), false},
        {"BinaryAfterOpeningBrace", "{" + RandomBytes(4096, 11), false},
        {"NulInsideDocument", std::string("{\"RamMb\": 8192\0}", 16), false},
        {"ClosedNesting100000DeepInAMember", "{\"CpuList\": " + Nested('[', ']', 100000) + "}", false},
        {"ObjectsNested100000Deep",
         [] {
             // Each pass opens one more object under the same key, and the closing braces match,
             // giving 100,000 balanced levels around the value 1.
             std::string s;
             for (int i = 0; i < 100000; ++i)
                 s += "{\"CpuList\":";
             return s + "1" + std::string(100000, '}');
         }(),
         false},
        {"InvalidUtf8InNames",
         "{\"CpuList\": [{\"Name\": \"Intel\xff\xfe Core \xc3\", \"Manufacturer\": \"Genuine\x80Intel\"}],"
         " \"Os\": {\"Name\": \"Windows \xed\xa0\x80 10\", \"Version\": 8},"
         " \"VideoCardList\": [{\"Name\": \"\xf8\x88\x80\x80\x80\", \"DriverVersion\": \"\xc0\xaf\"}],"
         " \"UsbControllerList\": [{\"Name\": \"\xe2\x82\", \"DriverProvider\": \"Micro\xf4\x90\x80\x80soft\"}]}",
         true},
        {"EscapedLoneSurrogateAndNul", "{\"Os\": {\"Name\": \"a\\u0000b\\udc00c\"}}", true},
        {"NumbersOutOfRange", "{\"RamMb\": 1e400, \"CpuList\": [{\"Level\": 99999999999999999999}]}", false},
        {"ControlCharactersInNames", "{\"CpuList\": [{\"Name\": \"a\\u0001\\u001f\\\"<\\/script>\"}]}", true},
    };
    // A plain document whose text alone is 50 MB: one processor name.
    cases.push_back({"FiftyMbName", "{\"CpuList\": [{\"Name\": \"" + std::string(kFiftyMb, 'x') + "\"}]}", true});
    // A small document followed by 50 MB of blanks.
    cases.push_back({"FiftyMbOfBlanks", "{\"RamMb\": 16384}" + std::string(kFiftyMb, '\n'), true});
    // Many adapters: every rule scans each against its lists.
    {
        // JSON has no hexadecimal numbers, so the identifiers are in decimal: 4318 is 0x10DE and
        // 7200 is 0x1C20.
        std::string many = "{\"VideoCardList\": [";
        for (int i = 0; i < 20000; ++i) {
            // The comma goes before every element but the first, because a trailing comma would
            // make the document invalid.
            if (i)
                many += ",";
            many += "{\"Name\": \"NVIDIA GeForce GTX 1060\", \"VendorId\": 4318, \"ProductId\": 7200,"
                    " \"DriverVersion\": \"22.21.13.8476\"}";
        }
        cases.push_back({"TwentyThousandAdapters", many + "]}", true});
    }
    return cases;
}

class MockFaultTest : public ::testing::TestWithParam<MockFault> {};

// Each text takes the full path: read as a mock file, evaluated, written as JSON, then read again
// as a mock file. A rejected text is not the end of the test, because the machine returned for it
// must still evaluate and produce valid output.
TEST_P(MockFaultTest, EvaluatesAndWritesReadableJson)
{
    const MockFault& fault = GetParam();
    MockMachineStatus status;
    const CompatReport machine = LoadMockMachine(fault.text, &status);
    EXPECT_EQ(status.Valid, fault.valid) << status.Error;
    if (!status.Valid) {
        EXPECT_FALSE(status.Error.empty());
    }

    CompatChecker checker(std::make_shared<FakeProbe>());
    const CompatReport report = checker.Evaluate(EmbeddedDatabase(), &machine);
    // A fixed time keeps the written document independent of when the test runs.
    const std::string json = WriteReportJson(report, std::nullopt, 1700000000);
    ExpectStrictJson(json);

    // Read back, the JSON describes what the report holds (categories the checker
    // does not judge leave their lists out of the report).
    MockMachineStatus back;
    // The second reading is compared with the report and not with the first machine, since the
    // report may hold fewer items than the input did.
    const CompatReport again = LoadMockMachine(json, &back);
    EXPECT_TRUE(back.Valid) << back.Error;
    EXPECT_EQ(again.CpuList.size(), report.CpuList.size());
    EXPECT_EQ(again.VideoCardList.size(), report.VideoCardList.size());
    EXPECT_EQ(again.UsbControllerList.size(), report.UsbControllerList.size());
    EXPECT_EQ(again.Os.Name, report.Os.Name);
}

// MockFaults() runs while gtest registers the tests, before any of them starts, so the large texts
// are built even if a filter leaves these cases out. The case name becomes part of the test name,
// so it must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, MockFaultTest, ::testing::ValuesIn(MockFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers three kinds of bad byte: 0xFF, which can never occur in UTF-8, a lead byte 0xC3 with
// nothing after it, and a continuation byte 0x80 with no lead. Only the bad bytes go; the text
// around them is kept.
TEST(MockFault, InvalidUtf8BytesAreDroppedFromNames)
{
    const CompatReport machine =
        LoadMockMachine("{\"CpuList\": [{\"Name\": \"Intel\xff Core\xc3\", \"Manufacturer\": \"Genuine\x80Intel\"}]}");
    ASSERT_EQ(machine.CpuList.size(), 1u);
    EXPECT_EQ(machine.CpuList[0].Name, L"Intel Core");
    // Dropping the stray byte restores the exact vendor text the rules look for.
    EXPECT_EQ(machine.CpuList[0].Manufacturer, L"GenuineIntel");
}

// Opened in binary mode so that line endings reach the cases exactly as they are stored.
std::string EmbeddedDatabaseText()
{
    std::ifstream in(SourceDir() + "/ui/resources/Compatibility.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct DatabaseFault {
    const char* name;
    std::string bytes;
    bool loads;
};

std::vector<DatabaseFault> DatabaseFaults()
{
    // Two cases build on the real text. Cutting it in half leaves the outermost object unclosed,
    // so it must be rejected, while putting a huge comment before it must change nothing, which
    // requires the loader to accept comments.
    const std::string embedded = EmbeddedDatabaseText();
    std::vector<DatabaseFault> cases = {
        {"RandomBinary", RandomBytes(64 * 1024, 3), false},
        {"NulInsideDocument", std::string("{\"CpuWhiteList\": []\0}", 21), false},
        {"HtmlErrorPage", "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>", false},
        {"TruncatedDownload", embedded.substr(0, embedded.size() / 2), false},
        {"ClosedNesting100000Deep", "{\"Extra\": " + Nested('[', ']', 100000) + "}", false},
        {"InvalidUtf8InNameSubStr",
         "{\"CpuWhiteList\": [{\"NameSubStr\": \"Ryzen\xff\xfe 7\"}], \"CpuBlackList\": [{\"NameSubStr\": \"\xc3\"}]}",
         true},
    };
    // The real database behind a comment that makes the document 50 MB.
    cases.push_back({"FiftyMbComment", "/*" + std::string(kFiftyMb, '*') + "*/\n" + embedded, true});
    return cases;
}

class DatabaseFaultTest : public ::testing::TestWithParam<DatabaseFault> {};

// The same bytes go through two routes: directly into the loader, and through EvaluateBytes. Both
// must agree on whether the document is usable.
TEST_P(DatabaseFaultTest, LoadsOrRejectsWholeAndEvaluates)
{
    const DatabaseFault& fault = GetParam();
    CompatibilityDatabase database;
    std::string error;
    EXPECT_EQ(LoadCompatibilityDatabaseFromMemory(fault.bytes, database, &error), fault.loads) << error;
    if (!fault.loads) {
        // A rejected document must leave a message and no entries, so that nobody judges a machine
        // against part of a database.
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(database.CpuWhiteList.empty());
        EXPECT_TRUE(database.VideoCardWhiteList.empty());
        EXPECT_TRUE(database.UsbWhiteList.empty());
    }

    const CompatReport machine = LoadMockMachine(
        "{\"CpuList\": [{\"Name\": \"AMD Ryzen 7 1700\", \"Manufacturer\": \"AuthenticAMD\"}], \"RamMb\": 16384}");
    CompatChecker checker(std::make_shared<FakeProbe>());
    const CompatReport report = checker.EvaluateBytes(fault.bytes, &machine);
    if (fault.loads) {
        // A database that loads must add no internal error of its own; the sparse machine above,
        // with one processor and a memory size, must not cause one either.
        EXPECT_TRUE(report.InternalErrors.empty());
    } else {
        // The report has to be written even after a failed load, so the check of the JSON below
        // runs for both outcomes.
        ASSERT_FALSE(report.InternalErrors.empty());
    }
    ExpectStrictJson(WriteReportJson(report, std::nullopt, 1700000000));
}

INSTANTIATE_TEST_SUITE_P(Documents, DatabaseFaultTest, ::testing::ValuesIn(DatabaseFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
