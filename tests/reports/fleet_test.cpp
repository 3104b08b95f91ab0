// Many machines at once: reading results, saved pages and mock machines,
// hostile files, the summary, the page and the CSV.

#include "tests/compat/CheckerTestSupport.h"

#include "reports/Fleet.h"
#include "compat/ReportJson.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace HVX {
namespace Reports {
namespace {

using namespace Compat;
using namespace Compat::Testing;

std::string ReadText(const std::string& path)
{
    std::string content, error;
    EXPECT_EQ(ReadWholeFile(PathFromUtf8(path), 1u << 20, content, error), FileReadStatus::Ok) << path << ": " << error;
    return content;
}

std::string ExampleResults(const std::string& name, const std::optional<std::string>& deviceId = std::nullopt)
{
    const CompatReport mock = LoadMockMachine(ReadText(SourceDir() + "/examples/" + name));
    return WriteReportJson(RunMock(mock), deviceId, 0);
}

std::string SavedPage(const std::string& json)
{
    // The saved page's layout: the JSON between marker lines in a comment, CR LF line ends.
    return "<html>\r\n<body>x</body>\r\n<!--\r\n// BEGIN_JSON_SERIALIZED_RESULTS\r\n" + json +
           "\r\n// END_JSON_SERIALIZED_RESULTS\r\n-->\r\n</html>\r\n";
}

TEST(FleetTest, HostileFilesAreSkippedWithTheirReason)
{
    const std::string results = ExampleResults("recommended-desktop.json");
    std::string withVerdict7 = results;
    withVerdict7.replace(withVerdict7.find("\"OverallResult\": 0"), 18, "\"OverallResult\": 7");
    std::string stringVerdict = results;
    stringVerdict.replace(stringVerdict.find("\"CpuResult\": 0"), 14, "\"CpuResult\": \"0\"");
    struct Case {
        std::string content;
        bool page;
        const char* reason;
    } cases[] = {
        {results.substr(0, results.size() / 2), false, "truncated"},
        {std::string(100000, '['), false, "nested too deeply"},
        {"{\"a\": 1}\0garbage", false, "binary file (a NUL byte at offset 8)"},
        {std::string("{\"Name\": \"\xC3\x28\"}"), false, "Invalid encoding"},
        {"", false, "empty file"},
        {"[1, 2]", false, "the root of the document is not an object"},
        {withVerdict7, false, "\"OverallResult\" is 7, not a verdict"},
        {stringVerdict, false, "results without a readable \"CpuResult\""},
        {"<html>no markers</html>", true, "no results between the page's JSON markers"},
        {SavedPage("{\"RamMb\": 1}"), true, "the page's JSON carries no verdicts"},
        // A mock machine that rigscout --mock refuses, for the same reason.
        {"{\"RamMb\": \"lots\"}", false, "invalid mock machine file: RamMb: expected an integer"},
    };
    cases[2].content = std::string("{\"a\": 1}\0garbage", 16);
    for (const Case& c : cases) {
        FleetMachine m;
        std::string reason;
        EXPECT_FALSE(ReadFleetMachine(c.content, c.page, EmbeddedDatabase(), m, reason)) << c.reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << "got: " << reason;
    }
}

TEST(FleetTest, ReadsRecordedVerdictsAndJudgesMocks)
{
    // Results keep their recorded verdicts, whatever the database in use says;
    // a mock is judged with the database in use (here one that lists nothing).
    CompatibilityDatabase empty;
    ASSERT_TRUE(LoadCompatibilityDatabaseFromMemory("{}", empty));

    FleetMachine results;
    std::string reason;
    ASSERT_TRUE(ReadFleetMachine(ExampleResults("recommended-desktop.json"), false, empty, results, reason)) << reason;
    EXPECT_EQ(results.Source, FleetSource::Results);
    EXPECT_EQ(results.Overall, CompatResult::PASS);
    EXPECT_EQ(results.Cpu, "Intel(R) Core(TM) i7-4790K CPU @ 4.00GHz");
    EXPECT_EQ(results.Adapter, "Radeon (TM) RX 480 Graphics");
    EXPECT_EQ(results.RamMb, 16322);
    EXPECT_FALSE(results.HasDeviceId);

    FleetMachine mock;
    ASSERT_TRUE(
        ReadFleetMachine(ReadText(SourceDir() + "/examples/recommended-desktop.json"), false, empty, mock, reason))
        << reason;
    EXPECT_EQ(mock.Source, FleetSource::Mock);
    EXPECT_EQ(mock.Results[kFleetGraphics], CompatResult::FAIL);
    EXPECT_EQ(mock.Results[kFleetCpu], CompatResult::UNKNOWN);

    FleetMachine page;
    const std::string json = ExampleResults("outdated-driver-desktop.json", std::string("abc123"));
    ASSERT_TRUE(ReadFleetMachine(SavedPage(json), true, EmbeddedDatabase(), page, reason)) << reason;
    EXPECT_EQ(page.Source, FleetSource::SavedPage);
    EXPECT_EQ(page.Id, "abc123");
    EXPECT_EQ(page.Overall, CompatResult::UNKNOWN);
    EXPECT_EQ(page.Driver, "15.201.1151.1008");
    EXPECT_FALSE(page.DriverAccepted);

    // A machine name carrying the end marker does not cut the page's JSON short.
    CompatReport marked = GoodMachine();
    marked.CpuList[0].Name = L"i7-4790K // END_JSON_SERIALIZED_RESULTS -->";
    FleetMachine markedPage;
    ASSERT_TRUE(ReadFleetMachine(SavedPage(WriteReportJson(RunMock(marked), std::string("id"), 0)), true,
                                 EmbeddedDatabase(), markedPage, reason))
        << reason;
    EXPECT_EQ(markedPage.Cpu, "i7-4790K // END_JSON_SERIALIZED_RESULTS -->");

    // Arrays under the keys do not confuse the reader: only the matched objects' names count.
    FleetMachine twoCpus;
    ASSERT_TRUE(ReadFleetMachine(ExampleResults("server.json"), false, EmbeddedDatabase(), twoCpus, reason));
    EXPECT_EQ(twoCpus.Cpu, "Intel(R) Xeon(R) CPU E5-2680 v2 @ 2.80GHz");
    EXPECT_EQ(twoCpus.Os, "Windows Server 2016 Standard 64-bit");
}

TEST(FleetTest, FoldersDuplicatesAndLimits)
{
    const HVX::Testing::ScratchFolder dir("fleet");
    ASSERT_TRUE(dir.IsValid());
    const std::string pass = ExampleResults("recommended-desktop.json", std::string("same-id"));
    dir.Write("b/one.json", pass);
    dir.Write("a/copy.HTML", SavedPage(pass));
    dir.Write("a/notes.txt", "not read");
    dir.Write("c/big.json", std::string(30000, ' ') + "{}");
    dir.Write("c/fail.json", ExampleResults("old-machine.json"));
    FleetSettings settings;
    settings.MaxFileBytes = 20000;
    const FleetReport fleet = ReadFleet({dir.Path(), dir.Path() / "missing.json"}, EmbeddedDatabase(), settings);

    ASSERT_EQ(fleet.Machines.size(), 3u);
    // Sorted paths: a/ before b/ before c/.
    EXPECT_EQ(fleet.Machines[0].Source, FleetSource::SavedPage);
    EXPECT_EQ(fleet.Machines[1].Source, FleetSource::Results);
    EXPECT_TRUE(fleet.Machines[0].DuplicateId);
    EXPECT_TRUE(fleet.Machines[1].DuplicateId);
    EXPECT_FALSE(fleet.Machines[2].DuplicateId);
    EXPECT_EQ(fleet.Machines[2].Id, "fail.json");

    ASSERT_EQ(fleet.Skipped.size(), 2u);
    EXPECT_NE(fleet.Skipped[0].Reason.find("no such file"), std::string::npos);
    EXPECT_NE(fleet.Skipped[1].File.find("big.json"), std::string::npos);
    EXPECT_NE(fleet.Skipped[1].Reason.find("larger than 20000 bytes"), std::string::npos);

    const FleetSummary s = SummarizeFleet(fleet);
    EXPECT_EQ(s.Overall[static_cast<int>(CompatResult::PASS)], 2u);
    EXPECT_EQ(s.Overall[static_cast<int>(CompatResult::FAIL)], 1u);
    ASSERT_EQ(s.DuplicateIds.size(), 1u);
    EXPECT_EQ(s.DuplicateIds[0].Name, "same-id");
    EXPECT_EQ(s.DuplicateIds[0].Machines, 2u);
    ASSERT_EQ(s.Processors.size(), 1u);
    EXPECT_EQ(s.Processors[0].Name, "Intel(R) Core(TM)2 Duo CPU     E8400  @ 3.00GHz");
}

FleetReport HostileFleet()
{
    FleetReport fleet;
    FleetMachine m;
    m.Id = "<script>alert(1)</script>";
    m.File = "dir/\"quoted\", name.json";
    m.Cpu = "=HYPERLINK(\"http://x\")";
    m.Adapter = "+1 adapter; with \"quotes\"\nand a line";
    m.Os = "@SUM(A1)";
    m.Driver = "-1.2.3.4";
    m.RamMb = -1;
    m.Overall = CompatResult::FAIL;
    m.Results = {CompatResult::PASS, CompatResult::PASS, CompatResult::PASS, CompatResult::PASS, CompatResult::FAIL};
    fleet.Machines.push_back(m);
    fleet.Skipped.push_back({"<b>bad</b>.json", "truncated: <oops>"});
    return fleet;
}

TEST(FleetTest, PageEscapesMachineTexts)
{
    const std::string page = WriteFleetHtml(HostileFleet());
    for (const char* raw : {"<script>alert", "<b>bad</b>", "<oops>"})
        EXPECT_EQ(page.find(raw), std::string::npos) << raw;
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("truncated: &lt;oops&gt;"), std::string::npos);
    // Nothing is loaded from elsewhere, and the page's only script is its own.
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("<script>"), page.rfind("<script>"));
    EXPECT_NE(page.find("<svg id=\"chart\""), std::string::npos);
    EXPECT_NE(page.find("Graphics holds back the most machines"), std::string::npos);
}

TEST(FleetTest, CsvQuotesAndDefuses)
{
    const FleetReport fleet = HostileFleet();
    const std::string csv = WriteFleetCsv(fleet);
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF"
                        "Machine,Duplicate device id,Processor,",
                        0),
              0u);
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(
        row, "<script>alert(1)</script>,no,\"'=HYPERLINK(\"\"http://x\"\")\",\"'+1 adapter; with \"\"quotes\"\"\nand a "
             "line\",'-1.2.3.4,,'@SUM(A1),PASS,PASS,PASS,PASS,FAIL,FAIL,\"dir/\"\"quoted\"\", name.json\"\r\n");

    // With ';' the comma no longer needs quotes but the semicolon does.
    const std::string semi = WriteFleetCsv(fleet, ';');
    EXPECT_NE(semi.find(";\"dir/\"\"quoted\"\", name.json\"\r\n"), std::string::npos) << semi;
    EXPECT_NE(semi.find("(1)</script>;no;"), std::string::npos) << semi;
    EXPECT_NE(semi.find("\"'+1 adapter; with"), std::string::npos);
}

}  // namespace
}  // namespace Reports
}  // namespace HVX
