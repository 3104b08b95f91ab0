// The discovery line Intune's custom compliance reads: its members, their types,
// one line, and what it says for the sample machines and for odd facts.

#include "tests/compat/CheckerTestSupport.h"

#include "ToolVersion.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "reports/Compliance.h"
#include "reports/Remediation.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace HVX {
namespace Reports {
namespace {

using namespace Compat;
using namespace Compat::Testing;

// In the order written; the rules file names Level, DatabaseSerial and Version.
const char* const kMembers[] = {"Overall", "OperatingSystem", "Memory",  "Usb",  "Processor",  "Graphics",
                                "Level",   "DatabaseSerial",  "Version", "Mock", "Remediation"};
// Overall comes first and the categories follow in the order of the result array in
// LineOfEachSampleMachine, which reads kVerdictMembers[i + 1] for category i. So i = 0, the
// OsResult, is compared with "OperatingSystem". Reordering one without the other compares the
// wrong pair.
const char* const kVerdictMembers[] = {"Overall", "OperatingSystem", "Memory", "Usb", "Processor", "Graphics"};

// Judges a sample machine from examples/ against the embedded database. A failed read is recorded
// by EXPECT_EQ, because ASSERT cannot be used in a function that returns a value, so the loader
// still runs on whatever content holds.
CompatReport Example(const std::string& name)
{
    std::string content, error;
    EXPECT_EQ(ReadWholeFile(PathFromUtf8(SourceDir() + "/examples/" + name), 1u << 20, content, error),
              FileReadStatus::Ok)
        << name << ": " << error;
    const CompatReport mock = LoadMockMachine(content);
    CompatChecker checker;
    return checker.Evaluate(EmbeddedDatabase(), &mock);
}

// The line parsed, after the checks every line must pass: one line, small, an object
// of exactly the members in their order, each of its type.
rapidjson::Document ParseLine(const std::string& line)
{
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_LE(line.size(), kComplianceMaxBytes);
    rapidjson::Document doc;
    doc.Parse(line.c_str(), line.size());
    EXPECT_FALSE(doc.HasParseError()) << line;
    // The EXPECT_FALSE above records a failure but does not stop, so the return here keeps the
    // member loop off a value without members, on which RapidJSON asserts. Callers get an empty
    // object, on which HasMember still works, and their own ASSERT_TRUE ends the test before they
    // read a value.
    if (doc.HasParseError() || !doc.IsObject()) {
        ADD_FAILURE() << "not a JSON object: " << line;
        doc.SetObject();
        return doc;
    }
    // The names are compared as one ordered list, so a missing, extra, repeated or misplaced
    // member fails here. HasMember alone would not notice a second copy of a member.
    std::vector<std::string> names;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it)
        names.emplace_back(it->name.GetString());
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kMembers), std::end(kMembers))) << line;

    const std::set<std::string> verdicts = {"PASS", "MINSPEC", "FAIL", "UNKNOWN"};
    for (const char* member : kVerdictMembers) {
        // The order of the && matters: operator[] on an absent member and GetString on another
        // type are assertion failures in RapidJSON, not false results.
        EXPECT_TRUE(doc.HasMember(member) && doc[member].IsString() && verdicts.count(doc[member].GetString()))
            << member << " in " << line;
    }
    EXPECT_TRUE(doc.HasMember("Level") && doc["Level"].IsInt()) << line;
    // IsInt64 also accepts small numbers, so Serial 3 and 9223372036854775807 both pass. IsInt
    // would turn the larger one down.
    EXPECT_TRUE(doc.HasMember("DatabaseSerial") && doc["DatabaseSerial"].IsInt64()) << line;
    EXPECT_TRUE(doc.HasMember("Version") && doc["Version"].IsString()) << line;
    EXPECT_TRUE(doc.HasMember("Mock") && doc["Mock"].IsBool()) << line;
    EXPECT_TRUE(doc.HasMember("Remediation") && doc["Remediation"].IsString()) << line;
    return doc;
}

