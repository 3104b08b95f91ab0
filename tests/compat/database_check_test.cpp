// The maker's check of a requirements database: small hostile databases, one
// kind of mistake each, and the compiled-in copy.

#include "compat/CompatibilityDatabase.h"
#include "compat/DatabaseCheck.h"
#include "machine/FileRead.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <string>
#include <vector>

namespace HVX {
namespace Compat {
namespace {

using HVX::Testing::SourceDir;

// Every finding as "error UsbWhiteList[0].PID", so a case lists exactly what it expects.
std::vector<std::string> Locations(const DatabaseCheck& check)
{
    // Keeps the order of check.Findings, so comparing the result also pins the order in which the
    // check reports.
    std::vector<std::string> out;
    for (const auto& f : check.Findings) {
        std::string where = f.List;
        // Tests whether there is an index, not its value: entry 0 must still print as "[0]", while
        // a finding on a whole list has none.
        if (f.Index)
            where += "[" + std::to_string(*f.Index) + "]";
        // The key is empty when the finding concerns an entire entry or list, as in "error
        // CpuBlackList[1]".
        if (!f.Key.empty())
            where += "." + f.Key;
        out.push_back(std::string(f.Severity == FindingSeverity::Error ? "error " : "warning ") + where);
    }
    return out;
}

// Every list present and holding one good entry, so a case adds only its own findings;
// `override` replaces members of the root (JSON members text, e.g. "\"UsbBlackList\": []").
std::string Database(const std::string& override = std::string())
{
    // The values are raw JSON and fit together: every vendor used in a list is in its map, and no
    // entry repeats, covers or overlaps another. A new entry here has to keep to that, or each
    // case would gain findings of its own.
    struct Member {
        const char* name;
        const char* value;
    } members[] = {
        {"Serial", "7"},
        {"UsbVidMap", R"([{"Vendor": "Intel", "VID": "8086"}, {"Vendor": "VIA Labs", "VID": "1106"}])"},
        {"UsbWhiteList",
         R"([{"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "Microsoft", "MinDriver": "6.3.9600.17393"}])"},
        {"UsbMinSpecList",
         R"([{"Vendor": "Intel", "PID": "1E31", "OS": "WIN_8_1", "DriverProvider": "Microsoft", "MinDriver": "6.3.9600.17393"}])"},
        {"UsbBlackList", R"([{"Vendor": "VIA Labs", "PID": "Any", "OS": "Any"}])"},
        {"VideoCardVidMap", R"([{"Vendor": "AMD", "VID": "1002"}, {"Vendor": "NVIDIA", "VID": "10DE"}])"},
        {"VideoCardWhiteList", R"([{"Name": "GTX 1080", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "Any"}])"},
        {"VideoCardMinSpecList", R"([{"Name": "RX 470", "Vendor": "AMD", "PID": "67DF", "RevID": "00CF"}])"},
        {"CpuWhiteList", R"([{"CoreType": 7, "Generation": 4, "PerfTag": 790, "Flags": "K"}])"},
        {"CpuMinSpecList", R"([{"NameSubStr": "AMD FX(tm)-8350 "}])"},
        {"CpuBlackList", R"([{"CoreType": 3, "Generation": 2, "PerfTag": 100, "Flags": ""}])"},
    };
    std::string json = "{";
    for (const auto& m : members) {
        // Leaves out a member that the override supplies, since otherwise the root would hold the
        // key twice. The quotes make the name match as a whole, and the search covers all of the
        // override text, so a quoted member name at any depth in it drops that member.
        if (override.find(std::string("\"") + m.name + "\"") != std::string::npos)
            continue;
        // One member per line: AbsentListOrSerialIsAWarning cuts a member out by searching for
        // this newline.
        json += std::string("\"") + m.name + "\": " + m.value + ",\n";
    }
    // The override follows the last comma directly. Without an override the text ends in a comma
    // before the closing brace, and the check has to read that too.
    return json + override + "}";
}

// The ground the table stands on: its cases compare the complete list of findings, so a finding in
// the base would show up in nearly all of them. When many cases fail at once, look here first.
TEST(DatabaseCheckTest, TheGoodBaseHasNoFinding)
{
    const DatabaseCheck check = CheckDatabase(Database());
    ASSERT_TRUE(check.IsJson) << check.ParseError;
    EXPECT_TRUE(check.Findings.empty()) << WriteDatabaseCheckText(check, "base");
}

// One override of the good base and what the check must say about it. The name also becomes part
// of the test's name, so it has to be unique and made of letters, digits or underscores.
struct Case {
    const char* name;
    std::string members;                // replaces these lists of the good base
    std::vector<std::string> findings;  // exactly these, in this order
    const char* message;                // words the first finding's message has
};

class DatabaseCheckCases : public ::testing::TestWithParam<Case> {};

TEST_P(DatabaseCheckCases, ReportsExactlyTheseFindings)
{
    const DatabaseCheck check = CheckDatabase(Database(GetParam().members));
    // A slip in a row's JSON would leave Findings empty for the wrong reason; this stops with the
    // parser's message instead.
    ASSERT_TRUE(check.IsJson) << check.ParseError;
    // The whole list is compared, so an additional finding fails the case just as a missing one
    // does. On failure the text report is printed, with the messages that Locations leaves out.
    EXPECT_EQ(Locations(check), GetParam().findings) << WriteDatabaseCheckText(check, GetParam().name);
    // Guards the front() calls below, which are undefined on an empty vector.
    ASSERT_FALSE(check.Findings.empty());
    // A part of the message is enough, so the wording around it can change without touching the
    // table.
    EXPECT_NE(check.Findings.front().Message.find(GetParam().message), std::string::npos)
        << check.Findings.front().Message;
}

// An override replaces a list as a whole, so rows about a second entry repeat the good one as
// entry 0 and expect the finding at index 1. Findings follow the check's own order, not that of
// the text: in UnknownKeys "Extra" is written first and reported last. An empty array is a
// warning, null an error. For Serial, 9223372036854775808 is one past the largest 64-bit integer
// and so "not an integer", while 9223372036854775807 is read as one and rejected for being above
// 2147483647.
const Case kCases[] = {
    // What the loader refuses, in its own words, and missing or mistyped members.
    {"MissingMember",
     R"("UsbBlackList": [{"Vendor": "VIA Labs", "PID": "Any"}])",
     {"error UsbBlackList[0].OS"},
     "the loader refuses it: missing"},
    {"TextExpected",
     R"("UsbBlackList": [{"Vendor": "VIA Labs", "PID": "Any", "OS": 8}])",
     {"error UsbBlackList[0].OS"},
     "expected a text"},
    {"IntegerExpected",
     R"("CpuWhiteList": [{"CoreType": "7", "Generation": 4, "PerfTag": 790, "Flags": "K"}])",
     {"error CpuWhiteList[0].CoreType"},
     "expected an integer"},
    {"MinDriverThreeParts",
     R"("UsbWhiteList": [{"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "M", "MinDriver": "6.3.9600"}])",
     {"error UsbWhiteList[0].MinDriver"},
     "has fewer than four parts"},
    {"ListNotArray", R"("CpuBlackList": {})", {"error CpuBlackList"}, "expected an array"},
    {"EntryNotObject",
     R"("CpuBlackList": ["i3-2100", {"CoreType": 3, "Generation": 2, "PerfTag": 100, "Flags": ""}])",
     {"error CpuBlackList[0]"},
     "expected an object"},
    // Accepted by the loader, but not in the form the shipped database writes.
    {"VidNotFourDigits",
     R"("VideoCardVidMap": [{"Vendor": "AMD", "VID": "1002"}, {"Vendor": "NVIDIA", "VID": "110DE"}])",
     {"error VideoCardVidMap[1].VID"},
     "four hexadecimal digits"},
    {"PidStopsAtALetter",
     R"("UsbWhiteList": [{"Vendor": "Intel", "PID": "8D3G", "OS": "WIN_10", "DriverProvider": "M", "MinDriver": "1.2.3.4"}])",
     {"error UsbWhiteList[0].PID"},
     "four hexadecimal digits, or \"Any\""},
    {"PidFiveDigits",
     R"("VideoCardWhiteList": [{"Name": "x", "Vendor": "NVIDIA", "PID": "01B80", "RevID": "Any"}])",
     {"error VideoCardWhiteList[0].PID"},
     "four hexadecimal digits"},
    {"RevisionTwoDigits",
     R"("VideoCardWhiteList": [{"Name": "x", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "C7"}])",
     {"error VideoCardWhiteList[0].RevID"},
     "four hexadecimal digits (\"00C7\")"},
    {"RevisionOverOneByte",
     R"("VideoCardWhiteList": [{"Name": "x", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "01C7"}])",
     {"error VideoCardWhiteList[0].RevID"},
     "keeps only the low byte"},
    {"MinDriverFiveParts",
     R"("UsbWhiteList": [{"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "M", "MinDriver": "1.2.3.4.5"}])",
     {"error UsbWhiteList[0].MinDriver"},
     "the product reads 1.2.3.4"},
    {"OsTokenInLowerCase",
     R"("UsbWhiteList": [{"Vendor": "Intel", "PID": "8D31", "OS": "win_10", "DriverProvider": "M", "MinDriver": "1.2.3.4"}])",
     {"error UsbWhiteList[0].OS"},
     "not a system token"},
    {"UsbVendorNotInMap",
     R"("UsbBlackList": [{"Vendor": "Via Labs", "PID": "Any", "OS": "Any"}])",
     {"error UsbBlackList[0].Vendor"},
     "not in UsbVidMap"},
    {"AdapterVendorNotInMap",
     R"("VideoCardWhiteList": [{"Name": "x", "Vendor": "Nvidia", "PID": "1B80", "RevID": "Any"}])",
     {"error VideoCardWhiteList[0].Vendor"},
     "not in VideoCardVidMap"},
    {"VendorMappedTwice",
     R"("UsbVidMap": [{"Vendor": "Intel", "VID": "8086"}, {"Vendor": "VIA Labs", "VID": "1106"}, {"Vendor": "Intel", "VID": "8087"}])",
     {"error UsbVidMap[2].Vendor"},
     "already mapped by UsbVidMap[0]"},
    // Repeated entries.
    {"AdapterRepeated",
     R"("VideoCardWhiteList": [{"Name": "a", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "Any"}, {"Name": "b", "Vendor": "NVIDIA", "PID": "1b80", "RevID": "any"}])",
     {"error VideoCardWhiteList[1]"},
     "the same vendor, PID and revision as VideoCardWhiteList[0]"},
    {"AdapterOnWhiteAndMinimum",
     R"("VideoCardMinSpecList": [{"Name": "GTX 1080 again", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "ANY"}])",
     {"error VideoCardMinSpecList[0]"},
     "the same vendor, PID and revision as VideoCardWhiteList[0]"},
    {"UsbRepeated",
     R"("UsbBlackList": [{"Vendor": "VIA Labs", "PID": "Any", "OS": "Any"}, {"Vendor": "VIA Labs", "PID": "any", "OS": "Windows - Any Version"}])",
     {"error UsbBlackList[1]"},
     "the same vendor, PID and OS as UsbBlackList[0]"},
    {"ProcessorKeyRepeated",
     R"("CpuBlackList": [{"CoreType": 3, "Generation": 2, "PerfTag": 100, "Flags": ""}, {"CoreType": 3, "Generation": 2, "PerfTag": 100}])",
     {"error CpuBlackList[1]"},
     "the same entry as CpuBlackList[0]"},
    {"ProcessorNameRepeatedInAnotherCase",
     R"("CpuMinSpecList": [{"NameSubStr": "AMD FX(tm)-8350 "}, {"NameSubStr": "amd fx(TM)-8350 "}])",
     {"error CpuMinSpecList[1]"},
     "the same entry as CpuMinSpecList[0]"},
    // Warnings: both a pass list and the block list, and which one the rules let win.
    {"ProcessorKeyAlsoBlocked",
     R"("CpuBlackList": [{"CoreType": 3, "Generation": 2, "PerfTag": 100, "Flags": ""}, {"CoreType": 7, "Generation": 4, "PerfTag": 790, "Flags": "K"}])",
     {"warning CpuWhiteList[0]"},
     "also matched by CpuBlackList[1]; the black list wins"},
    {"ProcessorNameInsideABlockedName",
     R"("CpuBlackList": [{"NameSubStr": "AMD FX(tm)-8350 Eight-Core "}])",
     {"warning CpuMinSpecList[0]"},
     "the black list wins"},
    {"ProcessorOnWhiteAndMinimum",
     R"("CpuMinSpecList": [{"CoreType": 7, "Generation": 4, "PerfTag": 790, "Flags": "K"}])",
     {"warning CpuMinSpecList[0]"},
     "the white list wins"},
    {"UsbAlsoBlocked",
     R"("UsbWhiteList": [{"Vendor": "VIA Labs", "PID": "3483", "OS": "WIN_10", "DriverProvider": "VIA", "MinDriver": "1.2.3.4"}])",
     {"warning UsbWhiteList[0]"},
     "also matched by UsbBlackList[0]; the black list wins"},
    // Warnings: entries the rules never reach.
    {"KeyNoNameGives",
     R"("CpuWhiteList": [{"CoreType": 6, "Generation": 4, "PerfTag": 790, "Flags": "K"}, {"CoreType": 7, "Generation": 4, "PerfTag": 790, "Flags": "k"}, {"CoreType": 7, "Generation": 0, "PerfTag": 1790}])",
     {"warning CpuWhiteList[0]", "warning CpuWhiteList[1]", "warning CpuWhiteList[2]"},
     "no processor name gives"},
    {"EntryWithNothingToMatch",
     R"("CpuWhiteList": [{"NameSubStr": ""}])",
     {"warning CpuWhiteList[0]"},
     "matches no processor"},
    {"NameWithoutTrailingBlank",
     R"("CpuMinSpecList": [{"NameSubStr": "AMD FX(tm)-8350"}])",
     {"warning CpuMinSpecList[0].NameSubStr"},
     "also matches names that go on"},
    {"AdapterWithAnyProduct",
     R"("VideoCardWhiteList": [{"Name": "x", "Vendor": "NVIDIA", "PID": "Any", "RevID": "Any"}])",
     {"warning VideoCardWhiteList[0].PID"},
     "matches no adapter"},
    {"AdapterOfAVendorWithoutDrivers",
     R"("VideoCardVidMap": [{"Vendor": "AMD", "VID": "1002"}, {"Vendor": "NVIDIA", "VID": "10DE"}, {"Vendor": "Intel", "VID": "8086"}], "VideoCardWhiteList": [{"Name": "x", "Vendor": "Intel", "PID": "5912", "RevID": "Any"}])",
     {"warning VideoCardWhiteList[0].Vendor"},
     "UNKNOWN at best"},
    {"MinimumAdapterCoveredByWhite",
     R"("VideoCardMinSpecList": [{"Name": "GTX 1080 rev A1", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "00A1"}])",
     {"warning VideoCardMinSpecList[0]"},
     "never decides a verdict"},
    {"RevisionFF",
     R"("VideoCardWhiteList": [{"Name": "x", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "00FF"}])",
     {"warning VideoCardWhiteList[0].RevID"},
     "stands for any revision"},
    {"UsbOnASystemNotJudged",
     R"("UsbMinSpecList": [{"Vendor": "Intel", "PID": "1E31", "OS": "WIN_7_SP0", "DriverProvider": "M", "MinDriver": "1.2.3.4"}])",
     {"warning UsbMinSpecList[0].OS"},
     "USB is not judged on"},
    {"UsbAfterAnEntryThatCoversIt",
     R"("UsbBlackList": [{"Vendor": "VIA Labs", "PID": "Any", "OS": "Any"}, {"Vendor": "VIA Labs", "PID": "3483", "OS": "WIN_10"}])",
     {"warning UsbBlackList[1]"},
     "never reached: UsbBlackList[0] comes first"},
    // Warnings: empty lists and keys the product does not read.
    {"EmptyAndAbsentLists",
     R"("UsbMinSpecList": [], "CpuMinSpecList": null)",
     {"warning UsbMinSpecList", "error CpuMinSpecList"},
     "the list is empty"},
    {"UnknownKeys",
     R"("Extra": 1, "Comment": "silent", "UsbBlackList": [{"Comment": "silent", "Vendor": "VIA Labs", "Pid": "3483", "PID": "Any", "OS": "Any", "MinDriver": "1.2.3.4"}])",
     {"warning UsbBlackList[0].MinDriver", "warning UsbBlackList[0].Pid", "warning Extra"},
     "not read this key on the black list"},
    {"RepeatedKey",
     R"("VideoCardWhiteList": [{"Name": "x", "Vendor": "NVIDIA", "PID": "1B81", "RevID": "Any", "PID": "1B80"}])",
     {"warning VideoCardWhiteList[0].PID"},
     "the product reads the last one"},
    // The publication number: a positive integer, which the loader reads but never refuses.
    {"SerialAsText", R"("Serial": "7")", {"error Serial"}, "not an integer"},
    {"SerialFraction", R"("Serial": 7.5)", {"error Serial"}, "not an integer"},
    {"SerialPastInt64", R"("Serial": 9223372036854775808)", {"error Serial"}, "not an integer"},
    {"SerialZero", R"("Serial": 0)", {"error Serial"}, "not a positive integer"},
    // Above 2147483647 is a slip (a date with its time, a type's largest integer)
    // that would leave builds refusing every database published after it.
    {"SerialPastInt32", R"("Serial": 2147483648)", {"error Serial"}, "locks every installed build out of all later"},
    {"SerialADateAndTime", R"("Serial": 202612180215)", {"error Serial"}, "above 2147483647"},
    {"SerialLargestInt64", R"("Serial": 9223372036854775807)", {"error Serial"}, "above 2147483647"},
    // Where the scan for repeated keys cannot read what the loader reads (a raw
    // tab in a text), it says so instead of finding nothing.
    {"RepeatedKeysNotScanned",
     "\"Comment\": \"a\tb\", \"UsbVidMap\": [{\"Vendor\": \"Intel\", \"VID\": \"8086\", \"VID\": \"8086\"}, "
     "{\"Vendor\": \"VIA Labs\", \"VID\": \"1106\"}]",
     {"warning document"},
     "repeated keys were not looked for"},
    // Overlaps are the rules' own matching: a white-list entry for every Intel
    // controller on Windows 10 and a black-list one for one on every system meet.
    {"UsbEntriesMeetOnOneController",
     R"("UsbWhiteList": [{"Vendor": "Intel", "PID": "Any", "OS": "WIN_10", "DriverProvider": "Microsoft", "MinDriver": "6.3.9600.17393"}],
        "UsbBlackList": [{"Vendor": "VIA Labs", "PID": "Any", "OS": "Any"}, {"Vendor": "Intel", "PID": "8D31", "OS": "Any"}])",
     {"warning UsbWhiteList[0]"},
     "also matched by UsbBlackList[1]; the black list wins"},
    {"SubsysVidBesideRevId",
     R"("VideoCardWhiteList": [{"Name": "x", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "Any", "SubsysVID": "00C7"}])",
     {"warning VideoCardWhiteList[0].SubsysVID"},
     "not read when the entry has a RevID"},
};

