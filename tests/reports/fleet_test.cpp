// Many machines at once: reading results, saved pages and mock machines,
// hostile files, repeated runs of one machine, the summary, the page and the CSV.

#include "tests/compat/CheckerTestSupport.h"

#include "reports/Fleet.h"
#include "reports/FleetJsonl.h"
#include "ToolVersion.h"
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
#include <sstream>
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

// A report folder's file as `rigscout --report-dir` writes it, marked as a
// `--mock` run writes it when `mock`.
std::string ReportFile(const std::string& example, const std::string& host, const std::string& deviceId,
                       std::int64_t time, bool mock)
{
    ReportOrigin origin;
    origin.Host = host;
    origin.DeviceId = deviceId;
    origin.Database = "built-in";
    origin.Mock = mock;
    const CompatReport machine = LoadMockMachine(ReadText(SourceDir() + "/examples/" + example));
    return WriteReportFileJson(RunMock(machine), origin, time);
}

// Every result read, superseded ones again from their files, in file order.
std::vector<FleetMachine> EveryResult(const FleetReport& fleet, const FleetSettings& settings = FleetSettings())
{
    std::vector<FleetMachine> rows;
    EXPECT_TRUE(ForEachFleetResult(fleet, EmbeddedDatabase(), settings, [&](const FleetMachine& m) {
        rows.push_back(m);
        return true;
    }));
    return rows;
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

    const std::vector<FleetMachine> rows = EveryResult(fleet, settings);
    ASSERT_EQ(rows.size(), 3u);
    // Sorted paths: a/ before b/ before c/.
    EXPECT_EQ(rows[0].Source, FleetSource::SavedPage);
    EXPECT_EQ(rows[1].Source, FleetSource::Results);
    // The page and the file record the same time: the later path wins, whatever the order found.
    EXPECT_TRUE(rows[0].Superseded);
    EXPECT_FALSE(rows[1].Superseded);
    EXPECT_FALSE(rows[2].Superseded);
    EXPECT_EQ(rows[2].Id, "fail.json");
    EXPECT_EQ(fleet.MachineCount(), 2u);
    EXPECT_EQ(fleet.Machines.size(), 2u);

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
    const std::vector<FleetMachine> rows = EveryResult(fleet, settings);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FleetMachine& m = rows[i];
        EXPECT_EQ(PathFromUtf8(m.File).filename(), expected[i].file);
        EXPECT_EQ(m.Id, expected[i].id) << m.File;
        EXPECT_EQ(m.Superseded, expected[i].superseded) << m.File;
    }
    EXPECT_EQ(rows[1].Time, 1797559859);
    EXPECT_TRUE(rows[1].TimeRecorded);
    EXPECT_FALSE(rows[2].TimeRecorded);
    EXPECT_EQ(rows[2].Host, "lab-7");
    EXPECT_EQ(fleet.Machines.size(), 6u);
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
    for (const auto& m : rows)
        EXPECT_EQ(page.find(">" + m.File + "<") != std::string::npos, !m.Superseded) << m.File;

    std::ostringstream streamed;
    ASSERT_TRUE(StreamFleetCsv(fleet, EmbeddedDatabase(), settings, ',', streamed));
    const std::string csv = streamed.str();
    for (const auto& m : rows) {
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
    m.Remediations[kFleetGraphics] = Remediation::Part;
    m.Remediations[kFleetUsb] = Remediation::Driver;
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
    ASSERT_EQ(
        csv.rfind("\xEF\xBB\xBF"
                  "Machine,Superseded,Processor,Graphics adapter,Graphics driver,Memory (MiB),Operating system,"
                  "Operating system verdict,Memory verdict,USB verdict,Processor verdict,Graphics verdict,Overall,"
                  "Host,Time,Mock,Remediation,File\r\n",
                  0),
        0u);
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(
        row,
        "<script>alert(1)</script>,no,\"'=HYPERLINK(\"\"http://x\"\")\",\"'+1 adapter; with \"\"quotes\"\"\nand a "
        "line\",'-1.2.3.4,,'@SUM(A1),PASS,PASS,PASS,PASS,FAIL,FAIL,,,no,Driver;Part,\"dir/\"\"quoted\"\", name.json\"\r\n");

    // With ';' the comma no longer needs quotes but the semicolon does.
    const std::string semi = WriteFleetCsv(fleet, ';');
    EXPECT_NE(semi.find(";\"dir/\"\"quoted\"\", name.json\"\r\n"), std::string::npos) << semi;
    EXPECT_NE(semi.find("(1)</script>;no;"), std::string::npos) << semi;
    EXPECT_NE(semi.find("\"'+1 adapter; with"), std::string::npos);
}

