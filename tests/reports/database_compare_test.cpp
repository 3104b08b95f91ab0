// Two requirements databases side by side: the entry changes list by list,
// and the verdicts that move on a folder of machines judged again under both.

#include "tests/compat/CheckerTestSupport.h"

#include "reports/DatabaseCompare.h"
#include "compat/ReportJson.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace HVX {
namespace Reports {
namespace {

using namespace Compat;
using namespace Compat::Testing;
using HVX::Testing::ScratchFolder;

// A load error is recorded but does not stop the test, which goes on with whatever db holds by
// then.
CompatibilityDatabase Load(const std::string& json)
{
    CompatibilityDatabase db;
    std::string error;
    EXPECT_TRUE(LoadCompatibilityDatabaseFromMemory(json, db, &error)) << error;
    return db;
}

// Entries name a vendor and the maps give its number, which is why the expected texts show "VIA
// Labs" as 1106. The text ends in a comma, so another member has to follow wherever it is spliced
// in.
const char kMaps[] = R"("UsbVidMap": [{"Vendor": "Intel", "VID": "8086"}, {"Vendor": "VIA Labs", "VID": "1106"}],
                        "VideoCardVidMap": [{"Vendor": "NVIDIA", "VID": "10DE"}],)";

// One pair of databases holds each kind of change, so the whole text can be compared at once,
// including the order of the lists and the absence of a heading for a list without changes.
TEST(DatabaseDiffTest, AddedRemovedMovedAndChangedListByList)
{
    const CompatibilityDatabase before = Load(std::string("{\"Serial\": 4,") + kMaps + R"(
        "UsbWhiteList": [{"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "Microsoft", "MinDriver": "6.3.9600.17393"}],
        "UsbBlackList": [{"Vendor": "VIA Labs", "PID": "Any", "OS": "Any"}],
        "VideoCardWhiteList": [{"Name": "GTX 1080", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "Any"}],
        "CpuMinSpecList": [{"CoreType": 7, "Generation": 2, "PerfTag": 600, "Flags": "K"}],
        "CpuWhiteList": [{"NameSubStr": "Intel(R) Core(TM) i7-7700K "}]})");
    // Against the database above, the USB white entry gets another MinDriver, the VIA entry is
    // gone, 1B80 has a new name and a memory minimum, 1B06 is new, and the CPU key has gone from
    // the minimum list to the black list. CpuWhiteList is the same in both.
    const CompatibilityDatabase after = Load(std::string("{\"Serial\": 5,") + kMaps + R"(
        "UsbWhiteList": [{"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "Microsoft", "MinDriver": "10.0.0.1"}],
        "VideoCardWhiteList": [{"Name": "GeForce GTX 1080", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "Any", "MinVRamMb": 8192},
                               {"Name": "GTX 1080 Ti", "Vendor": "NVIDIA", "PID": "1B06", "RevID": "Any"}],
        "CpuWhiteList": [{"NameSubStr": "Intel(R) Core(TM) i7-7700K "}],
        "CpuBlackList": [{"CoreType": 7, "Generation": 2, "PerfTag": 600, "Flags": "K"}]})");

    const DatabaseDiff diff = DiffDatabases(before, after);
    // The 1B80 entries pair by their IDs although the name differs, so they are one change, not a
    // removal and an addition. The CPU key found in another list is a move, and its line is
    // printed under both the list it left and the one it joined. A missing MinVRamMb reads as 0,
    // and OS "Any" prints as WIN_ANY.
    EXPECT_EQ(WriteDatabaseDiffText(diff, "old.json", "new.json"),
              "OLD old.json\n"
              "NEW new.json\n"
              "Serial: OLD 4, NEW 5\n"
              "UsbWhiteList: 1 changed\n"
              "  changed  UsbWhiteList[0]  vendor 8086 (Intel), PID 8D31, OS WIN_10: MinDriver 6.3.9600.17393 -> "
              "10.0.0.1\n"
              "UsbBlackList: 1 removed\n"
              "  removed  UsbBlackList[0]  vendor 1106 (VIA Labs), PID Any, OS WIN_ANY\n"
              "VideoCardWhiteList: 1 added, 1 changed\n"
              "  changed  VideoCardWhiteList[0]  \"GeForce GTX 1080\" (NVIDIA 10DE:1B80, any revision): Name \"GTX "
              "1080\" -> \"GeForce GTX 1080\"; MinVRamMb 0 -> 8192\n"
              "  added    VideoCardWhiteList[1]  \"GTX 1080 Ti\" (NVIDIA 10DE:1B06, any revision)\n"
              "CpuMinSpecList: 1 moved\n"
              "  moved    CpuMinSpecList[0] -> CpuBlackList[0]  CoreType 7, Generation 2, PerfTag 600, Flags \"K\"\n"
              "CpuBlackList: 1 moved\n"
              "  moved    CpuMinSpecList[0] -> CpuBlackList[0]  CoreType 7, Generation 2, PerfTag 600, Flags \"K\"\n");

    // Comparing a database with itself still gives the Serial warning, since 4 is not higher than
    // 4. The warning and the statement about the entries are independent of each other.
    EXPECT_EQ(WriteDatabaseDiffText(DiffDatabases(before, before), "a", "a"),
              "OLD a\nNEW a\n"
              "Serial: OLD 4, NEW 4; warning: NEW is not higher than OLD; raise it with every database published\n"
              "OLD and NEW hold the same entries.\n");
}

// Ranked as a build with the maker's key ranks them: no number, or one that is no
// integer, counts as 0. A leap of more than 1000 is most often a slip.
TEST(DatabaseDiffTest, SerialLineWarnsWhenNewIsNotHigherOrLeaps)
{
    // Lower and equal numbers get different warnings. Absent against -1 compares 0 with -1 and is
    // lower; absent against the string "4" compares 0 with 0 and is equal.
    const std::string kLower = "; warning: NEW is not higher than OLD, and builds with the maker's key that have "
                               "taken OLD refuse it";
    const std::string kEqual = "; warning: NEW is not higher than OLD; raise it with every database published";
    const std::string kLeap = "; warning: NEW is more than 1000 above OLD, and builds with the maker's key that take "
                              "it refuse every later database numbered below it";
    // The limit is a difference of 1000: 2 to 1002 is exactly 1000 and stays quiet, while 2 to
    // 1003 is 1001 and warns. An absent number starts from 0, so 1001 warns as well. In the last
    // row the difference is 18446744073709551614, more than a signed 64-bit integer can hold, so a
    // plain signed subtraction would overflow.
    struct Case {
        const char* oldSerial;  // the member's JSON value; null: no member
        const char* newSerial;
        std::string line;
    } cases[] = {
        {"2", "10", "Serial: OLD 2, NEW 10"},
        {nullptr, "1", "Serial: OLD absent, NEW 1"},
        {"10", "9", "Serial: OLD 10, NEW 9" + kLower},
        {"3", nullptr, "Serial: OLD 3, NEW absent" + kLower},
        {"3", "\"4\"", "Serial: OLD 3, NEW not an integer" + kLower},
        {nullptr, "-1", "Serial: OLD absent, NEW -1" + kLower},
        {nullptr, "\"4\"", "Serial: OLD absent, NEW not an integer" + kEqual},
        {"2", "1002", "Serial: OLD 2, NEW 1002"},
        {"2", "1003", "Serial: OLD 2, NEW 1003" + kLeap},
        {"41", "20261218", "Serial: OLD 41, NEW 20261218" + kLeap},
        {nullptr, "1001", "Serial: OLD absent, NEW 1001" + kLeap},
        // As far apart as two integers of the file can be.
        {"-9223372036854775807", "9223372036854775807",
         "Serial: OLD -9223372036854775807, NEW 9223372036854775807" + kLeap},
    };
    for (const Case& c : cases) {
        // The text is spliced in as raw JSON, so "\"4\"" becomes a JSON string and tests the case
        // of a number that is no integer. A null pointer leaves the member out altogether.
        auto database = [](const char* serial) {
            return Load(serial ? std::string("{\"Serial\": ") + serial + "}" : std::string("{}"));
        };
        EXPECT_EQ(WriteDatabaseDiffText(DiffDatabases(database(c.oldSerial), database(c.newSerial)), "a", "b"),
                  "OLD a\nNEW b\n" + c.line + "\nOLD and NEW hold the same entries.\n");
    }
}

TEST(DatabaseDiffTest, RepeatedEntriesPairInOrderAndOrderAloneIsNoChange)
{
    // PerfTag runs 100, 120, 100 here and 120, 100 in the other list. The first 100 pairs with the
    // single 100 and the 120 with the 120, which leaves the third entry, index 2, as removed. The
    // swapped order adds no change of its own.
    const CompatibilityDatabase before = Load(R"({"CpuBlackList": [
        {"CoreType": 3, "Generation": 2, "PerfTag": 100}, {"CoreType": 3, "Generation": 2, "PerfTag": 120},
        {"CoreType": 3, "Generation": 2, "PerfTag": 100}]})");
    const CompatibilityDatabase after = Load(R"({"CpuBlackList": [
        {"CoreType": 3, "Generation": 2, "PerfTag": 120}, {"CoreType": 3, "Generation": 2, "PerfTag": 100}]})");
    const DatabaseDiff diff = DiffDatabases(before, after);
    ASSERT_EQ(diff.Changes.size(), 1u);
    EXPECT_EQ(diff.Changes[0].Kind, EntryChangeKind::Removed);
    EXPECT_EQ(diff.Changes[0].Old.List, DatabaseList::CpuBlack);
    EXPECT_EQ(diff.Changes[0].Old.Index, 2u);
}