// Names each test after its row instead of its position, so that adding a row in the middle does
// not rename the ones behind it.
INSTANTIATE_TEST_SUITE_P(Table, DatabaseCheckCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tests both sides of the upper bound: 2147483647 gives no finding, and one more gives an error.
TEST(DatabaseCheckTest, SerialUpTo2147483647PassesWithoutFinding)
{
    // The smallest allowed number, one in the form of a date, and the largest allowed number.
    for (const char* serial : {"1", "20261218", "2147483647"}) {
        const DatabaseCheck check = CheckDatabase(Database(std::string("\"Serial\": ") + serial));
        EXPECT_TRUE(check.Findings.empty()) << WriteDatabaseCheckText(check, serial);
    }
    const std::string text = WriteDatabaseCheckText(CheckDatabase(Database(R"("Serial": 2147483648)")), "db.json");
    // Position 0 means that the report opens with this finding; a mere search would also accept it
    // further down.
    EXPECT_EQ(text.find("error: Serial = 2147483648: above 2147483647: "), 0u) << text;
    // The summary line counts in words: "1 error" in the singular, but "0 warnings".
    EXPECT_NE(text.find("db.json: 1 error, 0 warnings\n"), std::string::npos) << text;
}

// A member that is missing altogether is milder than one that is there with the wrong type: this
// gives a warning, while null for a list is an error in the table above.
TEST(DatabaseCheckTest, AbsentListOrSerialIsAWarning)
{
    for (const std::string member : {"UsbMinSpecList", "Serial"}) {
        std::string json = Database();
        // The name with its quotes occurs once in the base text, as the key itself, so the first
        // hit is the start of the member's line.
        const std::size_t at = json.find("\"" + member + "\"");
        // Removes everything from the opening quote of the key through the newline. The count is
        // the newline's position plus one, minus the start; without the plus one an empty line
        // would stay behind.
        json.erase(at, json.find('\n', at) + 1 - at);
        const DatabaseCheck check = CheckDatabase(json);
        EXPECT_EQ(Locations(check), std::vector<std::string>{"warning " + member});
        // The comparison above does not stop the test, so this has to come before the access to
        // Findings[0].
        ASSERT_FALSE(check.Findings.empty());
        EXPECT_NE(check.Findings[0].Message.find("absent"), std::string::npos);
    }
}

// A broken Serial does not stop the product loading the lists; the line shows it as written.
TEST(DatabaseCheckTest, SerialThatIsNoIntegerIsAnErrorTheLoaderDoesNotRefuse)
{
    const DatabaseCheck check = CheckDatabase(Database(R"("Serial": "7")"));
    // The check has an error to report and the loader none, so Errors() and LoaderError have to be
    // read separately: a database can load and still be wrong.
    EXPECT_FALSE(check.LoaderError);
    const std::string text = WriteDatabaseCheckText(check, "db.json");
    // The value keeps its JSON quotes in the report, which shows that a text was written where a
    // number belongs.
    EXPECT_EQ(text.find("error: Serial = \"7\": not an integer"), 0u) << text;
    EXPECT_NE(text.find("db.json: 1 error, 0 warnings\n"), std::string::npos) << text;
}

// Five mistakes in three lists, to show that the check neither stops at the first one nor words
// the loader's refusal differently from the loader itself.
TEST(DatabaseCheckTest, EveryErrorOfOneFileInOneRunAndTheLoadersMessage)
{
    // The loader stops at the MinDriver; the check goes on and finds the rest.
    const std::string json = Database(
        R"("UsbWhiteList": [{"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "M", "MinDriver": "1.2"},
                            {"Vendor": "Intle", "PID": "8D3G", "OS": "WIN_10", "DriverProvider": "M", "MinDriver": "1.2.3.4"}],
           "CpuBlackList": [{"CoreType": "3"}],
           "VideoCardWhiteList": [{"Name": "x", "Vendor": "NVIDIA", "PID": "1B80", "RevID": "rev"}])");
    const DatabaseCheck check = CheckDatabase(json);
    // CpuBlackList is written before VideoCardWhiteList in the text but reported after it, so
    // lists come in the check's order. Inside UsbWhiteList[1] the vendor comes before the PID. The
    // processor entry has only a mistyped CoreType, and it yields this one finding, not others for
    // the keys it lacks.
    EXPECT_EQ(Locations(check),
              (std::vector<std::string>{"error UsbWhiteList[0].MinDriver", "error UsbWhiteList[1].Vendor",
                                        "error UsbWhiteList[1].PID", "error VideoCardWhiteList[0].RevID",
                                        "error CpuBlackList[0].CoreType"}));
    EXPECT_EQ(check.Errors(), 5u);

    CompatibilityDatabase db;
    std::string loaderError;
    // Gives the same text to the real loader, so the message compared below comes from the loader
    // and not from a copy kept in this test.
    ASSERT_FALSE(LoadCompatibilityDatabaseFromMemory(json, db, &loaderError));
    // LoaderError is dereferenced on the next line, so it has to be set.
    ASSERT_TRUE(check.LoaderError);
    EXPECT_EQ(*check.LoaderError, loaderError);
    const std::string text = WriteDatabaseCheckText(check, "db.json");
    // The refusal names only the mistake at which the loader stopped; the other four appear just
    // as error lines of their own.
    EXPECT_NE(text.find("The product refuses this database: " + loaderError + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("error: UsbWhiteList[1].PID = \"8D3G\": "), std::string::npos) << text;
    EXPECT_NE(text.find("db.json: 5 errors, 0 warnings\n"), std::string::npos) << text;
}

