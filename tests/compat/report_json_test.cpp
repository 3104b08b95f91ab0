// Results JSON: layout pinned byte for byte by golden files, escaping, and
// reading a results file back as a mock machine.
#include "CheckerTestSupport.h"
#include "compat/LocalTime.h"
#include "compat/ReportJson.h"
#include "machine/MockMachine.h"
#include "machine/TextConvert.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

using namespace HVX::Compat;
using namespace HVX::Compat::Testing;

namespace {

// All but one of the reports below are written at this clock, so their two time members come out
// the same in each run. The exception is the test for times past 2038.
constexpr std::int64_t kFixedClock = 1700000000;  // Tue Nov 14 22:13:20 2023 UTC
// How the golden files show kFixedClock: the C library's "%c %Z" of glibc.
constexpr const char* kGoldenClockText = "Tue Nov 14 22:13:20 2023 UTC";

// kFixedClock as this platform's C library writes it ("11/14/23 22:13:20 ..." on Windows).
std::string PlatformClockText()
{
    // The struct starts zeroed and takes the broken-down local time, which is UTC once the
    // fixture's SetUp has run.
    std::tm local{};
    ToLocalTime(kFixedClock, local);
    char text[128];
    // strftime returns the number of characters written without the terminating null, so the
    // string gets exactly the text. If the text did not fit the 128 bytes it would return 0 and
    // the string would be empty.
    return std::string(text, std::strftime(text, sizeof text, "%c %Z", &local));
}

// The fixture puts local time on UTC before each test. The written reports hold a local time text
// with a zone name, so without this step the golden files would match only on machines that
// already run in UTC.
class ReportJson : public ::testing::Test {
protected:
    void SetUp() override { UseUtcLocalTime(); }