// The computer, the time and the mock mark before the file: the time in ISO 8601
// UTC whole to the second, empty when neither the result nor its file tells it.
TEST(FleetTest, CsvHostTimeAndMockColumns)
{
    const struct {
        std::int64_t time;
        bool mockRun;
        const char* cells;
    } cases[] = {
        {INT64_MIN, false, ",-LAB,,no,,f.json\r\n"},
        {0, false, ",-LAB,1970-01-01T00:00:00Z,no,,f.json\r\n"},
        {951868799, true, ",-LAB,2000-02-29T23:59:59Z,yes,,f.json\r\n"},
        {1797559859, false, ",-LAB,2026-12-18T02:10:59Z,no,,f.json\r\n"},
        // Past the end of a 32-bit time_t, and before 1970.
        {2147483648, false, ",-LAB,2038-01-19T03:14:08Z,no,,f.json\r\n"},
        {-1, false, ",-LAB,1969-12-31T23:59:59Z,no,,f.json\r\n"},
    };
    for (const auto& c : cases) {
        FleetReport fleet;
        FleetMachine m;
        m.Id = "id";
        m.Host = "-LAB";
        m.File = "f.json";
        m.Time = c.time;
        m.MockRun = c.mockRun;
        fleet.Machines.push_back(m);
        const std::string csv = WriteFleetCsv(fleet);
        const std::string cells = std::string(c.cells).replace(1, 0, "'");  // the host defused
        EXPECT_EQ(csv.substr(csv.size() - cells.size()), cells) << c.time;
    }
}