// All three texts are valid JSON, so IsJson holds and the mistake is an ordinary finding. It
// belongs to no list, hence the location "document" without index or key.
TEST(DatabaseCheckTest, RootThatIsNoObjectIsTheOneError)
{
    for (const char* json : {"[]", "42", "null"}) {
        const DatabaseCheck check = CheckDatabase(json);
        ASSERT_TRUE(check.IsJson) << json;
        EXPECT_EQ(Locations(check), std::vector<std::string>{"error document"}) << json;
    }
}

// Here there is no document to inspect, so the mistake is told through ParseError and Findings
// stays empty. A caller has to look at IsJson first, because an empty Findings alone does not mean
// a good database.
TEST(DatabaseCheckTest, TextThatIsNotJson)
{
    // An empty text, a text without a JSON value at its start, two roots in a row, and 100000 open
    // brackets. The last would cost a parser that calls itself for each bracket as many nested
    // calls; the check has to return with a parse error instead.
    for (const std::string& json :
         {std::string(), std::string("UsbWhiteList = []"), std::string("{} {}"), std::string(100000, '[')}) {
        const DatabaseCheck check = CheckDatabase(json);
        EXPECT_FALSE(check.IsJson);
        EXPECT_NE(check.ParseError.find("not a JSON document"), std::string::npos) << check.ParseError;
        EXPECT_TRUE(check.Findings.empty());
    }
    // Comments are part of the format.
    EXPECT_TRUE(CheckDatabase("// notes\n" + Database() + " /* end */").Findings.empty());
}

