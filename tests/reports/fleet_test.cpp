// Many machines at once: reading results, saved pages and mock machines,
// hostile files, repeated runs of one machine, the summary, the page and the CSV.

#include "tests/compat/CheckerTestSupport.h"

#include "reports/Fleet.h"
#include "compat/ReportJson.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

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

// A results file as a run into the shared folder writes it: the computer's name
// beside the device id, and the run's time, or no "Timestamp" at all.
std::string RunResults(const std::string& example, const std::optional<std::string>& deviceId,
                       const std::optional<std::string>& host, std::optional<std::int64_t> time)
{
    const CompatReport mock = LoadMockMachine(ReadText(SourceDir() + "/examples/" + example));
    std::string json = WriteReportJson(RunMock(mock), deviceId, time.value_or(0));
    if (!time) {
        const std::size_t at = json.find("\"Timestamp\": ");
        json.erase(at, json.find('\n', at) + 1 - at);
    }
    if (host)
        json.insert(json.find('{') + 1, "\n    \"Host\": \"" + *host + "\",");
    return json;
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

TEST(FleetTest, FoldersAndLimits)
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
    // The page and the file record the same time: the later path wins, whatever the order found.
    EXPECT_TRUE(fleet.Machines[0].Superseded);
    EXPECT_FALSE(fleet.Machines[1].Superseded);
    EXPECT_FALSE(fleet.Machines[2].Superseded);
    EXPECT_EQ(fleet.Machines[2].Id, "fail.json");
    EXPECT_EQ(fleet.MachineCount(), 2u);

    ASSERT_EQ(fleet.Skipped.size(), 2u);
    EXPECT_NE(fleet.Skipped[0].Reason.find("no such file"), std::string::npos);
    EXPECT_NE(fleet.Skipped[1].File.find("big.json"), std::string::npos);
    EXPECT_NE(fleet.Skipped[1].Reason.find("larger than 20000 bytes"), std::string::npos);

    const FleetSummary s = SummarizeFleet(fleet);
    EXPECT_EQ(s.Overall[static_cast<int>(CompatResult::PASS)], 1u);
    EXPECT_EQ(s.Overall[static_cast<int>(CompatResult::FAIL)], 1u);
    ASSERT_EQ(s.Processors.size(), 1u);
    EXPECT_EQ(s.Processors[0].Name, "Intel(R) Core(TM)2 Duo CPU     E8400  @ 3.00GHz");
}