// The embedded database published again with two changes: the i7-4790K key
// leaves the white list, and the GTX 1080 Ti (10DE:1B06) joins it.
// The i7-4790K's key, which ChangedDatabase takes off the white list.
CpuKey I7_4790K()
{
    CpuKey key;
    key.CoreType = 7;
    key.Generation = 4;
    key.PerfTag = 790;
    key.Flags = L"K";
    return key;
}

// Where an entry stands in a list, found by its content, so an edit elsewhere in
// the shipped database moves nothing here.
template <typename Record, typename Is>
std::string Position(const std::vector<Record>& list, Is is)
{
    // The index counts from 0, as the reports print it. If nothing matches, the failure is
    // recorded and the result is the list's size in brackets, an index that no entry has.
    const auto it = std::find_if(list.begin(), list.end(), is);
    EXPECT_NE(it, list.end());
    return "[" + std::to_string(it - list.begin()) + "]";
}

// Edits a copy, so EmbeddedDatabase() can still serve as OLD beside it. Tests that use the pair
// should see one processor verdict and one graphics verdict able to move.
CompatibilityDatabase ChangedDatabase()
{
    CompatibilityDatabase db = EmbeddedDatabase();
    // One step up keeps the Serial line free of both the not-higher and the leap warning, which
    // the text check in the compare test relies on.
    db.Serial.Number += 1;
    auto& white = db.CpuWhiteList;
    const CpuKey key = I7_4790K();
    // Entries are compared by their CpuKey part, so whatever else a CpuRequirement holds does not
    // matter, and each entry with that key goes. Entries behind it move up, so an index in this
    // list can differ from the embedded one.
    white.erase(std::remove_if(white.begin(), white.end(),
                               [&](const CpuRequirement& e) { return static_cast<const CpuKey&>(e) == key; }),
                white.end());
    VideoCardInfo ti;
    ti.Name = ti.WhitelistName = L"NVIDIA GeForce GTX 1080 Ti";
    ti.VendorId = 0x10DE;
    ti.ProductId = 0x1B06;
    // The reports print this value as "any revision", which the expected cause text contains.
    ti.SubsysRevId = 255;
    // Added at the end, so the entries already in the list keep their index.
    db.VideoCardWhiteList.push_back(ti);
    return db;
}