// Pins the exact warnings of the shipped database, so any new one fails here until it is either
// removed from the data or added to the list below.
TEST(DatabaseCheckTest, CompiledInDatabaseHasNoErrorAndTheseWarnings)
{
    std::string content, error;
    // Reads the file from the source tree with the size limit MaxDatabaseBytes. An assertion is
    // used because an unreadable file would otherwise appear below as a text that is not JSON.
    ASSERT_EQ(
        ReadWholeFile(PathFromUtf8(SourceDir() + "/ui/resources/Compatibility.json"), MaxDatabaseBytes, content, error),
        FileReadStatus::Ok)
        << error;
    const DatabaseCheck check = CheckDatabase(content);
    EXPECT_EQ(check.Errors(), 0u) << WriteDatabaseCheckText(check, "Compatibility.json");
    EXPECT_FALSE(check.LoaderError);
    // Each one stays on purpose; docs/maker-guide.md says why. The i7-2600K's key is on
    // the minimum and the black list; where it stands is found by its content.
    CompatibilityDatabase db;
    // Loaded only to find the positions of the entries; the check itself works on the text.
    ASSERT_TRUE(LoadCompatibilityDatabaseFromMemory(content, db));
    // Finds the entry by its key, the split of 2600K into generation 2, tag 600 and flag K, and
    // returns its index in the form Locations uses. Entries can then be added or moved without
    // changing the expected text.
    auto at = [](const std::vector<CpuRequirement>& list) {
        const auto it = std::find_if(list.begin(), list.end(), [](const CpuRequirement& e) {
            return e.CoreType == 7 && e.Generation == 2 && e.PerfTag == 600 && e.Flags == L"K";
        });
        // An ASSERT cannot be used in a lambda that returns a value, so a missing entry is
        // recorded as a failure and the function goes on. The index is then the size of the list,
        // which is computed without dereferencing the end iterator.
        EXPECT_NE(it, list.end());
        return "[" + std::to_string(it - list.begin()) + "]";
    };
    // The first warning concerns the whole list and has no index; the second points to a single
    // entry.
    EXPECT_EQ(Locations(check),
              (std::vector<std::string>{"warning UsbMinSpecList", "warning CpuMinSpecList" + at(db.CpuMinSpecList)}));
    // Keeps the access to Findings[1] within range, since the comparison above lets the test go on
    // after a failure.
    ASSERT_EQ(check.Findings.size(), 2u);
    // The warning stands on the minimum-list entry, and its message has to name the black-list
    // entry that overlaps it.
    EXPECT_NE(check.Findings[1].Message.find("CpuBlackList" + at(db.CpuBlackList)), std::string::npos);
}

