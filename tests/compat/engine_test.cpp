// Evaluation order, operating-system and memory verdicts, overall verdict,
// the failed-load and not-ready paths.
#include "CheckerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace HVX::Compat;
using namespace HVX::Compat::Testing;

// This is the baseline the other tests here vary: GoodMachine passes all five categories, so when
// a later test changes one field, any verdict that moves can be traced to that field. If an update
// to the database stops this machine passing, many tests below fail with it, so look at this one
// first.
TEST(Evaluate, GoodMachinePassesEveryCategory)
{
    const CompatReport r = RunMock(GoodMachine());
    EXPECT_EQ(r.OsResult, CompatResult::PASS);
    EXPECT_EQ(r.RamResult, CompatResult::PASS);
    EXPECT_EQ(r.UsbResult, CompatResult::PASS);
    EXPECT_EQ(r.CpuResult, CompatResult::PASS);
    EXPECT_EQ(r.VideoCardResult, CompatResult::PASS);
    EXPECT_EQ(r.OverallResult, CompatResult::PASS);
    EXPECT_TRUE(r.InternalErrors.empty());
    EXPECT_TRUE(r.DatabaseLoaded);
    EXPECT_TRUE(r.ProbeReady);
    // A category that passes carries no help link. The loop covers all five links, so a link left
    // behind on a PASS shows up here.
    for (const auto* url : {&r.OsHelpUrl, &r.RamHelpUrl, &r.UsbHelpUrl, &r.CpuHelpUrl, &r.VideoCardHelpUrl})
        EXPECT_EQ(*url, "");
}

// One row of the operating-system table. The version is a plain int so that the rows can use the
// raw codes; the test casts it to WindowsVersion.
struct OsCase {
    bool is64;
    bool server;
    int version;
    OsSpecificResult specific;
    const char* code;  // nullptr: no link
};

class OsVerdict : public ::testing::TestWithParam<OsCase> {};

// Only the three operating-system fields differ from the good machine, so the other categories
// cannot be the cause of a failing overall verdict.
TEST_P(OsVerdict, Table)
{
    const OsCase& c = GetParam();
    CompatReport m = GoodMachine();
    m.Os.Is64bit = c.is64;
    m.Os.IsServer = c.server;
    m.Os.Version = WindowsVersion(c.version);
    const CompatReport r = RunMock(m);
    EXPECT_EQ(r.OsResultSpecific, c.specific);
    EXPECT_EQ(r.OsHelpUrl, c.code ? HelpLink(c.code) : "");
    // The coarse verdict follows from the specific one: anything but PASS is a FAIL. That includes
    // WIN7_INSTALL_SP1 and WIN8_INSTALL_8_1, where an update would help but the system as it
    // stands is still rejected.
    const CompatResult expected = c.specific == OsSpecificResult::PASS ? CompatResult::PASS : CompatResult::FAIL;
    EXPECT_EQ(r.OsResult, expected);
    // Checked in one direction only. A FAIL here must reach the overall verdict, whatever the
    // other categories say.
    if (expected == CompatResult::FAIL) {
        EXPECT_EQ(r.OverallResult, CompatResult::FAIL);
    }
}

// Two links split the failures. A 64-bit client system with version 2, 3, 4 or 6 gets 90996; the
// codes 1, 127 and 255 get 06071. The last two rows use version 8, which passes on a 64-bit
// client, to show that a 32-bit or a server system fails on that ground alone and also gets 06071.
INSTANTIATE_TEST_SUITE_P(Table, OsVerdict,
                         ::testing::Values(OsCase{true, false, 2, OsSpecificResult::FAIL_OTHER, "90996"},
                                           OsCase{true, false, 3, OsSpecificResult::FAIL_OTHER, "90996"},
                                           OsCase{true, false, 4, OsSpecificResult::WIN7_INSTALL_SP1, "90996"},
                                           OsCase{true, false, 5, OsSpecificResult::PASS, nullptr},
                                           OsCase{true, false, 6, OsSpecificResult::WIN8_INSTALL_8_1, "90996"},
                                           OsCase{true, false, 7, OsSpecificResult::PASS, nullptr},
                                           OsCase{true, false, 8, OsSpecificResult::PASS, nullptr},
                                           OsCase{true, false, 1, OsSpecificResult::FAIL_OTHER, "06071"},
                                           OsCase{true, false, 127, OsSpecificResult::FAIL_OTHER, "06071"},
                                           OsCase{true, false, 255, OsSpecificResult::FAIL_OTHER, "06071"},
                                           OsCase{false, false, 8, OsSpecificResult::FAIL_OTHER, "06071"},
                                           OsCase{true, true, 8, OsSpecificResult::FAIL_OTHER, "06071"}));

