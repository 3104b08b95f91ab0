// Advice after a verdict: why, and what would pass, from the database in use.

#include "tests/compat/CheckerTestSupport.h"

#include "reports/Advice.h"
#include "machine/FileRead.h"
#include "compat/Rules.h"
#include "machine/MockMachine.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

namespace HVX {
namespace Reports {
namespace {

using namespace Compat;
using namespace Compat::Testing;

CompatReport Example(const std::string& name)
{
    std::string content, error;
    EXPECT_EQ(ReadWholeFile(PathFromUtf8(SourceDir() + "/examples/" + name), 1u << 20, content, error),
              FileReadStatus::Ok)
        << name << ": " << error;
    return LoadMockMachine(content);
}

const AdviceBlock* Find(const std::vector<AdviceBlock>& advice, const std::string& category)
{
    for (const auto& b : advice) {
        if (b.Category == category)
            return &b;
    }
    return nullptr;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part)
{
    for (const auto& t : texts) {
        if (t.find(part) != std::string::npos)
            return true;
    }
    return false;
}

const AdviceList* FindList(const AdviceBlock& b, const std::string& titlePart)
{
    for (const auto& l : b.WouldPass) {
        if (l.Title.find(titlePart) != std::string::npos)
            return &l;
    }
    return nullptr;
}

TEST(AdviceTest, ExplainsTheSampleMachines)
{
    struct Case {
        const char* file;
        const char* category;  // nullptr: no advice at all
        CompatResult result;
        const char* why;
    } cases[] = {
        {"recommended-desktop.json", nullptr, CompatResult::PASS, ""},
        {"outdated-driver-desktop.json", "Graphics", CompatResult::UNKNOWN,
         "driver 15.201.1151.1008 is older than 16.150.0.0, the oldest AMD driver accepted"},
        {"old-machine.json", "Memory", CompatResult::FAIL, "4095 MiB (4.0 GB) installed, 7680 MiB (7.5 GB) needed"},
        {"old-machine.json", "Operating system", CompatResult::FAIL, "Windows 7 without Service Pack 1"},
        {"old-machine.json", "Processor", CompatResult::FAIL, "neither a Core i3/i5/i7/i9 nor a Xeon"},
        {"server.json", "Operating system", CompatResult::FAIL, "is a server edition"},
        {"server.json", "USB", CompatResult::UNKNOWN, "not judged on a server edition"},
        {"minimum-desktop.json", "Processor", CompatResult::MINSPEC,
         "AMD FX(tm)-8350 Eight-Core Processor\" is on "
         "the minimum list"},
        {"minimum-desktop.json", "USB", CompatResult::MINSPEC, "no USB 3 host controller, USB 2 only"},
        {"minimum-desktop.json", "Graphics", CompatResult::MINSPEC, "on the minimum list as \"AMD RX 470\""},
    };
    for (const Case& c : cases) {
        const CompatReport report = RunMock(Example(c.file));
        const auto advice = BuildAdvice(report, EmbeddedDatabase());
        if (!c.category) {
            EXPECT_TRUE(advice.empty()) << c.file;
            continue;
        }
        const AdviceBlock* b = Find(advice, c.category);
        ASSERT_NE(b, nullptr) << c.file << " " << c.category;
        EXPECT_EQ(b->Result, c.result) << c.file << " " << c.category;
        EXPECT_TRUE(AnyContains(b->Why, c.why)) << c.file << " " << c.category << ": " << WriteAdviceText(advice);
    }
}

// The advice and the rule read one table: one revision below the minimum
// is refused and named, the minimum itself is accepted and not mentioned.
TEST(AdviceTest, DriverMinimumIsTheOneTheRuleUses)
{
    for (const VideoDriverMinimum& entry : VideoDriverMinimums()) {
        VersionQuad below = entry.Minimum;
        --below.Revision;
        const std::string belowText = below.ToString();
        const std::wstring belowWide(belowText.begin(), belowText.end());
        const std::string minimumText = entry.Minimum.ToString();
        const std::wstring minimumWide(minimumText.begin(), minimumText.end());

        for (const auto& [driver, accepted] : {std::pair{belowWide, false}, std::pair{minimumWide, true}}) {
            CompatReport machine = GoodMachine();
            machine.VideoCardList = {Gpu(L"Adapter", entry.VendorId, 0x7777, driver)};
            const CompatReport report = RunMock(machine);
            ASSERT_EQ(report.MatchedVideoCard->IsDriverCompatible, accepted) << entry.VendorName << " " << belowText;
            const auto advice = BuildAdvice(report, EmbeddedDatabase());
            const AdviceBlock* b = Find(advice, "Graphics");
            ASSERT_NE(b, nullptr);
            const AdviceList* list = FindList(*b, "Driver");
            if (accepted) {
                EXPECT_EQ(list, nullptr);
                continue;
            }
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(
                list->Items.at(0).rfind(std::string(entry.VendorName) + " driver " + minimumText + " or newer", 0), 0u)
                << list->Items.at(0);
            EXPECT_TRUE(AnyContains(b->Why, "older than " + minimumText));
        }
    }
}

// Every list is read from the database handed in, never from a built-in copy.
TEST(AdviceTest, ListsComeFromTheDatabaseInUse)
{
    const char* json = R"({
        "VideoCardVidMap": [{"Vendor": "AMD", "VID": "1002"}, {"Vendor": "NVIDIA", "VID": "10DE"}],
        "VideoCardWhiteList": [
            {"Name": "Green One", "Vendor": "NVIDIA", "PID": "1111"},
            {"Name": "Red One", "Vendor": "AMD", "PID": "2222", "RevID": "C7"},
            {"Name": "Red Big", "Vendor": "AMD", "PID": "3333", "MinVRamMb": 8192}],
        "VideoCardMinSpecList": [{"Name": "Red Small", "Vendor": "AMD", "PID": "4444"}],
        "CpuWhiteList": [{"CoreType": 7, "Generation": 9, "PerfTag": 700, "Flags": "K"},
                         {"CoreType": 7, "Generation": 9, "PerfTag": 900, "Flags": "K"},
                         {"NameSubStr": "Fancy CPU "}],
        "UsbVidMap": [{"Vendor": "Intel", "VID": "8086"}],
        "UsbWhiteList": [{"Vendor": "Intel", "PID": "ABCD", "OS": "WIN_10", "DriverProvider": "Intel",
                          "MinDriver": "1.2.3.4"},
                         {"Vendor": "Intel", "PID": "EEEE", "OS": "WIN_8_1", "DriverProvider": "Intel",
                          "MinDriver": "1.2.3.4"}],
        "UsbBlackList": [{"Vendor": "Intel", "PID": "BAD0", "OS": "Any"}]
    })";
    CompatibilityDatabase db;
    ASSERT_TRUE(LoadCompatibilityDatabaseFromMemory(json, db));