// GoodMachine's processor depends on the key that ChangedDatabase removes, so it is replaced here
// and only the graphics verdict can move. The adapter name is a parameter so that a test can put
// awkward text into the reports; the IDs stay the same, and the entry still matches.
CompatReport TiMachine(const std::wstring& adapterName = L"NVIDIA GeForce GTX 1080 Ti")
{
    CompatReport m = GoodMachine();
    m.CpuList[0].Name = L"Intel(R) Core(TM) i7-7700K CPU @ 4.20GHz";  // a white name entry, untouched
    m.VideoCardList[0] = Gpu(adapterName, 0x10DE, 0x1B06, L"21.21.13.7570");
    return m;
}

// The machine written the way a results file records it, with no verdicts worked out.
std::string ResultsFileOf(const CompatReport& machine)
{
    // No machine id is passed, so the comparison names such a machine after its file, as with
    // recorded.json. A file written with an id, such as dev-a, is listed under that instead.
    return WriteReportJson(machine, std::nullopt, 0);
}

// Returns the sample without judging it, so the caller decides whether to run the checker on it
// before writing a file.
CompatReport ExampleMachine(const std::string& name)
{
    std::string content, error;
    EXPECT_EQ(ReadWholeFile(PathFromUtf8(SourceDir() + "/examples/" + name), 1u << 20, content, error),
              FileReadStatus::Ok)
        << name << ": " << error;
    return LoadMockMachine(content);
}