TEST(Evaluate, MemoryThresholds)
{
    // The limit is 7680 MB, which is 7.5 * 1024, and it is inclusive: 7679 fails and 7680 passes.
    // Zero counts as a real amount and fails, while a negative amount means the size is not known
    // and gives UNKNOWN with a link of its own. INT32_MIN checks that the whole negative range is
    // treated like -1.
    const struct {
        int32_t mb;
        CompatResult result;
        const char* code;
    } cases[] = {{7679, CompatResult::FAIL, "57743"},
                 {7680, CompatResult::PASS, nullptr},
                 {0, CompatResult::FAIL, "57743"},
                 {-1, CompatResult::UNKNOWN, "00733"},
                 {INT32_MIN, CompatResult::UNKNOWN, "00733"}};
    for (const auto& c : cases) {
        CompatReport m = GoodMachine();
        m.RamMb = c.mb;
        const CompatReport r = RunMock(m);
        // The amount is reported as it was given, negative values included, and is not clamped to
        // zero.
        EXPECT_EQ(r.RamMb, c.mb);
        EXPECT_EQ(r.RamResult, c.result) << c.mb;
        EXPECT_EQ(r.RamHelpUrl, c.code ? HelpLink(c.code) : "") << c.mb;
    }
}

// The order of strength is FAIL, UNKNOWN, MINSPEC, PASS. The same machine is made worse step by
// step, so each stage keeps the earlier problems and the stages cannot be reordered without
// changing what they prove.
TEST(Evaluate, OverallVerdictIsTheStrongest)
{
    // USB PASS, CPU MINSPEC (AMD FX-8350 by name), the rest PASS -> MINSPEC.
    CompatReport m = GoodMachine();
    m.CpuList = {Cpu(L"AMD FX(tm)-8350 Eight-Core Processor", L"AuthenticAMD", 8)};
    CompatReport r = RunMock(m);
    // The category verdict is asserted first because the overall check below means nothing if the
    // processor did not come out as MINSPEC.
    ASSERT_EQ(r.CpuResult, CompatResult::MINSPEC);
    EXPECT_EQ(r.OverallResult, CompatResult::MINSPEC);

    // ... plus graphics UNKNOWN (driver rejected) -> UNKNOWN.
    m.VideoCardList[0].DriverVersion = L"15.0.0.0";
    r = RunMock(m);
    ASSERT_EQ(r.VideoCardResult, CompatResult::UNKNOWN);
    EXPECT_EQ(r.OverallResult, CompatResult::UNKNOWN);

    // ... plus memory FAIL -> FAIL even next to UNKNOWN.
    m.RamMb = 4096;
    // 4096 MB is under the 7680 MB limit, so memory now fails while graphics is still UNKNOWN and
    // the processor still MINSPEC.
    r = RunMock(m);
    EXPECT_EQ(r.OverallResult, CompatResult::FAIL);
}

// Only the IsVistaOrGreater flag is cleared. Processor and graphics are then not judged at all:
// both get UNKNOWN with their own link, and their lists stay empty in the report although the mock
// machine supplies them. The overall verdict is UNKNOWN and not FAIL, so skipping a category does
// not count as failing it.
TEST(Evaluate, OldOperatingSystemSkipsProcessorAndGraphics)
{
    CompatReport m = GoodMachine();
    m.Os.IsVistaOrGreater = false;
    const CompatReport r = RunMock(m);
    EXPECT_EQ(r.CpuResult, CompatResult::UNKNOWN);
    EXPECT_EQ(r.CpuHelpUrl, HelpLink("18393"));
    EXPECT_TRUE(r.CpuList.empty());
    EXPECT_EQ(r.VideoCardResult, CompatResult::UNKNOWN);
    EXPECT_EQ(r.VideoCardHelpUrl, HelpLink("23956"));
    EXPECT_TRUE(r.VideoCardList.empty());
    EXPECT_EQ(r.OverallResult, CompatResult::UNKNOWN);
}

// A probe that is not ready blocks processor and graphics even when a mock machine supplies their
// data. Both then point to the general support page and not to a numbered help link, and exactly
// one internal error records the cause.
TEST(Evaluate, ProbeNotReadyLeavesProcessorAndGraphicsUnknown)
{
    const CompatReport r = RunMock(GoodMachine(), /*ready=*/false);
    EXPECT_EQ(r.CpuResult, CompatResult::UNKNOWN);
    EXPECT_EQ(r.VideoCardResult, CompatResult::UNKNOWN);
    EXPECT_EQ(r.CpuHelpUrl, SupportPageUrl());
    EXPECT_EQ(r.VideoCardHelpUrl, SupportPageUrl());
    EXPECT_TRUE(r.CpuList.empty());
    EXPECT_EQ(r.UsbResult, CompatResult::PASS);  // judged regardless
    ASSERT_EQ(r.InternalErrors.size(), 1u);
    EXPECT_EQ(r.InternalErrors[0], L"Critical WMI initialization failure");
    EXPECT_FALSE(r.ProbeReady);
    EXPECT_TRUE(r.DatabaseLoaded);
    EXPECT_EQ(r.OverallResult, CompatResult::UNKNOWN);
}