    struct Case {
        VideoCardInfo adapter;
        const char* why;
    } cases[] = {
        {Gpu(L"Red One rev C5", 0x1002, 0x2222, L"21.19.407.0", 0xC5),
         "only for another revision: revision C5, the entry needs C7"},
        {Gpu(L"Red Big 4 GB", 0x1002, 0x3333, L"21.19.407.0", 0, 4096),
         "has 4096 MB of video memory, \"Red Big\" needs 8192 MB"},
        {Gpu(L"Other", 0x1002, 0x9999, L"21.19.407.0"), "is on neither the white list nor the minimum list"},
    };
    for (const Case& c : cases) {
        CompatReport machine = GoodMachine();
        machine.CpuList = {Cpu(L"Intel(R) Core(TM) i7-8700K CPU")};
        machine.VideoCardList = {c.adapter};
        machine.UsbControllerList = {Usb(0x8086, 0xBAD0, 3)};
        const CompatReport report = RunMock(machine, true, db);
        const auto advice = BuildAdvice(report, db);

        const AdviceBlock* g = Find(advice, "Graphics");
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(AnyContains(g->Why, c.why)) << WriteAdviceText(advice);
        // Grouped by vendor, the machine's own (AMD) first.
        ASSERT_GE(g->WouldPass.size(), 3u);
        EXPECT_EQ(g->WouldPass[0].Title, "White list (PASS), AMD");
        EXPECT_EQ(g->WouldPass[0].Items, (std::vector<std::string>{"Red One", "Red Big"}));
        EXPECT_EQ(g->WouldPass[1].Title, "White list (PASS), NVIDIA");
        EXPECT_EQ(g->WouldPass[1].Items, (std::vector<std::string>{"Green One"}));
        EXPECT_EQ(g->WouldPass[2].Items, (std::vector<std::string>{"Red Small"}));

        const AdviceBlock* p = Find(advice, "Processor");
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AnyContains(p->Why, "(i7-8700K) is on none of the database's processor lists"));
        const AdviceList* white = FindList(*p, "White list");
        ASSERT_NE(white, nullptr);
        EXPECT_EQ(white->Items.at(0), "Core i7, generation 9: 2 models from i7-9700K to i7-9900K: i7-9700K i7-9900K");
        EXPECT_EQ(white->Items.at(1), "names containing \"Fancy CPU\"");