// A `--mock` run on a PC writes a mock machine's verdicts under the PC's name
// and device id. The PC's real result stays the one counted, however much
// newer the mock runs are; mock runs count apart, the newest per machine. A
// mock machine description is still a machine.
TEST(FleetTest, MockRunsAreCountedApartAndNeverReplaceTheRealResult)
{
    const HVX::Testing::ScratchFolder dir("fleet-mock-runs");
    ASSERT_TRUE(dir.IsValid());
    const std::int64_t t = 1797552000;  // 2026-12-18 00:00 UTC
    dir.Write("PC-1-20261218T000000Z.json", ReportFile("old-machine.json", "PC-1", "d1", t, false));
    dir.Write("PC-1-20261218T010000Z.json", ReportFile("recommended-desktop.json", "PC-1", "d1", t + 3600, false));
    dir.Write("PC-1-20261218T020000Z.json", ReportFile("minimum-desktop.json", "PC-1", "d1", t + 7200, true));
    dir.Write("PC-1-20261218T030000Z.json", ReportFile("server.json", "PC-1", "d1", t + 10800, true));
    dir.Write("LAB-2-20261218T000000Z.json", ReportFile("old-machine.json", "LAB-2", "d2", t, true));
    dir.Write("description.json", ReadText(SourceDir() + "/examples/minimum-desktop.json"));

    FleetSettings settings;
    settings.MadeAt = t + 20000;
    const FleetReport fleet = ReadFleet({dir.Path()}, EmbeddedDatabase(), settings);
    ASSERT_TRUE(fleet.Skipped.empty()) << fleet.Skipped[0].File << ": " << fleet.Skipped[0].Reason;

    const struct {
        const char* file;
        bool mockRun;
        bool superseded;
    } expected[] = {
        {"LAB-2-20261218T000000Z.json", true, false}, {"PC-1-20261218T000000Z.json", false, true},
        {"PC-1-20261218T010000Z.json", false, false}, {"PC-1-20261218T020000Z.json", true, true},
        {"PC-1-20261218T030000Z.json", true, false},  {"description.json", false, false},
    };
    const std::vector<FleetMachine> rows = EveryResult(fleet, settings);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FleetMachine& m = rows[i];
        EXPECT_EQ(PathFromUtf8(m.File).filename(), expected[i].file);
        EXPECT_EQ(m.MockRun, expected[i].mockRun) << m.File;
        EXPECT_EQ(m.Superseded, expected[i].superseded) << m.File;
    }
    EXPECT_EQ(rows[5].Source, FleetSource::Mock);
    EXPECT_EQ(fleet.Superseded, 2u);
    EXPECT_EQ(fleet.MockRuns, 2u);
    EXPECT_EQ(fleet.MachineCount(), 2u);

    // The PC passes, the description is at the minimum; the mock runs' FAILs count nowhere.
    const FleetSummary s = SummarizeFleet(fleet);
    EXPECT_EQ(s.Machines, 2u);
    EXPECT_EQ(s.MockRuns, 2u);
    EXPECT_EQ(s.Overall[VerdictIndex(CompatResult::PASS)], 1u);
    EXPECT_EQ(s.Overall[VerdictIndex(CompatResult::MINSPEC)], 1u);
    EXPECT_EQ(s.Overall[VerdictIndex(CompatResult::FAIL)], 0u);
    EXPECT_TRUE(s.Processors.empty());

    // The page: the count and the mock runs' own table, apart from the machines'.
    const std::string page = WriteFleetHtml(fleet);
    EXPECT_NE(page.find("readiness of 2 machines"), std::string::npos);
    EXPECT_NE(page.find("<p class=\"note\" id=\"mock-runs\">2 mock runs, counted apart:"), std::string::npos) << page;
    EXPECT_NE(page.find("not among the 2 machines"), std::string::npos);
    const std::size_t mockTable = page.find("<table id=\"mock\">");
    const std::size_t machineTable = page.find("<table id=\"machines\">");
    ASSERT_NE(mockTable, std::string::npos);
    ASSERT_NE(machineTable, std::string::npos);
    for (const auto& m : rows) {
        const std::size_t at = page.find(">" + m.File + "<");
        if (m.Superseded) {
            EXPECT_EQ(at, std::string::npos) << m.File;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << m.File;
        EXPECT_EQ(at > mockTable && at < machineTable, m.MockRun) << m.File;
    }
    EXPECT_NE(page.find("<td>PC-1</td><td class=\"v3\" data-k=\"3\">FAIL</td><td>2026-12-18 03:00 UTC</td>"),
              std::string::npos);

    // The CSV lists every result, the mock runs marked; no step is needed by a
    // machine that passes, and the report files here record none.
    std::ostringstream streamed;
    ASSERT_TRUE(StreamFleetCsv(fleet, EmbeddedDatabase(), settings, ',', streamed));
    const std::string csv = streamed.str();
    for (const auto& m : rows) {
        const std::size_t file = csv.find("," + m.File + "\r\n");
        ASSERT_NE(file, std::string::npos) << m.File;
        // The Mock cell, before the Remediation cell.
        const std::size_t remediation = csv.rfind(',', file - 1);
        const std::size_t mock = csv.rfind(',', remediation - 1) + 1;
        EXPECT_EQ(csv.substr(mock, remediation - mock), m.MockRun ? "yes" : "no") << m.File;
    }
    EXPECT_NE(csv.find(",PC-1,2026-12-18T03:00:00Z,yes,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",,,no,Part;NewPC," + PathToUtf8(dir.Path() / "description.json") + "\r\n"), std::string::npos)
        << csv;
}

// Runs of one computer in one second: the report folder numbers the files -2,
// -3, ..., and -10 is the later of -9 and -10, however the names sort as text.
TEST(FleetTest, TiesGoToTheFileNumberedLast)
{
    const struct {
        const char* a;
        const char* b;
        bool aIsLater;
    } cases[] = {
        {"r/PC-20261218T021530Z-10.json", "r/PC-20261218T021530Z-9.json", true},
        {"r/PC-20261218T021530Z-2.json", "r/PC-20261218T021530Z.json", true},
        {"r/PC-20261218T021530Z.json", "r/PC-20261218T021530Z-2.json", false},
        {"C:\\r\\PC-20261218T021530Z-11.json", "C:\\r\\PC-20261218T021530Z-3.json", true},
        {"r/saved-12.html", "r/saved-3.html", true},
        // Other names, and numbers that are not the report folder's, go by the text.
        {"b/PC-20261218T021530Z.json", "a/PC-20261218T021530Z-9.json", true},
        {"r-2/PC.json", "r-10/PC.json", true},
        {"r/PC-010.json", "r/PC-9.json", false},
        {"r/PC-1234567890.json", "r/PC-999999999.json", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FleetFileIsLater(c.a, c.b), c.aIsLater) << c.a << " / " << c.b;
        EXPECT_EQ(FleetFileIsLater(c.b, c.a), !c.aIsLater) << c.b << " / " << c.a;
    }

    const HVX::Testing::ScratchFolder dir("fleet-ties");
    ASSERT_TRUE(dir.IsValid());
    const std::int64_t t = 1797559859;
    for (const char* suffix : {"", "-2", "-9", "-10"})
        dir.Write(std::string("PC-20261218T021059Z") + suffix + ".json",
                  ReportFile("recommended-desktop.json", "PC", "d", t, false));
    const FleetReport fleet = ReadFleet({dir.Path()}, EmbeddedDatabase(), FleetSettings());
    ASSERT_EQ(fleet.Machines.size(), 1u);
    EXPECT_EQ(fleet.MachineCount(), 1u);
    const std::vector<FleetMachine> rows = EveryResult(fleet);
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& m : rows)
        EXPECT_EQ(m.Superseded, PathFromUtf8(m.File).filename() != "PC-20261218T021059Z-10.json") << m.File;
}

// What would bring a machine up: a report file says it in its "Remediation"
// member (keyed by the verdict members), a mock machine gets the judge's classes,
// and results written before the member have none.
TEST(FleetTest, RemediationsFromReportFilesAndTheJudge)
{
    ReportOrigin origin;
    origin.Host = "PC-9";
    origin.DeviceId = "d9";
    origin.Database = "//share/db.json";
    origin.DatabaseSerial = 42;
    origin.Remediation = {{"RamResult", "Part"}, {"VideoCardResult", "Driver"}};
    const CompatReport old = LoadMockMachine(ReadText(SourceDir() + "/examples/old-machine.json"));
    const std::string file = WriteReportFileJson(RunMock(old), origin, 1797559859);

    FleetMachine m;
    std::string reason;
    ASSERT_TRUE(ReadFleetMachine(file, false, EmbeddedDatabase(), m, reason)) << reason;
    CategoryRemediations expected{};
    expected[kFleetRam] = Remediation::Part;
    expected[kFleetGraphics] = Remediation::Driver;
    EXPECT_EQ(m.Remediations, expected);
    EXPECT_EQ(m.Database, "//share/db.json");
    EXPECT_EQ(m.DatabaseSerial, 42);

    // Only the root's members count, each where it first holds its type; a class
    // the reader does not know, or under a key that is no verdict, is none.
    std::string odd = file;
    odd.insert(odd.find('{') + 1, "\"MatchedOs\": {\"Remediation\": {\"OsResult\": \"NewPC\"}, \"Database\": \"x\"},"
                                  "\"Database\": 7, \"Remediation\": [\"System\"],");
    odd.replace(odd.find("\"Driver\""), 8, "\"Wand\"");
    odd.replace(odd.find("\"RamResult\": \"Part\""), 19, "\"RamMb\": \"Part\"");
    FleetMachine oddMachine;
    ASSERT_TRUE(ReadFleetMachine(odd, false, EmbeddedDatabase(), oddMachine, reason)) << reason;
    EXPECT_EQ(oddMachine.Remediations, CategoryRemediations{});
    EXPECT_EQ(oddMachine.Database, "//share/db.json");

    FleetMachine before;
    ASSERT_TRUE(ReadFleetMachine(ExampleResults("old-machine.json"), false, EmbeddedDatabase(), before, reason));
    EXPECT_EQ(before.Remediations, CategoryRemediations{});
    EXPECT_FALSE(before.DatabaseSerial);

    // A mock machine: the judge's classes with the database in use.
    for (const char* example : {"old-machine.json", "hybrid-laptop.json", "outdated-driver-desktop.json"}) {
        const std::string text = ReadText(SourceDir() + "/examples/" + example);
        FleetMachine mock;
        ASSERT_TRUE(ReadFleetMachine(text, false, EmbeddedDatabase(), mock, reason)) << reason;
        CompatReport machine = LoadMockMachine(text);
        const CompatReport judged = CompatChecker().Evaluate(EmbeddedDatabase(), &machine);
        EXPECT_EQ(mock.Remediations, RemediationsOf(judged, EmbeddedDatabase())) << example;
        EXPECT_NE(mock.Remediations, CategoryRemediations{}) << example;
    }
}

// Each machine counts once, under the biggest step it needs, so "only a driver
// update" means Driver is its one class and the lines add up to the machines
// that are not PASS.
TEST(FleetTest, PageCountsEachMachineUnderItsBiggestStep)
{
    using R = Remediation;
    const struct {
        std::vector<std::pair<std::size_t, R>> classes;
        CompatResult overall;
        bool mockRun;
    } machines[] = {
        {{{kFleetGraphics, R::Driver}}, CompatResult::MINSPEC, false},
        {{{kFleetGraphics, R::Driver}, {kFleetUsb, R::Driver}}, CompatResult::FAIL, false},
        {{{kFleetGraphics, R::Driver}, {kFleetRam, R::Part}}, CompatResult::FAIL, false},
        {{{kFleetGraphics, R::Part}}, CompatResult::FAIL, false},
        {{{kFleetOs, R::System}, {kFleetUsb, R::Setting}}, CompatResult::FAIL, false},
        {{{kFleetCpu, R::NewPC}, {kFleetGraphics, R::Part}, {kFleetOs, R::System}}, CompatResult::FAIL, false},
        {{{kFleetUsb, R::Setting}, {kFleetGraphics, R::Driver}}, CompatResult::MINSPEC, false},
        {{}, CompatResult::UNKNOWN, false},
        {{}, CompatResult::PASS, false},
        // A mock run counts nowhere.
        {{{kFleetCpu, R::NewPC}}, CompatResult::FAIL, true},
    };
    FleetReport fleet;
    for (const auto& c : machines) {
        FleetMachine m;
        m.Id = m.File = "m" + std::to_string(fleet.Machines.size());
        m.Overall = c.overall;
        m.MockRun = c.mockRun;
        for (const auto& [category, r] : c.classes)
            m.Remediations[category] = r;
        fleet.Machines.push_back(m);
    }
    fleet.MockRuns = 1;
    const FleetSummary s = SummarizeFleet(fleet);
    const std::array<std::size_t, kRemediationCount> expected = {/*Driver*/ 2, /*Setting*/ 1, /*Part*/ 2,
                                                                 /*System*/ 1, /*NewPC*/ 1};
    EXPECT_EQ(s.ByRemediation, expected);
    EXPECT_EQ(s.WithoutRemediation, 1u);
    EXPECT_EQ(s.PartsNeeded[kFleetRam], 1u);
    EXPECT_EQ(s.PartsNeeded[kFleetGraphics], 1u);  // the NewPC machine's graphics card is not counted

    const std::string page = WriteFleetHtml(fleet);
    for (
        const char* line : {
            "<li id=\"fix-NewPC\">1 PC needs a new PC.</li>",
            "<li id=\"fix-Part\">2 PCs need a new part (1 of them a graphics card, 1 more memory), and maybe a smaller "
            "step besides.</li>",
            "<li id=\"fix-System\">1 PC needs a system update, and maybe a setting or a driver update besides.</li>",
            "<li id=\"fix-Setting\">1 PC needs a setting changed, and maybe a driver update besides.</li>",
            "<li id=\"fix-Driver\">2 PCs need only a driver update.</li>",
            "<li id=\"fix-none\">1 PC is not PASS with no step known",
        })
        EXPECT_NE(page.find(line), std::string::npos) << line;
    EXPECT_EQ(page.find("id=\"fix-pass\""), std::string::npos);

    // A fleet that passes says so and nothing else; an empty one says nothing.
    FleetReport passing;
    passing.Machines.push_back(FleetMachine{});
    passing.Machines.back().Overall = CompatResult::PASS;
    const std::string passPage = WriteFleetHtml(passing);
    EXPECT_NE(passPage.find("<ul id=\"remediation\"><li id=\"fix-pass\">"), std::string::npos);
    EXPECT_NE(WriteFleetHtml(FleetReport{}).find("<ul id=\"remediation\"></ul>"), std::string::npos);
}

// The JSON lines' shape is a contract (docs/fleet-jsonl.md): this line pins it.
TEST(FleetTest, JsonLineShapeIsPinned)
{
    FleetMachine m;
    m.Id = "9c1e77aa";
    m.HasDeviceId = true;
    m.Host = "DESK-\"1\"";
    m.File = "r/DESK-1-20261218T021059Z.json";
    m.Time = 1797559859;
    m.Overall = CompatResult::MINSPEC;
    m.Results = {CompatResult::PASS, CompatResult::MINSPEC, CompatResult::UNKNOWN, CompatResult::PASS,
                 CompatResult::FAIL};
    m.Remediations[kFleetGraphics] = Remediation::Driver;
    m.Remediations[kFleetRam] = Remediation::Part;
    m.Database = "built-in";
    m.DatabaseSerial = 7;
    const std::string golden =
        std::string(
            R"({"activity_id":1,"activity_name":"Create","category_uid":2,"category_name":"Findings","class_uid":2003,)"
            R"("class_name":"Compliance Finding","type_uid":200301,"type_name":"Compliance Finding: Create",)"
            R"("severity_id":2,"severity":"Low","status_id":1,"status":"New","time":1797559859000,)"
            R"("metadata":{"version":"1.6.0","product":{"name":"Rigscout","vendor_name":"Halvex","version":")") +
        HVX::ToolVersion +
        R"("}},"finding_info":{"uid":"9c1e77aa","title":"Halvex Vesk readiness: MINSPEC"},)"
        R"("compliance":{"control":"Halvex Vesk readiness","status_id":2,"status":"Warning","checks":[)"
        R"({"uid":"OsResult","name":"Operating system","status_id":1,"status":"Pass"},)"
        R"({"uid":"RamResult","name":"Memory","status_id":2,"status":"Warning"},)"
        R"({"uid":"UsbResult","name":"USB","status_id":0,"status":"Unknown"},)"
        R"({"uid":"CpuResult","name":"Processor","status_id":1,"status":"Pass"},)"
        R"({"uid":"VideoCardResult","name":"Graphics","status_id":3,"status":"Fail"}]},)"
        R"("device":{"hostname":"DESK-\"1\"","uid":"9c1e77aa","type_id":0,"type":"Unknown"},)"
        R"("remediation":{"desc":"Needs a driver update and a new part."},)"
        R"("unmapped":{"rigscout_jsonl_version":1,"verdict":"MINSPEC","verdicts":{"OsResult":"PASS",)"
        R"("RamResult":"MINSPEC","UsbResult":"UNKNOWN","CpuResult":"PASS","VideoCardResult":"FAIL"},)"
        R"("remediation_classes":["Driver","Part"],"remediation_by_check":{"RamResult":"Part",)"
        R"("VideoCardResult":"Driver"},"database":"built-in","database_serial":7,"source":"report_file",)"
        R"("file":"r/DESK-1-20261218T021059Z.json"}})";
    EXPECT_EQ(WriteFleetJsonLine(m, 0), golden);

    // A mock machine: no host, no device, no time of its own, nothing to do.
    FleetMachine mock;
    mock.Id = mock.File = "desc.json";
    mock.Source = FleetSource::Mock;
    mock.Overall = CompatResult::PASS;
    const std::string line = WriteFleetJsonLine(mock, 100);
    EXPECT_NE(line.find(R"("time":100000,)"), std::string::npos);
    EXPECT_NE(line.find(R"("finding_info":{"uid":"desc.json",)"), std::string::npos);
    EXPECT_NE(line.find(R"("device":{"type_id":0,"type":"Unknown"})"), std::string::npos);
    EXPECT_EQ(line.find("\"remediation\":"), std::string::npos);
    EXPECT_NE(line.find(R"("remediation_classes":[],"remediation_by_check":{},)"), std::string::npos);
    EXPECT_NE(line.find(R"("severity_id":1,"severity":"Informational")"), std::string::npos);
    EXPECT_NE(line.find(R"("source":"mock_machine")"), std::string::npos);
}