    // RIGSCOUT_UPDATE_GOLDEN=1 rewrites the files instead of comparing.
    static void ExpectGolden(const std::string& name, const std::string& text)
    {
        const std::string path = SourceDir() + "/tests/compat/golden/" + name;
        // Only the presence of the variable counts, so a value of 0 also rewrites the files. Such
        // a run returns before any comparison and proves nothing about the layout.
        if (std::getenv("RIGSCOUT_UPDATE_GOLDEN")) {
            // Binary mode keeps Windows from turning \n into \r\n, which would break the byte for
            // byte comparison. The stream is a temporary, so it is flushed and closed at the end
            // of this statement.
            std::ofstream(path, std::ios::binary) << text;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        // A fatal assertion returns from this helper only, and the test that called it carries on.
        // It also requires the helper to return void.
        ASSERT_TRUE(in) << path;
        std::stringstream ss;
        ss << in.rdbuf();
        std::string expected = ss.str();
        const size_t clock = expected.find(kGoldenClockText);
        // The clock text is swapped in the expected side, not in the report, so the report's bytes
        // are compared untouched. Only the first occurrence is replaced, and a golden file without
        // the text is compared as it stands.
        if (clock != std::string::npos)
            expected.replace(clock, std::strlen(kGoldenClockText), PlatformClockText());
        EXPECT_EQ(text, expected) << "golden file " << path;
    }
};

// One report that reaches every member form: all three lists, matched items,
// negative numbers, a parse failure and a LUID with both halves.
CompatReport FullReport()
{
    // The base machine must bring at least one processor, since CpuList[0] is edited in place. The
    // lists are then extended, and the whole machine is judged as a mock, so the report holds
    // verdicts as well as facts.
    CompatReport m = GoodMachine();
    m.Os.Name = L"Windows 10 Pro 64-bit";
    m.CpuList[0].Level = 6;
    m.CpuList[0].Model = 60;
    m.CpuList[0].Stepping = 3;
    m.CpuList[0].MaxFrequencyMhz = 4001;
    m.CpuList.push_back(Cpu(L"AMD FX(tm)-8350 Eight-Core Processor", L"AuthenticAMD", 8));
    VideoCardInfo nv = Gpu(L"NVIDIA GeForce GTX 1080", 0x10DE, 0x1B80, L"10.18.13.6447", 0xA1);
    m.VideoCardList.push_back(nv);
    m.UsbControllerList.push_back(Usb(0x1106, 0x3483, 3, L"VIA", {-1, -1, -1, -1}));
    m.UsbControllerList.push_back(Usb(0x8086, 0x7020, 1, L"Microsoft", {5, 1, 2600, 0}));

    auto probe = std::make_shared<FakeProbe>();
    // This answer is part of what the verdicts rest on. The read-back test at the end must give
    // its own probe the same one, or judging again could come out differently.
    probe->hybridByVendor[0x10DE] = HybridGraphicsStatus::CoprocQueryFailure;
    CompatChecker checker(probe);
    CompatReport r = checker.Evaluate(EmbeddedDatabase(), &m);
    // The LUIDs are set after Evaluate, so they affect what is written but not the verdicts.
    // 0xDEADBEEF has its top bit set and -2 is negative, which shows a writer that mixes up signed
    // and unsigned halves.
    r.VideoCardList[0].LUID = AdapterLuid{0x1234, 0};
    r.VideoCardList[1].LUID = AdapterLuid{0xDEADBEEF, -2};
    // The accented letter makes the writer convert a wide string outside ASCII in this list too.
    r.InternalErrors.push_back(L"Probe note \u00e9");
    // Pinned so the golden file does not depend on the help-link build setting.
    r.UsbHelpUrl = "https://go.halvex.example/64926";
    return r;
}

}  // namespace

TEST_F(ReportJson, FailedLoadReportMatchesGolden)
{
    CompatChecker checker(std::make_shared<FakeProbe>());
    // Empty bytes hold no database, which gives the failed load, and the null pointer means there
    // is no mock machine.
    const CompatReport r = checker.EvaluateBytes("", nullptr);
    ExpectGolden("report_failed_load.json", WriteReportJson(r, std::nullopt, kFixedClock));
}

TEST_F(ReportJson, FullReportMatchesGolden)
{
    ExpectGolden("report_full.json", WriteReportJson(FullReport(), std::nullopt, kFixedClock));
}

TEST_F(ReportJson, DeviceIdOnlyWhenGiven)
{
    const CompatReport r = FullReport();
    const std::string without = WriteReportJson(r, std::nullopt, kFixedClock);
    const std::string with = WriteReportJson(r, std::string("abc123"), kFixedClock);
    // Without a value the member is left out altogether, not written empty or null.
    EXPECT_EQ(without.find("DeviceId"), std::string::npos);
    // The searched text spans the neighbouring members, so it pins the place, the indent of four
    // spaces and the separators as well as the value.
    EXPECT_NE(with.find("\"Timestamp_str\": \"" + PlatformClockText() +
                        "\",\n    \"DeviceId\": \"abc123\",\n    \"OverallResult\""),
              std::string::npos);
    // The text ends at the closing brace. A line break added there would also change both golden
    // files.
    EXPECT_NE(with.back(), '\n');
    EXPECT_EQ(with.back(), '}');
}

// A 32-bit Windows C library keeps time_t in 32 bits, and a run after January 2038 would
// record a time before 1970 through it.
TEST_F(ReportJson, ClockPast2038IsWrittenWhole)
{
    // The largest signed 32-bit time is 2147483647. Cut to 32 bits this value would become
    // 2240697600 - 4294967296 = -2054269696, a time in 1904.
    const std::int64_t late = INT64_C(2240697600);  // Wed Jan  2 00:00:00 2041 UTC
    // The comma in the searched text makes sure that the number ends there and was not written
    // with more digits or a fraction.
    const std::string text = WriteReportJson(FullReport(), std::nullopt, late);
    EXPECT_NE(text.find("\"Timestamp\": 2240697600,"), std::string::npos);
    std::tm local{};
    ASSERT_TRUE(ToLocalTime(late, local));
    EXPECT_EQ(local.tm_year + 1900, 2041);
    // tm_year counts from 1900, so 2041 is stored as 141. tm_yday counts from 0, so January 2 is
    // day 1.
    EXPECT_EQ(local.tm_yday, 1);
}

TEST_F(ReportJson, StringsAreEscapedMinimally)
{
    // A default report with one processor is enough here, because only the written form of its
    // name is checked.
    CompatReport r;
    CpuInfo c;
    // The name mixes characters that must be escaped with some that need not be: the slash, the
    // two letters outside ASCII and the HTML comment marks.
    c.Name = L"Q\"B\\S/T\tN\nR\rF\fB\bC\x01\x1f"
             L"\u00e9\u2122<!-- -->";
    // The null is appended on its own because assigning from a literal stops at the first null,
    // which would lose the rest of the name.
    c.Name.push_back(L'\0');
    c.Name += L"end";
    r.CpuList.push_back(c);
    const std::string json = WriteReportJson(r, std::nullopt, kFixedClock);
    const std::string expected = "\"Name\": \"Q\\\"B\\\\S/T\\tN\\nR\\rF\\fB\\bC\\u0001\\u001F"
                                 "\xC3\xA9\xE2\x84\xA2<!-- -->\\u0000end\"";
    EXPECT_NE(json.find(expected), std::string::npos) << json;

    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    ASSERT_FALSE(doc.HasParseError());
    // The lengths are compared because reading the value as a C string would stop at the embedded
    // null. Here both should be 36 bytes: 32 ASCII characters, the null among them stored as one
    // byte, plus... the two others take five bytes between them.
    EXPECT_EQ(doc["CpuList"][0]["Name"].GetStringLength(), WideToUtf8(c.Name).size());
}

TEST_F(ReportJson, ResultsFileReadsBackAsMockMachine)
{
    const CompatReport original = FullReport();
    // The source report has been judged, so its file carries verdicts. The loader must bring back
    // the machine's facts and leave the verdicts at their unjudged defaults.
    const CompatReport back = LoadMockMachine(WriteReportJson(original, std::nullopt, kFixedClock));

    // This must be fatal: the loop indexes both lists by the size of one, and would run past the
    // end if the other were shorter.
    ASSERT_EQ(back.CpuList.size(), original.CpuList.size());
    for (size_t i = 0; i < back.CpuList.size(); ++i) {
        const CpuInfo &a = original.CpuList[i], &b = back.CpuList[i];
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.Manufacturer, a.Manufacturer);
        EXPECT_EQ(b.Level, a.Level);
        EXPECT_EQ(b.Model, a.Model);
        EXPECT_EQ(b.Stepping, a.Stepping);
        EXPECT_EQ(b.NumberOfCores, a.NumberOfCores);
        EXPECT_EQ(b.NumberOfLogicalProcessors, a.NumberOfLogicalProcessors);
        EXPECT_EQ(b.MaxFrequencyMhz, a.MaxFrequencyMhz);
        EXPECT_EQ(b.Compatibility, CompatResult::UNKNOWN);
    }
    ASSERT_EQ(back.VideoCardList.size(), original.VideoCardList.size());
    for (size_t i = 0; i < back.VideoCardList.size(); ++i) {
        const VideoCardInfo &a = original.VideoCardList[i], &b = back.VideoCardList[i];
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.DriverVersion, a.DriverVersion);
        EXPECT_EQ(b.VendorId, a.VendorId);
        EXPECT_EQ(b.ProductId, a.ProductId);
        EXPECT_EQ(b.SubsysVendorId, a.SubsysVendorId);
        // The revision is compared with the low byte of SubsysVendorId, not with the original's
        // own field. A SubsysVendorId of 0x12A1, for example, gives 0xA1.
        EXPECT_EQ(b.SubsysRevId, uint8_t(a.SubsysVendorId & 0xFF));
        EXPECT_EQ(b.VRamMb, a.VRamMb);
        EXPECT_EQ(b.WhitelistName, L"");
        // FullReport gave the first two adapters nonzero LUIDs, so a zero here shows that the
        // loader does not carry them over.
        EXPECT_EQ(b.LUID.AsUInt64(), 0u);
        EXPECT_EQ(b.Compatibility, CompatResult::UNKNOWN);
    }
    EXPECT_EQ(back.RamMb, original.RamMb);
    EXPECT_EQ(back.Os.Name, original.Os.Name);
    EXPECT_EQ(back.Os.Is64bit, original.Os.Is64bit);
    EXPECT_EQ(back.Os.IsServer, original.Os.IsServer);
    EXPECT_EQ(back.Os.IsVistaOrGreater, original.Os.IsVistaOrGreater);
    EXPECT_EQ(back.Os.Version, original.Os.Version);
    ASSERT_EQ(back.UsbControllerList.size(), original.UsbControllerList.size());
    for (size_t i = 0; i < back.UsbControllerList.size(); ++i) {
        const UsbController &a = original.UsbControllerList[i], &b = back.UsbControllerList[i];
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.VendorId, a.VendorId);
        EXPECT_EQ(b.ProductId, a.ProductId);
        EXPECT_EQ(b.UsbMajorVersion, a.UsbMajorVersion);
        EXPECT_EQ(b.ProgIf, a.ProgIf);
        EXPECT_EQ(b.DriverDescription, a.DriverDescription);
        EXPECT_EQ(b.DriverProvider, a.DriverProvider);
        // The list includes a driver version of four times -1, so negative parts must survive the
        // round trip as well.
        EXPECT_EQ(b.DriverVersion, a.DriverVersion) << i;
        EXPECT_EQ(b.Compatibility, UsbSpecificResult::UNKNOWN);
        // A vendor of -1 is the state of a controller that no list entry has matched.
        EXPECT_EQ(b.MatchedRefernce.VendorId, -1);
    }
    EXPECT_EQ(back.OverallResult, CompatResult::UNKNOWN);
    EXPECT_FALSE(back.MatchedCpu);

    // And judging the read-back machine gives the same verdicts again.
    auto probe = std::make_shared<FakeProbe>();
    // The same hybrid answer as in FullReport, because it comes from the probe and can change a
    // verdict.
    probe->hybridByVendor[0x10DE] = HybridGraphicsStatus::CoprocQueryFailure;
    CompatChecker checker(probe);
    const CompatReport again = checker.Evaluate(EmbeddedDatabase(), &back);
    EXPECT_EQ(again.OverallResult, original.OverallResult);
    EXPECT_EQ(again.CpuResult, original.CpuResult);
    EXPECT_EQ(again.VideoCardResult, original.VideoCardResult);
    EXPECT_EQ(again.UsbResultSpecific, original.UsbResultSpecific);
}