        const AdviceBlock* u = Find(advice, "USB");
        ASSERT_NE(u, nullptr);
        EXPECT_TRUE(AnyContains(u->Why, "(8086:BAD0) is on the block list"));
        const AdviceList* usb = FindList(*u, "pass on Windows 10");
        ASSERT_NE(usb, nullptr);
        // Only the entries for the machine's own system.
        EXPECT_EQ(usb->Items.at(0), "Intel ABCD, driver from \"Intel\" 1.2.3.4 or newer");
        EXPECT_FALSE(AnyContains(usb->Items, "EEEE"));
    }
}

TEST(AdviceTest, ProcessorAndMemoryReasons)
{
    struct Case {
        CompatReport machine;
        const char* category;
        const char* why;
    };
    std::vector<Case> cases;
    {
        CompatReport m = GoodMachine();
        m.CpuList = {Cpu(L"AMD EPYC 7551 32-Core Processor", L"AuthenticAMD", 32)};
        cases.push_back({m, "Processor",
                         "\"AMD EPYC 7551 32-Core Processor\" (AuthenticAMD) is not a processor family "
                         "the database lists"});
    }
    {
        CompatReport m = GoodMachine();
        m.CpuList = {Cpu(L"Intel(R) Xeon(R) CPU E5-2603 v1 @ 1.80GHz", L"GenuineIntel", 2)};
        cases.push_back({m, "Processor", "2 cores, 4 or more needed"});
        cases.push_back({m, "Processor", "version v1, v2 or later needed"});
    }
    {
        CompatReport m = GoodMachine();
        m.RamMb = -1;
        cases.push_back({m, "Memory", "could not be read"});
    }
    {
        CompatReport m = GoodMachine();
        m.UsbControllerList = {Usb(0x1B21, 0x1042, 3), Usb(0x8086, 0x8D31, 3)};
        cases.push_back({m, "USB", "\"USB host controller\" (1B21:1042) is on the block list (ASMedia 1042"});
        cases.push_back({m, "USB", "others are on the block list"});
    }
    for (const Case& c : cases) {
        const auto advice = BuildAdvice(RunMock(c.machine), EmbeddedDatabase());
        const AdviceBlock* b = Find(advice, c.category);
        ASSERT_NE(b, nullptr) << c.why;
        EXPECT_TRUE(AnyContains(b->Why, c.why)) << WriteAdviceText(advice);
    }
}

// The JSON document: the documented keys, the same sentences as the text.
TEST(AdviceTest, JsonCarriesTheSameAdvice)
{
    const CompatReport report = RunMock(Example("old-machine.json"));
    const auto advice = BuildAdvice(report, EmbeddedDatabase());
    ASSERT_FALSE(advice.empty());
    rapidjson::Document doc;
    doc.Parse(WriteAdviceJson(advice, report.OverallResult).c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_STREQ(doc["OverallResult_str"].GetString(), "FAIL");
    EXPECT_EQ(doc["OverallResult"].GetInt(), 2);
    const auto& blocks = doc["Advice"];
    ASSERT_EQ(blocks.Size(), advice.size());
    for (rapidjson::SizeType i = 0; i < blocks.Size(); ++i) {
        EXPECT_EQ(blocks[i]["Category"].GetString(), advice[i].Category);
        EXPECT_EQ(blocks[i]["Result"].GetInt(), static_cast<int>(advice[i].Result));
        EXPECT_EQ(blocks[i]["HelpUrl"].GetString(), advice[i].HelpUrl);
        ASSERT_EQ(blocks[i]["Why"].Size(), advice[i].Why.size());
        for (rapidjson::SizeType k = 0; k < blocks[i]["Why"].Size(); ++k)
            EXPECT_EQ(blocks[i]["Why"][k].GetString(), advice[i].Why[k]);
        ASSERT_EQ(blocks[i]["WouldPass"].Size(), advice[i].WouldPass.size());
        for (rapidjson::SizeType k = 0; k < blocks[i]["WouldPass"].Size(); ++k) {
            EXPECT_EQ(blocks[i]["WouldPass"][k]["Title"].GetString(), advice[i].WouldPass[k].Title);
            EXPECT_EQ(blocks[i]["WouldPass"][k]["Items"].Size(), advice[i].WouldPass[k].Items.size());
        }
    }
    const std::string text = WriteAdviceText(advice);
    for (const auto& b : advice)
        EXPECT_NE(text.find(b.Category + ": " + CompatResultText(b.Result)), std::string::npos);
}

}  // namespace
}  // namespace Reports
}  // namespace HVX