// Puts the JSON between the marker lines of a saved results page, with Windows line ends, to have
// the comparison take a machine out of HTML as well as out of plain JSON.
std::string SavedPage(const std::string& json)
{
    return "<html>\r\n<!--\r\n// BEGIN_JSON_SERIALIZED_RESULTS\r\n" + json +
           "\r\n// END_JSON_SERIALIZED_RESULTS\r\n-->\r\n";
}

// Every category whose verdict moves names at least one entry that moved it.
void ExpectEveryMoveHasACause(const CompareReport& report)
{
    for (const auto& m : report.Changed) {
        for (std::size_t k = 0; k < kFleetCategories; ++k) {
            // Only categories that differ need a cause. The overall verdict is not checked here,
            // as it is no category of its own.
            if (m.Old[k] == m.New[k])
                continue;
            EXPECT_TRUE(
                std::any_of(m.Causes.begin(), m.Causes.end(), [&](const VerdictCause& c) { return c.Category == k; }))
                << m.File << ": " << FleetCategoryName(k) << " moves without a cause";
        }
    }
}

// Counts line feeds, so a last line without one is not counted. A CSV with just its header gives
// 1.
std::size_t Lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DatabaseCompareTest, VerdictMovesWithTheirEntriesInTextPageAndCsv)
{
    const ScratchFolder dir("compare");
    ASSERT_TRUE(dir.IsValid());
    // A results file that says FAIL everywhere: it is judged again, not believed.
    std::string good = WriteReportJson(RunMock(GoodMachine()), std::string("dev-a"), 0);
    // The last character of each key changes from 0 to 2, so "CpuResult": 0 becomes "CpuResult":
    // 2; only the processor and overall verdicts are altered. If the writer changed its spacing,
    // find would return npos and replace would throw, so the edit cannot be skipped unnoticed.
    for (const char* key : {"\"CpuResult\": 0", "\"OverallResult\": 0"})
        good.replace(good.find(key), std::string(key).size(), std::string(key, std::string(key).size() - 1) + "2");
    dir.Write("a/good.json", good);
    // The name starts with = to test the CSV and holds a tag to test the page. The extension in
    // capitals checks that its case does not matter.
    dir.Write("a/ti.HTML", SavedPage(WriteReportJson(RunMock(TiMachine(L"=1+1 <b>Ti</b>")), std::nullopt, 0)));
    dir.Write("b/old.json", WriteReportJson(RunMock(ExampleMachine("old-machine.json")), std::nullopt, 0));
    // JSON that breaks off in the middle must be listed as skipped without stopping the other
    // files.
    dir.Write("b/cut.json", "{\"CpuList\": [1,");

    CompareSettings settings;
    settings.OldLabel = "old";
    settings.NewLabel = "new";
    settings.Probe = std::make_shared<FakeProbe>();
    // The first database is OLD and the second NEW. Swapping them would turn the removal into an
    // addition and reverse each pair of verdicts below.
    const CompareReport report = CompareOnMachines({dir.Path()}, EmbeddedDatabase(), ChangedDatabase(), settings);
    ExpectEveryMoveHasACause(report);

    EXPECT_EQ(report.MachinesRead, 3u);
    ASSERT_EQ(report.Skipped.size(), 1u);
    EXPECT_NE(report.Skipped[0].File.find("cut.json"), std::string::npos);
    // Three machines are read, but old.json fails under both databases with no category moving, so
    // it is counted and not listed.
    ASSERT_EQ(report.Changed.size(), 2u);

    // The checks by index need a/good.json to be reported before a/ti.HTML.
    const ComparedMachine& a = report.Changed[0];
    EXPECT_EQ(a.Id, "dev-a");
    // PASS although the file records 2 for the processor, which shows that the verdict comes from
    // judging the machine again.
    EXPECT_EQ(a.Old[kFleetCpu], CompatResult::PASS);
    EXPECT_EQ(a.New[kFleetCpu], CompatResult::UNKNOWN);
    EXPECT_EQ(a.OldOverall, CompatResult::PASS);
    EXPECT_EQ(a.NewOverall, CompatResult::UNKNOWN);
    ASSERT_EQ(a.Causes.size(), 1u);
    EXPECT_EQ(a.Causes[0].Category, static_cast<std::size_t>(kFleetCpu));
    // The entry matched under OLD and is gone from NEW. For the Ti below it is the other way
    // round: the entry exists only in NEW, so the flag is false.
    EXPECT_TRUE(a.Causes[0].MatchedUnderOld);
    EXPECT_EQ(a.Causes[0].Entry.List, DatabaseList::CpuWhite);
    EXPECT_EQ(a.Causes[0].Change, "removed");

    const ComparedMachine& ti = report.Changed[1];
    EXPECT_EQ(ti.Id, "ti.HTML");
    EXPECT_EQ(ti.Old[kFleetGraphics], CompatResult::FAIL);
    EXPECT_EQ(ti.New[kFleetGraphics], CompatResult::PASS);
    ASSERT_EQ(ti.Causes.size(), 1u);
    EXPECT_FALSE(ti.Causes[0].MatchedUnderOld);
    // Looked up in the changed database, since the added entry has no index in the embedded one.
    // The removed i7 entry further down is looked up in the embedded list for the same reason.
    const std::string tiAt = Position(ChangedDatabase().VideoCardWhiteList, [](const VideoCardInfo& e) {
        return e.VendorId == 0x10DE && e.ProductId == 0x1B06;
    });
    EXPECT_EQ(ti.Causes[0].Text,
              "VideoCardWhiteList" + tiAt + " \"NVIDIA GeForce GTX 1080 Ti\" (NVIDIA 10DE:1B06, any revision)");
    EXPECT_EQ(ti.Causes[0].Change, "added");

    // Every machine read is counted once, the unchanged one on the diagonal.
    const auto P = static_cast<std::size_t>(CompatResult::PASS), F = static_cast<std::size_t>(CompatResult::FAIL),
               U = static_cast<std::size_t>(CompatResult::UNKNOWN);
    // The first index is the verdict under OLD, the second under NEW: dev-a goes from PASS to
    // UNKNOWN, ti.HTML from FAIL to PASS, and old.json stays at FAIL. Together they make the 3
    // machines read.
    EXPECT_EQ(report.OverallMoves[P][U], 1u);
    EXPECT_EQ(report.OverallMoves[F][P], 1u);
    EXPECT_EQ(report.OverallMoves[F][F], 1u);
    EXPECT_EQ(report.CategoryMoves[kFleetGraphics][F][P], 1u);

    const std::string text = WriteCompareText(report);
    const int64_t serial = EmbeddedDatabase().Serial.Number;
    // The line feed straight after the new number also proves that no warning follows it.
    EXPECT_NE(text.find("\nSerial: OLD " + std::to_string(serial) + ", NEW " + std::to_string(serial + 1) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("3 machines judged under both, 2 with a verdict that changes."), std::string::npos) << text;
    EXPECT_NE(text.find("  PASS -> UNKNOWN     1\n"), std::string::npos) << text;
    const std::string i7At = Position(EmbeddedDatabase().CpuWhiteList, [](const CpuRequirement& e) {
        return static_cast<const CpuKey&>(e) == I7_4790K();
    });
    EXPECT_NE(text.find("      CpuWhiteList" + i7At +
                        " CoreType 7, Generation 4, PerfTag 790, Flags \"K\": matched under OLD only (removed)\n"),
              std::string::npos)
        << text;
    // The labels are "old" and "new" without an extension, so this text could only come from the
    // file's name.
    EXPECT_EQ(text.find("old.json"), std::string::npos) << "an unchanged machine is listed:\n" << text;

    // The CSV: a header and one row per changed machine, nothing for the others.
    const std::string csv = WriteCompareCsv(report);
    // Calling rfind with position 0 tests for a prefix. The three bytes are the UTF-8 byte order
    // mark, by which spreadsheet programs recognise the encoding.
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFMachine,Processor,Graphics adapter,", 0), 0u);
    EXPECT_EQ(Lines(csv), 3u) << csv;  // the Ti row's causes hold no line break, the header and two rows
    EXPECT_EQ(csv.find("cut.json"), std::string::npos);
    // A spreadsheet would take a cell that starts with = for a formula. The leading apostrophe
    // makes it text.
    EXPECT_NE(csv.find(",'=1+1 <b>Ti</b>,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",PASS,UNKNOWN,PASS,PASS,PASS,UNKNOWN,"), std::string::npos) << csv;

    const std::string page = WriteCompareHtml(report);
    // The tag from the adapter name must appear escaped and never as markup, so both the absence
    // of the raw form and the presence of the escaped one are checked.
    EXPECT_EQ(page.find("<b>Ti</b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;Ti&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(page.find("id=\"moves-FAIL-PASS\">1<"), std::string::npos);
    EXPECT_NE(page.find("<table id=\"unreadable\">"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
}

TEST(DatabaseCompareTest, RecordedHybridResultStandsAndMocksAskThisPc)
{
    const ScratchFolder dir("compare-hybrid");
    ASSERT_TRUE(dir.IsValid());
    // Judged on a machine whose NVIDIA adapter drives its own outputs.
    dir.Write("recorded.json", WriteReportJson(RunMock(TiMachine()), std::nullopt, 0));
    // The same machine as a mock: no hybrid result recorded.
    std::string mock = ResultsFileOf(TiMachine());
    // The comma belongs to the text removed, so what is left is still valid JSON. The ASSERT_NE
    // below has to come before erase, which would throw on npos.
    const std::string member = "\"HybridGraphicsStatus\": \"Success\",";
    ASSERT_NE(mock.find(member), std::string::npos) << mock;
    mock.erase(mock.find(member), member.size());
    dir.Write("mock.json", mock);

    // This PC cannot query NVIDIA adapters, as on Linux.
    auto probe = std::make_shared<FakeProbe>();
    probe->hybridByVendor[0x10DE] = HybridGraphicsStatus::CoprocQueryFailure;
    CompareSettings settings;
    settings.Probe = probe;
    const CompareReport report = CompareOnMachines({dir.Path()}, EmbeddedDatabase(), ChangedDatabase(), settings);
    ExpectEveryMoveHasACause(report);
    EXPECT_EQ(report.MachinesRead, 2u);
    // Both files hold the same adapter, and NEW lists it. The recorded Success lets recorded.json
    // pass, while mock.json gets the probe's query failure under both databases and so does not
    // move.
    ASSERT_EQ(report.Changed.size(), 1u);
    EXPECT_EQ(report.Changed[0].Id, "recorded.json");
    EXPECT_EQ(report.Changed[0].New[kFleetGraphics], CompatResult::PASS);
}

// The causes of a move: the entries of the adapter that decided the verdict
// first, then those of every other adapter whose own verdict moved.
TEST(DatabaseCompareTest, CausesNameTheDecidingPartFirstThenEveryPartThatMoved)
{
    // These entries are the same in both databases, which leaves the two graphics lists as the
    // only source of a move.
    const std::string lists = std::string(kMaps) + R"(
        "UsbWhiteList": [{"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "Microsoft", "MinDriver": "6.3.9600.17393"}],
        "CpuWhiteList": [{"NameSubStr": "Intel(R) Core(TM) i7-4790K "}],)";
    const CompatibilityDatabase before = Load("{\"Serial\": 1," + lists + R"(
        "VideoCardWhiteList": [{"Name": "GTX 1080", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "Any"}],
        "VideoCardMinSpecList": [{"Name": "GTX 960", "Vendor": "NVIDIA", "PID": "1401", "RevID": "Any"}]})");
    // The white list is empty and the minimum list is absent, so both adapters lose their entry.
    const CompatibilityDatabase after = Load("{\"Serial\": 2," + lists + R"( "VideoCardWhiteList": []})");

    const ScratchFolder dir("compare-decided");
    ASSERT_TRUE(dir.IsValid());
    CompatReport machine = GoodMachine();
    // The GTX 960 stands first in the machine but must come second among the causes, so an
    // implementation that just followed the machine's order would fail.
    machine.VideoCardList = {Gpu(L"NVIDIA GeForce GTX 960", 0x10DE, 0x1401, L"23.21.13.8813"),
                             Gpu(L"NVIDIA GeForce GTX 1080", 0x10DE, 0x1B80, L"23.21.13.8813")};
    dir.Write("two-adapters.json", ResultsFileOf(machine));
    CompareSettings settings;
    settings.Probe = std::make_shared<FakeProbe>();
    const CompareReport report = CompareOnMachines({dir.Path()}, before, after, settings);
    ExpectEveryMoveHasACause(report);

    ASSERT_EQ(report.Changed.size(), 1u);
    const ComparedMachine& m = report.Changed[0];
    // Under OLD the white-listed GTX 1080 passes and outranks the GTX 960, which only meets the
    // minimum. Under NEW neither is listed and graphics fails.
    EXPECT_EQ(m.Old[kFleetGraphics], CompatResult::PASS);
    EXPECT_EQ(m.New[kFleetGraphics], CompatResult::FAIL);
    // The GTX 1080 decided; the GTX 960's minimum entry went too, and it fails now as well.
    ASSERT_EQ(m.Causes.size(), 2u);
    EXPECT_EQ(m.Causes[0].Text, "VideoCardWhiteList[0] \"GTX 1080\" (NVIDIA 10DE:1B80, any revision)");
    EXPECT_EQ(m.Causes[0].Change, "removed");
    EXPECT_EQ(m.Causes[1].Text, "VideoCardMinSpecList[0] \"GTX 960\" (NVIDIA 10DE:1401, any revision)");
    EXPECT_TRUE(m.Causes[1].MatchedUnderOld);
}

// Each recorded hybrid answer stays with the adapter it was recorded for: the
// GTX 1080 that drives no output fails, and the GTX 960 beside it decides.
TEST(DatabaseCompareTest, RecordedHybridAnswersStayWithTheirAdapters)
{
    const std::string lists = std::string(kMaps) + R"(
        "UsbWhiteList": [{"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "Microsoft", "MinDriver": "6.3.9600.17393"}],
        "CpuWhiteList": [{"NameSubStr": "Intel(R) Core(TM) i7-4790K "}],
        "VideoCardWhiteList": [{"Name": "GTX 1080", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "Any"}],)";
    // Only the GTX 960's minimum entry differs between the databases. The GTX 1080 is white-listed
    // in both, so it cannot cause a move by itself.
    const CompatibilityDatabase before = Load("{\"Serial\": 1," + lists + R"(
        "VideoCardMinSpecList": [{"Name": "GTX 960", "Vendor": "NVIDIA", "PID": "1401", "RevID": "Any"}]})");
    const CompatibilityDatabase after = Load("{\"Serial\": 2," + lists + R"( "VideoCardMinSpecList": []})");

    const ScratchFolder dir("compare-hybrid-adapters");
    ASSERT_TRUE(dir.IsValid());
    CompatReport machine = GoodMachine();
    machine.VideoCardList = {Gpu(L"NVIDIA GeForce GTX 1080", 0x10DE, 0x1B80, L"23.21.13.8813"),
                             Gpu(L"NVIDIA GeForce GTX 960", 0x10DE, 0x1401, L"23.21.13.8813")};
    // Only the first adapter gets a recorded NoOutput, which differs from what the probe would
    // answer.
    machine.VideoCardList[0].HybridGraphicsStatus = HybridGraphicsStatus::NoOutput;
    dir.Write("recorded.json", ResultsFileOf(machine));
    CompareSettings settings;
    settings.Probe = std::make_shared<FakeProbe>();  // this PC would say Success to both
    const CompareReport report = CompareOnMachines({dir.Path()}, before, after, settings);
    ExpectEveryMoveHasACause(report);

    // If the probe's answer replaced the recorded one, or the answers changed places, the GTX 1080
    // would pass under both databases and no machine would be listed.
    ASSERT_EQ(report.Changed.size(), 1u);
    EXPECT_EQ(report.Changed[0].Old[kFleetGraphics], CompatResult::MINSPEC);
    EXPECT_EQ(report.Changed[0].New[kFleetGraphics], CompatResult::FAIL);
}

// Two controllers, the VIA one black-listed under OLD: USB is UNKNOWN (mixed).
// NEW drops the black-list entry and USB passes, yet the Intel controller, which
// no entry of either database names, decided both times: the cause is the VIA
// controller's entry.
TEST(DatabaseCompareTest, EveryPartWhoseVerdictMovedNamesItsEntries)
{
    const std::string lists = std::string(kMaps) + R"(
        "CpuWhiteList": [{"NameSubStr": "Intel(R) Core(TM) i7-4790K "}],)";
    const CompatibilityDatabase before = Load("{\"Serial\": 1," + lists + R"(
        "UsbBlackList": [{"Vendor": "VIA Labs", "PID": "Any", "OS": "Any"}]})");
    const CompatibilityDatabase after = Load("{\"Serial\": 2," + lists + R"( "UsbBlackList": []})");

    const ScratchFolder dir("compare-parts");
    ASSERT_TRUE(dir.IsValid());
    CompatReport machine = GoodMachine();
    // The VIA controller matches through PID Any, so its own product number plays no part. It
    // stands beside an Intel controller that has no USB entry in either database.
    machine.UsbControllerList = {Usb(0x1106, 0x3483, 3), Usb(0x8086, 0x8D31, 3)};
    dir.Write("two-controllers.json", ResultsFileOf(machine));
    CompareSettings settings;
    settings.Probe = std::make_shared<FakeProbe>();
    const CompareReport report = CompareOnMachines({dir.Path()}, before, after, settings);
    ExpectEveryMoveHasACause(report);

    ASSERT_EQ(report.Changed.size(), 1u);
    const ComparedMachine& m = report.Changed[0];
    EXPECT_EQ(m.Old[kFleetUsb], CompatResult::UNKNOWN);
    EXPECT_EQ(m.New[kFleetUsb], CompatResult::PASS);
    // A cause drawn only from the deciding controller would leave this list empty, because no
    // entry names the Intel one. The VIA controller's own verdict moved, and that brings in its
    // entry.
    ASSERT_EQ(m.Causes.size(), 1u);
    EXPECT_EQ(m.Causes[0].Category, static_cast<std::size_t>(kFleetUsb));
    EXPECT_TRUE(m.Causes[0].MatchedUnderOld);
    EXPECT_EQ(m.Causes[0].Change, "removed");

    const std::string text = WriteCompareText(report);
    EXPECT_NE(text.find("  USB              UNKNOWN -> PASS\n      UsbBlackList[0] vendor 1106 (VIA Labs), PID Any, "
                        "OS WIN_ANY: matched under OLD only (removed)\n"),
              std::string::npos)
        << text;
}

TEST(DatabaseCompareTest, NothingReadableAndNothingChanged)
{
    const ScratchFolder dir("compare-empty");
    ASSERT_TRUE(dir.IsValid());
    dir.Write("bad.json", "[]");
    CompareSettings settings;
    settings.Probe = std::make_shared<FakeProbe>();
    // The same database on both sides rules out any move, and the second path does not exist, so
    // an unreadable path and an unreadable file are tested together.
    CompareReport report =
        CompareOnMachines({dir.Path(), dir.Path() / "missing"}, EmbeddedDatabase(), EmbeddedDatabase(), settings);
    EXPECT_EQ(report.MachinesRead, 0u);
    ASSERT_EQ(report.Skipped.size(), 2u);
    // The file's reason is at index 1 although its folder is given first, so the missing path is
    // reported ahead of the files that could not be read.
    EXPECT_NE(report.Skipped[1].Reason.find("root of the document is not an object"), std::string::npos);

    dir.Write("good.json", ResultsFileOf(GoodMachine()));
    // bad.json is still in the folder, so a count of 1 also shows that it does not keep the good
    // machine from being read.
    report = CompareOnMachines({dir.Path()}, EmbeddedDatabase(), EmbeddedDatabase(), settings);
    EXPECT_EQ(report.MachinesRead, 1u);
    EXPECT_TRUE(report.Changed.empty());
    EXPECT_EQ(Lines(WriteCompareCsv(report)), 1u);
    EXPECT_NE(WriteCompareText(report).find("  no machine moves\n"), std::string::npos);
}

}  // namespace
}  // namespace Reports
}  // namespace HVX