TEST(Evaluate, FailedLoadGivesInitialReport)
{
    // The machine passed in is a good one on purpose. The default values expected below therefore
    // prove that nothing from it was judged or copied into the report.
    const CompatReport mock = GoodMachine();
    const std::string bad = ::testing::TempDir() + "/rigscout_bad_db.json";
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the checker opens the file. The text stops inside an array and cannot parse.
        std::ofstream(bad) << "{ \"CpuWhiteList\": [ ";
    }
    const std::string missing = ::testing::TempDir() + "/rigscout_no_such_db.json";
    for (const std::string& path : {bad, missing}) {
        auto probe = std::make_shared<FakeProbe>();
        CompatChecker checker(probe);
        // Planted after the checker is built and before it runs. The single error expected below
        // shows that Evaluate clears the list first, even on the path where loading fails.
        AddInternalError(L"left over from an earlier run");
        const CompatReport r = checker.Evaluate(std::wstring(path.begin(), path.end()), &mock);
        ASSERT_EQ(r.InternalErrors.size(), 1u) << path;
        EXPECT_EQ(r.InternalErrors[0], L"Failed to load compatibility json data source!");
        EXPECT_FALSE(r.DatabaseLoaded);
        EXPECT_EQ(r.OverallResult, CompatResult::UNKNOWN);
        EXPECT_EQ(r.OsResult, CompatResult::UNKNOWN);
        EXPECT_EQ(r.OsResultSpecific, OsSpecificResult::FAIL_OTHER);
        EXPECT_EQ(r.UsbResultSpecific, UsbSpecificResult::UNKNOWN);
        EXPECT_TRUE(r.CpuList.empty() && r.VideoCardList.empty() && r.UsbControllerList.empty());
        EXPECT_EQ(r.Os.Version, WindowsVersion::WIN_UNKNOWN);
        EXPECT_EQ(r.RamMb, 0);
    }
    std::remove(bad.c_str());

    // Garbage bytes in memory fail the same way.
    CompatChecker checker(std::make_shared<FakeProbe>());
    // EvaluateBytes takes the database text itself and not a path, so this reaches the parse
    // failure without any file.
    const CompatReport r = checker.EvaluateBytes("not json", &mock);
    ASSERT_EQ(r.InternalErrors.size(), 1u);
    EXPECT_FALSE(r.DatabaseLoaded);
    EXPECT_EQ(r.OverallResult, CompatResult::UNKNOWN);
}

// The path overload and the overload taking a loaded database must lead to the same verdict. Each
// gets its own checker, so neither run can lean on state left in the other.
TEST(Evaluate, FileAndLoadedDatabaseAgree)
{
    const CompatReport mock = GoodMachine();
    CompatChecker a(std::make_shared<FakeProbe>());
    CompatChecker b(std::make_shared<FakeProbe>());
    const CompatReport fromFile = a.Evaluate(EmbeddedDatabasePath(), &mock);
    const CompatReport fromMemory = b.Evaluate(EmbeddedDatabase(), &mock);
    EXPECT_EQ(fromFile.OverallResult, CompatResult::PASS);
    EXPECT_EQ(fromFile.OverallResult, fromMemory.OverallResult);
    EXPECT_TRUE(fromFile.InternalErrors.empty());
}

TEST(Evaluate, WithoutMockTheProbeDescribesTheMachine)
{
    const CompatReport good = GoodMachine();
    auto probe = std::make_shared<FakeProbe>();
    probe->os = good.Os;
    // A probe reports an unknown memory size as -1. The value must reach the report unchanged, and
    // it alone turns the overall verdict to UNKNOWN here, since processor, graphics and USB pass.
    probe->ramMb = -1;
    probe->cpus = good.CpuList;
    probe->adapters = good.VideoCardList;
    probe->usb = good.UsbControllerList;
    CompatChecker checker(probe);
    const CompatReport r = checker.Evaluate(EmbeddedDatabase(), nullptr);
    EXPECT_EQ(r.RamMb, -1);
    EXPECT_EQ(r.RamResult, CompatResult::UNKNOWN);
    EXPECT_EQ(r.CpuResult, CompatResult::PASS);
    EXPECT_EQ(r.VideoCardResult, CompatResult::PASS);
    EXPECT_EQ(r.UsbResult, CompatResult::PASS);
    // The counters show that the probe is asked once per run for processors and for USB
    // controllers.
    EXPECT_EQ(probe->processorCalls, 1);
    EXPECT_EQ(probe->usbCalls, 1);
    EXPECT_EQ(r.OverallResult, CompatResult::UNKNOWN);
}

// The error list is reached through free functions and so outlives a single run. Without a reset
// at the start, the second run would report two errors, its own and the one from the first.
TEST(Evaluate, InternalErrorsStartEmptyEachRun)
{
    CompatReport m = GoodMachine();
    m.VideoCardList[0].DriverVersion = L"bogus";
    const CompatReport first = RunMock(m);
    ASSERT_EQ(first.InternalErrors.size(), 1u);
    EXPECT_EQ(first.InternalErrors[0], L"DriverVersion: failed to parse \"bogus\"");
    const CompatReport second = RunMock(m);
    EXPECT_EQ(second.InternalErrors.size(), 1u);
}