// Uses three kinds of finding, on one key of an entry, on a whole list and on an unknown root
// member, to show which JSON members are filled for each.
TEST(DatabaseCheckTest, JsonCarriesEachFindingWithItsValue)
{
    const DatabaseCheck check = CheckDatabase(Database(
        R"("UsbBlackList": [{"Vendor": "VIA Labs", "PID": "Any", "OS": 8}], "CpuMinSpecList": [], "Extra": {"a": [1]})"));
    // The file name contains quotes on purpose: they have to be escaped for the output to parse,
    // and the parsed value must give the original name back.
    const std::string json = WriteDatabaseCheckJson(check, "db \"1\".json");
    rapidjson::Document doc;
    // The output is read back with a parser, so spacing and member order are free. It must stop on
    // a parse error, as the lookups below need an object.
    ASSERT_FALSE(doc.Parse(json.c_str()).HasParseError()) << json;
    EXPECT_STREQ(doc["File"].GetString(), "db \"1\".json");
    // False because of the mistyped OS alone: it is what LoaderError names, and the two warnings
    // do not keep a database from loading.
    EXPECT_FALSE(doc["Loads"].GetBool());
    EXPECT_STREQ(doc["LoaderError"].GetString(), "UsbBlackList[0].OS: expected a text");
    EXPECT_EQ(doc["Errors"].GetInt(), 1);
    EXPECT_EQ(doc["Warnings"].GetInt(), 2);
    const auto& findings = doc["Findings"];
    // The findings are reached by position below, so their number has to be right first.
    ASSERT_EQ(findings.Size(), 3u) << json;
    EXPECT_STREQ(findings[0]["Severity"].GetString(), "error");
    EXPECT_STREQ(findings[0]["List"].GetString(), "UsbBlackList");
    EXPECT_EQ(findings[0]["Index"].GetInt(), 0);
    EXPECT_STREQ(findings[0]["Key"].GetString(), "OS");
    EXPECT_TRUE(findings[0]["Value"].IsInt()) << json;  // the value as it was written, not as a text
    // A finding on a whole list still writes Index, Key and Value, as null, so a reader can look
    // them up without testing whether they exist.
    EXPECT_TRUE(findings[1]["Index"].IsNull());
    EXPECT_TRUE(findings[1]["Key"].IsNull());
    EXPECT_TRUE(findings[1]["Value"].IsNull());
    EXPECT_STREQ(findings[2]["List"].GetString(), "Extra");
}

}  // namespace
}  // namespace Compat
}  // namespace HVX