// A shared folder after many runs: one machine three times (device id), one
// twice by host only (its name in another letter case, no recorded time, so the
// files' times decide), two files with neither, a mock, and a host that happens
// to be called like the device id. File names sort against the times.
TEST(FleetTest, RepeatedRunsCountOnceWithTheNewest)
{
    namespace fs = std::filesystem;
    const HVX::Testing::ScratchFolder dir("fleet-runs");
    ASSERT_TRUE(dir.IsValid());
    const std::string id = "9c1e-77aa";
    dir.Write("DESK-1-a.json", RunResults("old-machine.json", id, std::string("DESK-1"), 1797559859 - 2 * 86400));
    dir.Write("DESK-1-b.json", RunResults("recommended-desktop.json", id, std::string("DESK-1"), 1797559859));
    // Renamed since, still the same device: the device id decides, not the host.
    dir.Write("old-name.html",
              SavedPage(RunResults("minimum-desktop.json", id, std::string("OLDNAME"), 1797559859 - 86400)));
    const fs::path laterRun =
        dir.Write("LAB-7-a.json", RunResults("minimum-desktop.json", std::nullopt, std::string("lab-7"), std::nullopt));
    const fs::path earlierRun =
        dir.Write("LAB-7-b.json", RunResults("old-machine.json", std::nullopt, std::string("LAB-7"), std::nullopt));
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(earlierRun, now - std::chrono::hours(2));
    fs::last_write_time(laterRun, now - std::chrono::hours(1));
    dir.Write("anon-1.json", RunResults("recommended-desktop.json", std::nullopt, std::nullopt, 5));
    dir.Write("anon-2.json", RunResults("recommended-desktop.json", std::nullopt, std::nullopt, 5));
    dir.Write("mock.json", ReadText(SourceDir() + "/examples/recommended-desktop.json"));
    dir.Write("named-like-id.json", RunResults("old-machine.json", std::nullopt, id, 1));

    FleetSettings settings;
    settings.MadeAt = 1797559859;
    const FleetReport fleet = ReadFleet({dir.Path()}, EmbeddedDatabase(), settings);
    ASSERT_TRUE(fleet.Skipped.empty()) << fleet.Skipped[0].File << ": " << fleet.Skipped[0].Reason;

    const struct {
        const char* file;
        const char* id;
        bool superseded;
    } expected[] = {
        {"DESK-1-a.json", "9c1e-77aa", true},  {"DESK-1-b.json", "9c1e-77aa", false},
        {"LAB-7-a.json", "lab-7", false},      {"LAB-7-b.json", "LAB-7", true},
        {"anon-1.json", "anon-1.json", false}, {"anon-2.json", "anon-2.json", false},
        {"mock.json", "mock.json", false},     {"named-like-id.json", "9c1e-77aa", false},
        {"old-name.html", "9c1e-77aa", true},
    };
    ASSERT_EQ(fleet.Machines.size(), std::size(expected));
    for (std::size_t i = 0; i < fleet.Machines.size(); ++i) {
        const FleetMachine& m = fleet.Machines[i];
        EXPECT_EQ(PathFromUtf8(m.File).filename(), expected[i].file);
        EXPECT_EQ(m.Id, expected[i].id) << m.File;
        EXPECT_EQ(m.Superseded, expected[i].superseded) << m.File;
    }
    EXPECT_EQ(fleet.Machines[1].Time, 1797559859);
    EXPECT_TRUE(fleet.Machines[1].TimeRecorded);
    EXPECT_FALSE(fleet.Machines[2].TimeRecorded);
    EXPECT_EQ(fleet.Machines[2].Host, "lab-7");
    EXPECT_EQ(fleet.Superseded, 3u);
    EXPECT_EQ(fleet.MachineCount(), 6u);

    // Only the newest results count: DESK-1 passes now and LAB-7 is at the minimum; their FAILs are history.
    const FleetSummary s = SummarizeFleet(fleet);
    EXPECT_EQ(s.Machines, 6u);
    EXPECT_EQ(s.Overall[VerdictIndex(CompatResult::PASS)], 4u);
    EXPECT_EQ(s.Overall[VerdictIndex(CompatResult::MINSPEC)], 1u);
    EXPECT_EQ(s.Overall[VerdictIndex(CompatResult::FAIL)], 1u);

    const std::string page = WriteFleetHtml(fleet);
    EXPECT_NE(page.find("readiness of 6 machines"), std::string::npos);
    EXPECT_NE(page.find("3 older results of the same machines superseded"), std::string::npos);
    EXPECT_NE(page.find("Made 2026-12-18 02:10 UTC from " + PathToUtf8(dir.Path()) + ".</p>"), std::string::npos);
    for (const auto& m : fleet.Machines)
        EXPECT_EQ(page.find(">" + m.File + "<") != std::string::npos, !m.Superseded) << m.File;

    const std::string csv = WriteFleetCsv(fleet);
    for (const auto& m : fleet.Machines) {
        const std::size_t file = csv.find("," + m.File + "\r\n");
        ASSERT_NE(file, std::string::npos) << m.File;
        const std::size_t row = csv.rfind("\r\n", file) + 2;
        EXPECT_EQ(csv.substr(row, csv.find(',', row) + 4 - row), m.Id + (m.Superseded ? ",yes" : ",no,"));
    }
}

TEST(FleetTest, PageSaysWhenAndFromWhat)
{
    const struct {
        std::int64_t madeAt;
        std::vector<std::string> inputs;
        const char* line;
    } cases[] = {
        {0, {"results/"}, "Made 1970-01-01 00:00 UTC from results/."},
        {951868740, {"a.json", "b"}, "Made 2000-02-29 23:59 UTC from a.json, b."},
        // Past the end of a 32-bit time_t.
        {2147483648, {"x"}, "Made 2038-01-19 03:14 UTC from x."},
        {4107542400, {}, "Made 2100-03-01 00:00 UTC."},
        {1797559859, {"<b>&.json"}, "Made 2026-12-18 02:10 UTC from &lt;b&gt;&amp;.json."},
    };
    for (const auto& c : cases) {
        FleetReport fleet;
        fleet.MadeAt = c.madeAt;
        fleet.Inputs = c.inputs;
        const std::string page = WriteFleetHtml(fleet);
        EXPECT_NE(page.find(std::string("<p class=\"note\" id=\"made\">") + c.line + "</p>"), std::string::npos)
            << c.line;
        // No result was superseded, so the page says nothing about it.
        EXPECT_EQ(page.find("superseded"), std::string::npos);
    }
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
                        "Machine,Superseded,Processor,",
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
