// Advice after a verdict: why, what would pass and what it would take, from the
// database in use.

#include "tests/compat/CheckerTestSupport.h"

#include "reports/Advice.h"
#include "reports/Remediation.h"
#include "machine/FileRead.h"
#include "compat/Rules.h"
#include "machine/MockMachine.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace HVX {
namespace Reports {
namespace {

using namespace Compat;
using namespace Compat::Testing;

// Checks that the advice built from a judged report gives the right reasons, alternatives and
// remediation classes. A test takes a sample machine or spoils a good one, has it judged, and
// hands the report to BuildAdvice or RemediationsOf together with the database it was judged
// against. Using another database for the second step would describe rules the verdict did not
// come from. The remediation tests also compare three forms of one result: the classes, the advice
// blocks, and the text and JSON written from them.
CompatReport Example(const std::string& name)
{
    std::string content, error;
    // Reads at most 1 MiB. The function returns a value, so a fatal ASSERT cannot be used here; a
    // read error is recorded and loading goes on with whatever content there is.
    EXPECT_EQ(ReadWholeFile(PathFromUtf8(SourceDir() + "/examples/" + name), 1u << 20, content, error),
              FileReadStatus::Ok)
        << name << ": " << error;
    return LoadMockMachine(content);
}

// Returns a pointer into the caller's vector, valid only while that vector lives unchanged.
// ExpectAdviceAgrees also derives the block's index from it. Null means the category has no
// advice.
const AdviceBlock* Find(const std::vector<AdviceBlock>& advice, const std::string& category)
{
    for (const auto& b : advice) {
        if (b.Category == category)
            return &b;
    }
    return nullptr;
}

// Looks for part of a sentence, so tests can leave out wording they do not care about. An empty
// part matches as soon as there is one text.
bool AnyContains(const std::vector<std::string>& texts, const std::string& part)
{
    for (const auto& t : texts) {
        if (t.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// The first list whose title contains the part wins, so "White list" finds the first vendor's
// group when there are several.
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
    // A file may appear in several rows, one for each category looked at. The sizes in the memory
    // row are rounded: 4095 / 1024 is just under 4 and prints as 4.0, while 7680 / 1024 is exactly
    // 7.5.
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
        // A machine that passes everywhere must get no blocks at all, not blocks with empty
        // reasons.
        if (!c.category) {
            EXPECT_TRUE(advice.empty()) << c.file;
            continue;
        }
        const AdviceBlock* b = Find(advice, c.category);
        // Fatal, because the lines below dereference the block.
        ASSERT_NE(b, nullptr) << c.file << " " << c.category;
        EXPECT_EQ(b->Result, c.result) << c.file << " " << c.category;
        EXPECT_TRUE(AnyContains(b->Why, c.why)) << c.file << " " << c.category << ": " << WriteAdviceText(advice);
    }
}

// The advice and the rule read one table: one revision below the minimum
// is refused and named, the minimum itself is accepted and not mentioned.
TEST(AdviceTest, DriverMinimumIsTheOneTheRuleUses)
{
    // Walks the rule's own table, so a vendor added there is covered without touching this test.
    for (const VideoDriverMinimum& entry : VideoDriverMinimums()) {
        VersionQuad below = entry.Minimum;
        --below.Revision;
        const std::string belowText = below.ToString();
        // Version text is plain ASCII, so widening it character by character is enough for the
        // report's wide driver string.
        const std::wstring belowWide(belowText.begin(), belowText.end());
        const std::string minimumText = entry.Minimum.ToString();
        const std::wstring minimumWide(minimumText.begin(), minimumText.end());

        for (const auto& [driver, accepted] : {std::pair{belowWide, false}, std::pair{minimumWide, true}}) {
            CompatReport machine = GoodMachine();
            // The made-up device 0x7777 keeps the adapter itself from passing. A Graphics block
            // therefore exists even when the driver is accepted, and the missing driver list can
            // be checked in it.
            machine.VideoCardList = {Gpu(L"Adapter", entry.VendorId, 0x7777, driver)};
            const CompatReport report = RunMock(machine);
            ASSERT_EQ(report.MatchedVideoCard->IsDriverCompatible, accepted) << entry.VendorName << " " << belowText;
            const auto advice = BuildAdvice(report, EmbeddedDatabase());
            const AdviceBlock* b = Find(advice, "Graphics");
            ASSERT_NE(b, nullptr);
            const AdviceList* list = FindList(*b, "Driver");
            // With an accepted driver the block still explains the adapter but must not offer a
            // driver list.
            if (accepted) {
                EXPECT_EQ(list, nullptr);
                continue;
            }
            ASSERT_NE(list, nullptr);
            // A prefix test: the item may go on after "or newer", but it has to begin with the
            // vendor and the exact minimum.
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
    // A small invented database. Its names and ids make it obvious when a list was taken from
    // somewhere else, and each entry serves one expectation below: the C7 revision, the 8192 MB
    // minimum, the two processors that share a line, the name pattern, and the two USB entries for
    // different systems.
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
    // Everything after this depends on the parsed database, so a load failure ends the test.
    ASSERT_TRUE(LoadCompatibilityDatabaseFromMemory(json, db));

    // Three ways to miss the white list: the right device with the wrong revision, the right
    // device with too little memory (4096 of 8192 MB), and a device that is not listed at all.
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
        // An i7 of generation 8, while the database lists only generation 9 and a name pattern, so
        // the processor matches nothing.
        machine.CpuList = {Cpu(L"Intel(R) Core(TM) i7-8700K CPU")};
        machine.VideoCardList = {c.adapter};
        machine.UsbControllerList = {Usb(0x8086, 0xBAD0, 3)};
        // The same database judges the machine and feeds the advice.
        const CompatReport report = RunMock(machine, true, db);
        const auto advice = BuildAdvice(report, db);

        const AdviceBlock* g = Find(advice, "Graphics");
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(AnyContains(g->Why, c.why)) << WriteAdviceText(advice);
        // Grouped by vendor, the machine's own (AMD) first.
        ASSERT_GE(g->WouldPass.size(), 3u);
        EXPECT_EQ(g->WouldPass[0].Title, "White list (PASS), AMD");
        // Items keep the database's order; sorted by name, "Red Big" would come first.
        EXPECT_EQ(g->WouldPass[0].Items, (std::vector<std::string>{"Red One", "Red Big"}));
        EXPECT_EQ(g->WouldPass[1].Title, "White list (PASS), NVIDIA");
        EXPECT_EQ(g->WouldPass[1].Items, (std::vector<std::string>{"Green One"}));
        // The third group holds the minimum list, which comes after the white list's groups for
        // both vendors.
        EXPECT_EQ(g->WouldPass[2].Items, (std::vector<std::string>{"Red Small"}));

        const AdviceBlock* p = Find(advice, "Processor");
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AnyContains(p->Why, "(i7-8700K) is on none of the database's processor lists"));
        const AdviceList* white = FindList(*p, "White list");
        ASSERT_NE(white, nullptr);
        // Entries that share core type and generation are folded into one line. Generation 9 with
        // PerfTag 700 and flag K reads i7-9700K, and PerfTag 900 gives i7-9900K, hence two models
        // and that range.
        EXPECT_EQ(white->Items.at(0), "Core i7, generation 9: 2 models from i7-9700K to i7-9900K: i7-9700K i7-9900K");
        // The database entry ends in a space, which the advice drops.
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
        // Two cores and v1 each break a separate condition. Both rows use this machine, so the
        // advice must name every shortfall and not stop at the first.
        m.CpuList = {Cpu(L"Intel(R) Xeon(R) CPU E5-2603 v1 @ 1.80GHz", L"GenuineIntel", 2)};
        cases.push_back({m, "Processor", "2 cores, 4 or more needed"});
        cases.push_back({m, "Processor", "version v1, v2 or later needed"});
    }
    {
        CompatReport m = GoodMachine();
        // -1 marks memory that was not read. It must be reported as such and not as too little
        // memory.
        m.RamMb = -1;
        cases.push_back({m, "Memory", "could not be read"});
    }
    {
        CompatReport m = GoodMachine();
        // Only the first controller is blocked. The second row checks that the advice still
        // mentions the block when another controller is present.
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
    // Parse copies the strings it keeps, so the temporary text may go away after this statement.
    doc.Parse(WriteAdviceJson(advice, report.OverallResult).c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_STREQ(doc["OverallResult_str"].GetString(), "FAIL");
    EXPECT_EQ(doc["OverallResult"].GetInt(), 2);
    const auto& blocks = doc["Advice"];
    // Sizes are asserted before indexing, because an index past the end is an error in rapidjson
    // and not an empty value.
    ASSERT_EQ(blocks.Size(), advice.size());
    for (rapidjson::SizeType i = 0; i < blocks.Size(); ++i) {
        // One side is a std::string, so this compares characters and not pointers.
        EXPECT_EQ(blocks[i]["Category"].GetString(), advice[i].Category);
        EXPECT_EQ(blocks[i]["Result"].GetInt(), static_cast<int>(advice[i].Result));
        EXPECT_EQ(blocks[i]["HelpUrl"].GetString(), advice[i].HelpUrl);
        ASSERT_EQ(blocks[i]["Why"].Size(), advice[i].Why.size());
        for (rapidjson::SizeType k = 0; k < blocks[i]["Why"].Size(); ++k)
            EXPECT_EQ(blocks[i]["Why"][k].GetString(), advice[i].Why[k]);
        ASSERT_EQ(blocks[i]["WouldPass"].Size(), advice[i].WouldPass.size());
        for (rapidjson::SizeType k = 0; k < blocks[i]["WouldPass"].Size(); ++k) {
            EXPECT_EQ(blocks[i]["WouldPass"][k]["Title"].GetString(), advice[i].WouldPass[k].Title);
            // Only the number of items is compared here; the titles above are compared in full.
            EXPECT_EQ(blocks[i]["WouldPass"][k]["Items"].Size(), advice[i].WouldPass[k].Items.size());
        }
    }
    const std::string text = WriteAdviceText(advice);
    for (const auto& b : advice)
        EXPECT_NE(text.find(b.Category + ": " + CompatResultText(b.Result)), std::string::npos);
}

// ---- what it would take -----------------------------------------------------

constexpr std::optional<Remediation> kNone = std::nullopt;
// Short names keep the expected tables readable. The kNone above stands for a category without a
// class, either because it passed or because nothing usable was read that a remedy could be based
// on.
constexpr Remediation kDriver = Remediation::Driver, kSetting = Remediation::Setting, kPart = Remediation::Part,
                      kSystem = Remediation::System, kNewPC = Remediation::NewPC;

// Judged with the hybrid-graphics answers given per vendor (absent: Success).
CompatReport RunWithHybrid(const CompatReport& mock, std::map<int32_t, HybridGraphicsStatus> hybrid = {},
                           bool ready = true)
{
    // A new probe for each run, so one case's answers cannot reach the next. Setting ready to
    // false is how the "not read" cases for processor and adapter are made.
    auto probe = std::make_shared<FakeProbe>();
    probe->ready = ready;
    probe->hybridByVendor = std::move(hybrid);
    CompatChecker checker(probe);
    return checker.Evaluate(EmbeddedDatabase(), &mock);
}

// Used only in failure messages. Categories without a class show as "-", so the position still
// tells which category is meant.
std::string ClassesText(const CategoryRemediations& classes)
{
    std::string text;
    for (const auto& c : classes)
        text += std::string(c ? RemediationName(*c) : "-") + " ";
    return text;
}

// Each block of the advice carries the class RemediationsOf gives its category,
// and the text and JSON forms say it.
void ExpectAdviceAgrees(const CompatReport& report, const CategoryRemediations& classes)
{
    // Must stay in the index order of CategoryRemediations, since one index is used for both.
    // These are also the names the advice blocks are found by.
    static const char* const kCategories[] = {"Operating system", "Memory", "USB", "Processor", "Graphics"};
    const auto advice = BuildAdvice(report, EmbeddedDatabase());
    const std::string text = WriteAdviceText(advice);
    rapidjson::Document doc;
    doc.Parse(WriteAdviceJson(advice, report.OverallResult).c_str());
    ASSERT_FALSE(doc.HasParseError());
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const AdviceBlock* b = Find(advice, kCategories[i]);
        // A category without a block has passed, and something that passed must not ask for a
        // remedy.
        if (!b) {
            EXPECT_FALSE(classes[i]) << kCategories[i] << " passed but has a class";
            continue;
        }
        EXPECT_EQ(b->Remedy, classes[i]) << kCategories[i];
        // Find points into the advice vector, so subtracting its start gives the index; the JSON
        // array has its blocks in the same order.
        const auto& block = doc["Advice"][static_cast<rapidjson::SizeType>(b - advice.data())];
        // The key has to be there even when there is no class; its value is then null.
        ASSERT_TRUE(block.HasMember("Remediation"));
        if (classes[i])
            EXPECT_STREQ(block["Remediation"].GetString(), RemediationName(*classes[i]));
        else
            EXPECT_TRUE(block["Remediation"].IsNull());
    }
    // Counting the lines catches a remedy printed for a block that has none, and one left out. For
    // old-machine.json all five categories have a class, so five lines are expected.
    std::size_t lines = 0;
    for (std::size_t at = text.find("  Remediation: "); at != std::string::npos;
         at = text.find("  Remediation: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(
                         std::count_if(advice.begin(), advice.end(), [](const AdviceBlock& b) { return b.Remedy; })))
        << text;
}

// The sample machines, judged as the Linux probe answers the hybrid check (no
// NVIDIA library: every NVIDIA adapter fails it).
TEST(RemediationTest, SampleMachines)
{
    // 0x10DE is NVIDIA's PCI vendor id. Vendors missing from the map get Success.
    const std::map<int32_t, HybridGraphicsStatus> noNvidiaLibrary = {
        {0x10DE, HybridGraphicsStatus::CoprocQueryFailure}};
    const struct {
        const char* file;
        CategoryRemediations classes;  // operating system, memory, USB, processor, graphics
        const char* list;
    } cases[] = {
        {"recommended-desktop.json", {kNone, kNone, kNone, kNone, kNone}, ""},
        {"minimum-desktop.json", {kNone, kNone, kPart, kNewPC, kPart}, "Part;NewPC"},
        // A laptop part on the white list behind the integrated adapter: the wiring, not the part.
        {"hybrid-laptop.json", {kNone, kNone, kNone, kNone, kSetting}, "Setting"},
        {"old-machine.json", {kSystem, kPart, kSystem, kNewPC, kPart}, "Part;System;NewPC"},
        {"server.json", {kSystem, kNone, kSystem, kNone, kPart}, "Part;System"},
        {"outdated-driver-desktop.json", {kNone, kNone, kNone, kNone, kDriver}, "Driver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CompatReport report = RunWithHybrid(Example(c.file), noNvidiaLibrary);
        const CategoryRemediations classes = RemediationsOf(report, EmbeddedDatabase());
        EXPECT_EQ(classes, c.classes) << ClassesText(classes);
        // The machine's list names each class once and in a fixed order, not by category. For
        // old-machine.json System, Part, System, NewPC, Part becomes "Part;System;NewPC".
        EXPECT_EQ(RemediationList(MachineRemediations(classes)), c.list);
        ExpectAdviceAgrees(report, classes);
    }
}

// One category spoiled at a time on a machine that otherwise passes.
TEST(RemediationTest, ClassPerCause)
{
    const VideoCardInfo gtx1060 = Gpu(L"NVIDIA GeForce GTX 1060 6GB", 0x10DE, 0x1C03, L"23.21.13.8813", 0xA1);
    const VideoCardInfo intelHd = Gpu(L"Intel(R) HD Graphics 630", 0x8086, 0x591B, L"21.20.16.4627");
    // A laptop processor. Adding it to a case makes the machine count as a laptop, which changes
    // the remedy for USB and graphics.
    const CpuInfo mobileCpu = Cpu(L"Intel(R) Core(TM) i7-7700HQ CPU @ 2.80GHz");
    struct Case {
        const char* name;
        CompatReport machine;
        // Index into both the classes and kVerdict below, in the order system, memory, USB,
        // processor, graphics.
        std::size_t category;
        std::optional<Remediation> expected;
        std::map<int32_t, HybridGraphicsStatus> hybrid = {};
        bool ready = true;
    };
    std::vector<Case> cases;
    // Starts from a machine that passes and applies one change, so the class found can be traced
    // to that change alone. The probe's answers are an optional second way to spoil a case.
    auto add = [&cases](const char* name, std::size_t category, std::optional<Remediation> expected,
                        const std::function<void(CompatReport&)>& spoil,
                        std::map<int32_t, HybridGraphicsStatus> hybrid = {}, bool ready = true) {
        CompatReport m = GoodMachine();
        spoil(m);
        cases.push_back({name, m, category, expected, std::move(hybrid), ready});
    };
    add("32-bit system", 0, kSystem, [](CompatReport& m) { m.Os.Is64bit = false; });
    add("Windows 8.0", 0, kSystem, [](CompatReport& m) { m.Os.Version = WindowsVersion::WIN_8_0; });
    add("system version not read", 0, kNone, [](CompatReport& m) { m.Os.Version = WindowsVersion::WIN_UNKNOWN; });
    add("4 GB of memory", 1, kPart, [](CompatReport& m) { m.RamMb = 4096; });
    // Memory stays a Part in a laptop, unlike USB and graphics, which become NewPC there.
    add("4 GB of memory in a laptop", 1, kPart, [&](CompatReport& m) {
        m.RamMb = 4096;
        m.CpuList = {mobileCpu};
    });
    add("memory not read", 1, kNone, [](CompatReport& m) { m.RamMb = -1; });
    add("USB 2 only", 2, kPart, [](CompatReport& m) { m.UsbControllerList = {Usb(0x8086, 0x8C26, 2)}; });
    add("USB 2 only in a laptop", 2, kNewPC, [&](CompatReport& m) {
        m.UsbControllerList = {Usb(0x8086, 0x8C26, 2)};
        m.CpuList = {mobileCpu};
    });
    add("no USB controller", 2, kPart, [](CompatReport& m) { m.UsbControllerList.clear(); });
    add("only blocked controllers", 2, kPart, [](CompatReport& m) { m.UsbControllerList = {Usb(0x1B21, 0x1042, 3)}; });
    // A passing controller is already in the machine, so nothing has to be bought and the class is
    // Setting. In the next case only USB 2 remains beside the blocked one, which makes it a Part.
    add("a blocked controller beside a passing one", 2, kSetting, [](CompatReport& m) {
        m.UsbControllerList = {Usb(0x1B21, 0x1042, 3), Usb(0x8086, 0x8D31, 3)};
    });
    add("a blocked controller beside USB 2 only", 2, kPart, [](CompatReport& m) {
        m.UsbControllerList = {Usb(0x1B21, 0x1042, 3), Usb(0x8086, 0x8C26, 2)};
    });
    add("USB on a server", 2, kSystem, [](CompatReport& m) { m.Os.IsServer = true; });
    add("processor on the minimum list", 3, kNewPC,
        [](CompatReport& m) { m.CpuList = {Cpu(L"AMD FX(tm)-8350 Eight-Core Processor", L"AuthenticAMD", 8)}; });
    add("processor on no list", 3, kNewPC,
        [](CompatReport& m) { m.CpuList = {Cpu(L"Intel(R) Core(TM)2 Duo CPU E8400 @ 3.00GHz")}; });
    // The report itself is left alone; the probe that is not ready spoils the case. With no
    // processor read, no remedy can be named.
    add(
        "processor not read", 3, kNone, [](CompatReport&) {}, {}, false);
    // The processor is still the good one. Only the system is too old, so the remedy lies there,
    // as for the adapter in the last case.
    add("processor before Vista", 3, kSystem, [](CompatReport& m) {
        m.Os.IsVistaOrGreater = false;
        m.Os.Version = WindowsVersion::WIN_XP;
    });
    // The adapter stays the listed one and only its driver changes, so a new part would be the
    // wrong advice.
    add("old driver of a listed adapter", 4, kDriver,
        [](CompatReport& m) { m.VideoCardList[0].DriverVersion = L"15.201.1151.1008"; });
    add("adapter on no list", 4, kPart,
        [](CompatReport& m) { m.VideoCardList = {Gpu(L"Matrox G200eR2", 0x102B, 0x0534, L"4.4.1.3")}; });
    add("adapter on the minimum list", 4, kPart,
        [](CompatReport& m) { m.VideoCardList = {Gpu(L"Radeon RX 470 Series", 0x1002, 0x67DF, L"22.19.0.0", 0xCF)}; });
    add("adapter on no list in a laptop", 4, kNewPC, [&](CompatReport& m) {
        m.VideoCardList = {Gpu(L"Matrox G200eR2", 0x102B, 0x0534, L"4.4.1.3")};
        m.CpuList = {mobileCpu};
    });
    // The processor here is the desktop one, so the M after the number in "GTX 880M" is the only
    // sign of a laptop.
    add("laptop graphics by name on no list", 4, kNewPC,
        [](CompatReport& m) { m.VideoCardList = {Gpu(L"NVIDIA GeForce GTX 880M", 0x10DE, 0x1198, L"23.21.13.8813")}; });
    // The counterpart of the case above: in "M2000" the M stands before the number and must not be
    // taken for a laptop part.
    add("desktop Quadro M on no list", 4, kPart,
        [](CompatReport& m) { m.VideoCardList = {Gpu(L"NVIDIA Quadro M2000", 0x10DE, 0x1430, L"23.21.13.8813")}; });
    add("listed adapter without outputs of its own", 4, kSetting, [&](CompatReport& m) { m.VideoCardList = {gtx1060}; },
        {{0x10DE, HybridGraphicsStatus::NoOutput}});
    // This case and the next use the same adapter and the same failed query. With an integrated
    // adapter beside it the remedy is a Setting; alone, its driver is to blame.
    add("listed adapter behind the integrated one", 4, kSetting,
        [&](CompatReport& m) {
            m.VideoCardList = {intelHd, gtx1060};
        },
        {{0x10DE, HybridGraphicsStatus::CoprocQueryFailure}});
    add("listed adapter alone, its library not answering", 4, kDriver,
        [&](CompatReport& m) { m.VideoCardList = {gtx1060}; }, {{0x10DE, HybridGraphicsStatus::CoprocQueryFailure}});
    // An empty adapter list gives no class, whereas an empty USB controller list gives Part.
    add("no adapter found", 4, kNone, [](CompatReport& m) { m.VideoCardList.clear(); });
    add(
        "adapter not read", 4, kNone, [](CompatReport&) {}, {}, false);
    add("adapter before Vista", 4, kSystem, [](CompatReport& m) {
        m.Os.IsVistaOrGreater = false;
        m.Os.Version = WindowsVersion::WIN_XP;
    });

    // Pointers to the verdict members, in the same order as the classes, so one index picks both.
    static const CompatResult CompatReport::*const kVerdict[] = {&CompatReport::OsResult, &CompatReport::RamResult,
                                                                 &CompatReport::UsbResult, &CompatReport::CpuResult,
                                                                 &CompatReport::VideoCardResult};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompatReport report = RunWithHybrid(c.machine, c.hybrid, c.ready);
        // Guards the table itself: if a change left the category passing, a row expecting kNone
        // would succeed without testing anything.
        ASSERT_NE(report.*kVerdict[c.category], CompatResult::PASS) << "the case spoils nothing";
        const CategoryRemediations classes = RemediationsOf(report, EmbeddedDatabase());
        EXPECT_EQ(classes[c.category], c.expected) << ClassesText(classes);
        ExpectAdviceAgrees(report, classes);
    }
}

TEST(RemediationTest, NamesListsAndMembers)
{
    // Going through the values by number needs the enumerators to run from 0 to kRemediationCount
    // - 1 without gaps.
    for (std::size_t i = 0; i < kRemediationCount; ++i) {
        const auto r = static_cast<Remediation>(i);
        EXPECT_EQ(ParseRemediation(RemediationName(r)), r);
    }
    EXPECT_STREQ(RemediationName(Remediation::NewPC), "NewPC");
    // Parsing is exact: other letter case, a trailing space, a joined list and the empty string
    // are all refused.
    for (const char* bad : {"", "driver", "NewPc", "Part;Driver", "Driver "})
        EXPECT_FALSE(ParseRemediation(bad)) << bad;

    const CategoryRemediations classes = {kPart, kNone, kDriver, kNone, kPart};
    const std::vector<Remediation> machine = MachineRemediations(classes);
    // Part occurs twice and comes first by category, yet the result holds it once and after
    // Driver.
    EXPECT_EQ(machine, (std::vector<Remediation>{kDriver, kPart}));
    EXPECT_EQ(RemediationList(machine), "Driver;Part");
    EXPECT_EQ(RemediationList({}), "");
    EXPECT_TRUE(MachineRemediations({}).empty());
    // Here nothing is merged: each category with a class gives one pair under its report member's
    // name, so Part appears twice, and categories without a class are left out.
    EXPECT_EQ(RemediationMembers(classes),
              (std::vector<std::pair<std::string, std::string>>{
                  {"OsResult", "Part"}, {"UsbResult", "Driver"}, {"VideoCardResult", "Part"}}));
    EXPECT_TRUE(RemediationMembers({}).empty());
}

}  // namespace
}  // namespace Reports
}  // namespace HVX