// A report folder's file: who ran the check, by which database, whether the
// verdicts are a mock machine's and what it would take to pass, between the time
// stamps and the verdicts; a reader gets the mark back, and a file written before
// it existed reads as unmarked.
TEST_F(ReportJson, ReportFileCarriesItsOriginAndTheMockMark)
{
    using Members = std::vector<std::pair<std::string, std::string>>;
    // The first row has a serial and an empty remediation, which is written as {}. The second has
    // no serial, and then the DatabaseSerial member is missing altogether instead of being null.
    const struct {
        std::optional<std::int64_t> serial;
        bool mock;
        Members remediation;
        const char* members;
    } cases[] = {
        {12,
         false,
         {},
         "\"Host\": \"LAB-07\",\n    \"DeviceId\": \"3fa9\",\n    \"Database\": \"built-in\",\n"
         "    \"DatabaseSerial\": 12,\n    \"Mock\": false,\n    \"Remediation\": {},\n"},
        {std::nullopt,
         true,
         {{"RamResult", "Part"}, {"VideoCardResult", "Driver"}},
         "\"Host\": \"LAB-07\",\n    \"DeviceId\": \"3fa9\",\n    \"Database\": \"built-in\",\n    \"Mock\": true,\n"
         "    \"Remediation\": {\n        \"RamResult\": \"Part\",\n        \"VideoCardResult\": \"Driver\"\n    },\n"},
    };
    for (const auto& c : cases) {
        ReportOrigin origin;
        origin.Host = "LAB-07";
        origin.DeviceId = "3fa9";
        origin.Database = "built-in";
        origin.DatabaseSerial = c.serial;
        origin.Mock = c.mock;
        origin.Remediation = c.remediation;
        const std::string json = WriteReportFileJson(FullReport(), origin, kFixedClock);
        // The expected members are enclosed by the time text before and OverallResult after, so a
        // member that is added, dropped or moved between them breaks the match.
        EXPECT_NE(json.find("\"Timestamp_str\": \"" + PlatformClockText() + "\",\n    " + c.members +
                            "    \"OverallResult\""),
                  std::string::npos)
            << json;

        MockMachineStatus status;
        RecordedResults recorded;
        LoadMockMachine(json, &status, &recorded);
        EXPECT_TRUE(status.Valid) << status.Error;
        // The comparison is between optionals, so in the unmarked row the reader must return a
        // present false. A missing mark would not be equal to it.
        EXPECT_EQ(recorded.Mock, std::optional<bool>(c.mock));
        EXPECT_EQ(recorded.Host, std::optional<std::string>("LAB-07"));
    }

    RecordedResults older;
    // WriteReportJson writes a device id but none of the origin members, which stands for the
    // older kind of file. The status is not wanted here, so null is passed for it.
    LoadMockMachine(WriteReportJson(FullReport(), std::string("3fa9"), kFixedClock), nullptr, &older);
    EXPECT_FALSE(older.Mock.has_value());
}