// One line per machine the page counts, in the page's order: superseded
// results and mock runs are not machines.
TEST(FleetTest, JsonLinesAreTheMachinesCounted)
{
    const HVX::Testing::ScratchFolder dir("fleet-jsonl");
    ASSERT_TRUE(dir.IsValid());
    const std::int64_t t = 1797552000;
    dir.Write("PC-1-a.json", ReportFile("old-machine.json", "PC-1", "d1", t, false));
    dir.Write("PC-1-b.json", ReportFile("recommended-desktop.json", "PC-1", "d1", t + 60, false));
    dir.Write("PC-1-c.json", ReportFile("server.json", "PC-1", "d1", t + 120, true));
    dir.Write("PC-2.json", ReportFile("old-machine.json", "PC-2", "d2", t, false));
    dir.Write("z-desc.json", ReadText(SourceDir() + "/examples/hybrid-laptop.json"));
    FleetSettings settings;
    settings.DatabaseLabel = "the built-in database";
    const FleetReport fleet = ReadFleet({dir.Path()}, EmbeddedDatabase(), settings);
    std::ostringstream out;
    ASSERT_TRUE(WriteFleetJsonl(fleet, out));
    const std::string text = out.str();
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_NE(lines[0].find(R"("hostname":"PC-1","uid":"d1")"), std::string::npos);
    EXPECT_NE(lines[0].find("PC-1-b.json"), std::string::npos);
    EXPECT_NE(lines[0].find(R"("database":"built-in")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("hostname":"PC-2")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("compliance":{"control":"Halvex Vesk readiness","status_id":3,"status":"Fail")"),
              std::string::npos);
    EXPECT_NE(lines[2].find(R"("source":"mock_machine")"), std::string::npos);
    EXPECT_NE(lines[2].find(R"("database":"the built-in database")"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

// Many results of few machines: memory holds one result per machine, and the
// CSV, read again and written in pieces, is the table every result makes.
TEST(FleetTest, ManyResultsOfFewMachinesKeepOnlyTheNewest)
{
    const HVX::Testing::ScratchFolder dir("fleet-many");
    ASSERT_TRUE(dir.IsValid());
    const char* examples[] = {"old-machine.json", "minimum-desktop.json", "recommended-desktop.json"};
    const std::int64_t t = 1797552000;
    const std::size_t runs = 120;
    for (std::size_t i = 0; i < runs; ++i) {
        for (std::size_t pc = 0; pc < 3; ++pc) {
            char name[64];
            std::snprintf(name, sizeof name, "PC-%zu-%03zu.json", pc, i);
            dir.Write(name, ReportFile(examples[(pc + i) % 3], "PC-" + std::to_string(pc), "d" + std::to_string(pc),
                                       t + static_cast<std::int64_t>(i), false));
        }
    }
    FleetSettings settings;
    const FleetReport fleet = ReadFleet({dir.Path()}, EmbeddedDatabase(), settings);
    ASSERT_EQ(fleet.Machines.size(), 3u);
    EXPECT_EQ(fleet.Files.size(), 3 * runs);
    EXPECT_EQ(fleet.Superseded, 3 * runs - 3);
    for (std::size_t pc = 0; pc < 3; ++pc)
        EXPECT_EQ(PathFromUtf8(fleet.Machines[pc].File).filename(),
                  "PC-" + std::to_string(pc) + "-" + std::to_string(runs - 1) + ".json");

    FleetReport every;
    every.Machines = EveryResult(fleet, settings);
    ASSERT_EQ(every.Machines.size(), 3 * runs);
    std::ostringstream streamed;
    ASSERT_TRUE(StreamFleetCsv(fleet, EmbeddedDatabase(), settings, ';', streamed));
    const std::string csv = WriteFleetCsv(every, ';');
    ASSERT_GT(csv.size(), 64u * 1024u);  // past one piece
    EXPECT_EQ(streamed.str(), csv);
}

}  // namespace
}  // namespace Reports
}  // namespace HVX