TEST(ComplianceTest, LineOfEachSampleMachine)
{
    // Level follows the overall verdict: PASS 0, MINSPEC 1, FAIL 2, UNKNOWN 3. The samples reach
    // all of these, so a verdict given the wrong number shows up here.
    const struct {
        const char* file;
        const char* overall;
        int level;
    } cases[] = {
        {"recommended-desktop.json", "PASS", 0},
        {"minimum-desktop.json", "MINSPEC", 1},
        {"old-machine.json", "FAIL", 2},
        {"outdated-driver-desktop.json", "UNKNOWN", 3},
        {"server.json", "FAIL", 2},
        {"hybrid-laptop.json", "FAIL", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CompatReport report = Example(c.file);
        ComplianceFacts facts;
        facts.DatabaseSerial = report.DatabaseSerial;
        facts.Mock = true;
        facts.Remediation = ComplianceRemediation(report, EmbeddedDatabase());
        const rapidjson::Document doc = ParseLine(ComplianceLine(report, facts));
        // ParseLine may hand back an empty object, and reading a member of that would assert. The
        // loop is in the test body, so a failure here also ends the samples still to come.
        ASSERT_TRUE(doc.HasMember("Level"));

        EXPECT_STREQ(doc["Overall"].GetString(), c.overall);
        EXPECT_EQ(doc["Level"].GetInt(), c.level);
        // The categories as the verdict table prints them.
        const CompatResult categories[] = {report.OsResult, report.RamResult, report.UsbResult, report.CpuResult,
                                           report.VideoCardResult};
        for (std::size_t i = 0; i < std::size(categories); ++i)
            EXPECT_EQ(doc[kVerdictMembers[i + 1]].GetString(), CompatResultText(categories[i]))
                << kVerdictMembers[i + 1];
        EXPECT_EQ(doc["DatabaseSerial"].GetInt64(), EmbeddedDatabase().Serial.Number);
        EXPECT_STREQ(doc["Version"].GetString(), ToolVersion);
        EXPECT_TRUE(doc["Mock"].GetBool());

        // Each class once, by its name; a machine that passes needs none.
        std::stringstream classes(doc["Remediation"].GetString());
        std::set<std::string> seen;
        // "A;B" yields A and B, while an empty string yields nothing and leaves seen empty. A
        // doubled separator would hand an empty name to ParseRemediation.
        for (std::string name; std::getline(classes, name, ';');) {
            EXPECT_TRUE(ParseRemediation(name).has_value()) << name;
            EXPECT_TRUE(seen.insert(name).second) << name << " twice";
        }
        if (c.level == 0) {
            EXPECT_TRUE(seen.empty());
        }
    }
}

TEST(ComplianceTest, OddFactsStayInTheirTypes)
{
    // The reports below are filled by hand, so a value the checker does not produce for a sample
    // can reach ComplianceLine.
    const auto bad = static_cast<CompatResult>(7);
    const struct {
        const char* name;
        CompatResult overall;
        CompatResult graphics;
        std::optional<std::int64_t> serial;
        bool mock;
        std::string remediation;
        const char* wantOverall;
        int wantLevel;
        const char* wantGraphics;
        std::int64_t wantSerial;
    } cases[] = {
        // A verdict outside the four counts as UNKNOWN, as the exit status counts it.
        {"verdict out of range", bad, bad, 12, false, "", "UNKNOWN", 3, "UNKNOWN", 12},
        // No Serial is 0, below every published one, so a minimum Serial fails.
        {"database without Serial", CompatResult::MINSPEC, CompatResult::PASS, std::nullopt, false, "Driver", "MINSPEC",
         1, "PASS", 0},
        {"largest Serial", CompatResult::PASS, CompatResult::PASS, std::numeric_limits<std::int64_t>::max(), true, "",
         "PASS", 0, "PASS", std::numeric_limits<std::int64_t>::max()},
        {"text that needs escaping", CompatResult::FAIL, CompatResult::FAIL, 3, true, "Part\";\\\n", "FAIL", 2, "FAIL",
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompatReport report;
        report.OverallResult = c.overall;
        // Holding these at PASS leaves Overall and Graphics as the verdicts that vary. Overall is
        // set on its own and need not follow from the categories: the row without Serial has
        // MINSPEC overall while each category passes.
        report.OsResult = report.RamResult = report.UsbResult = report.CpuResult = CompatResult::PASS;
        report.VideoCardResult = c.graphics;
        ComplianceFacts facts;
        facts.DatabaseSerial = c.serial;
        facts.Mock = c.mock;
        facts.Remediation = c.remediation;
        const rapidjson::Document doc = ParseLine(ComplianceLine(report, facts));
        ASSERT_TRUE(doc.HasMember("Remediation"));
        EXPECT_STREQ(doc["Overall"].GetString(), c.wantOverall);
        EXPECT_EQ(doc["Level"].GetInt(), c.wantLevel);
        EXPECT_STREQ(doc["Graphics"].GetString(), c.wantGraphics);
        EXPECT_EQ(doc["DatabaseSerial"].GetInt64(), c.wantSerial);
        EXPECT_EQ(doc["Mock"].GetBool(), c.mock);
        // For the escaping row the raw line may hold no line break, yet the parsed value must give
        // back the quote, the backslash and the line feed. Both hold only if the writer escapes
        // them.
        EXPECT_EQ(doc["Remediation"].GetString(), c.remediation);
    }
}

}  // namespace
}  // namespace Reports
}  // namespace HVX
