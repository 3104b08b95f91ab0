// What a check of this computer leaves for its administrators' tools: the values of the
// inventory key and the Application log's event. On Windows (under Wine too) the key is
// written and read back by its protocol, with writers racing a reader.

#include "deploy/EventLog.h"
#include "deploy/LastResult.h"

#include "ToolVersion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace HVX::Deploy;
using HVX::Compat::CompatReport;
using HVX::Compat::CompatResult;
using HVX::Compat::ReportOrigin;

namespace {

// Turns hand-made reports into the two kinds of record and compares them with literal tables. The
// first tests call the pure steps, LastResultValues for the key and JudgedRunEvent, LevelOf and
// EventInserts for the event, so they need no registry. The Windows tests write the real key with
// WriteLastResult and read it with ReadLastResult. They share that one key, so each writes its own
// starting state before it reads. This helper takes the overall verdict first, then system,
// memory, USB, processor and graphics.
CompatReport Report(CompatResult overall, CompatResult os, CompatResult ram, CompatResult usb, CompatResult cpu,
                    CompatResult gpu)
{
    CompatReport r;
    r.OverallResult = overall;
    r.OsResult = os;
    r.RamResult = ram;
    r.UsbResult = usb;
    r.CpuResult = cpu;
    r.VideoCardResult = gpu;
    return r;
}

// Returns a pointer into the caller's vector, good only while that vector lives and is not
// changed. A missing name gives nullptr, which the stamp check relies on.
const LastResultValue* Find(const std::vector<LastResultValue>& values, const std::string& name)
{
    for (const auto& v : values) {
        if (v.Name == name)
            return &v;
    }
    return nullptr;
}

}  // namespace

TEST(LastResult, FixedNamesTypesAndOrderWithEachCategoryInItsPlace)
{
    // Neighbouring fields get different results, so a value filed under the name next to its own
    // shows as a mismatch.
    const CompatReport r = Report(CompatResult::FAIL, CompatResult::PASS, CompatResult::MINSPEC, CompatResult::UNKNOWN,
                                  CompatResult::FAIL, CompatResult::PASS);
    ReportOrigin origin;
    origin.Database = "\\\\srv\\vr\\Compatibility.json";
    origin.DatabaseSerial = 12;
    const auto values = LastResultValues(r, origin, "2026-12-18T02:15:30Z");
    using Type = LastResultValue::Type;
    const struct {
        const char* name;
        Type type;
        std::string text;
    } want[] = {{"Overall", Type::Text, "FAIL"},
                {"OperatingSystem", Type::Text, "PASS"},
                {"Memory", Type::Text, "MINSPEC"},
                {"Usb", Type::Text, "UNKNOWN"},
                {"Processor", Type::Text, "FAIL"},
                {"Graphics", Type::Text, "PASS"},
                {"Time", Type::Text, "2026-12-18T02:15:30Z"},
                {"Database", Type::Text, "\\\\srv\\vr\\Compatibility.json"},
                {"DatabaseSerial", Type::Number, ""},
                {"Version", Type::Text, HVX::ToolVersion}};
    // Must stop the test when the sizes differ, because the loop indexes `want` by positions in
    // `values`.
    ASSERT_EQ(values.size(), std::size(want));
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(values[i].Name, want[i].name);
        EXPECT_EQ(values[i].Kind, want[i].type);
        EXPECT_TRUE(values[i].Present);
        // The number's row has no text to compare; its 12 is checked after the loop.
        if (want[i].type == Type::Text) {
            EXPECT_EQ(values[i].Text, want[i].text);
        }
    }
    EXPECT_EQ(Find(values, "DatabaseSerial")->Number, 12u);
    // RunStamp is the writer's own, set last.
    EXPECT_EQ(Find(values, kLastResultStampName), nullptr);
}

TEST(LastResult, SerialIsADwordOnlyWhenItFitsOneAndDatabaseDefaultsToBuiltIn)
{
    // The edges of an unsigned 32-bit value: 4294967295 is the largest that fits, while 4294967296
    // would wrap to 0 and -1 to 4294967295. Serial 0 is a real number and stays present, unlike no
    // serial at all.
    const struct {
        std::optional<std::int64_t> serial;
        bool present;
        std::uint32_t number;
    } cases[] = {
        {std::nullopt, false, 0},          {-1, false, 0},          {0, true, 0}, {2147483647, true, 2147483647u},
        {4294967295LL, true, 4294967295u}, {4294967296LL, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial ? std::to_string(*c.serial) : std::string("none"));
        ReportOrigin origin;
        origin.DatabaseSerial = c.serial;
        const auto values = LastResultValues(CompatReport(), origin, "t");
        const LastResultValue* serial = Find(values, "DatabaseSerial");
        // The entry is listed even when there is no usable number; Present alone says so.
        ASSERT_NE(serial, nullptr);
        EXPECT_EQ(serial->Kind, LastResultValue::Type::Number);
        EXPECT_EQ(serial->Present, c.present);
        if (c.present) {
            EXPECT_EQ(serial->Number, c.number);
        }
        // The origin's Database was left untouched, and the value then reads "built-in" rather
        // than empty.
        EXPECT_EQ(Find(values, "Database")->Text, "built-in");
    }
}

TEST(RunEventLog, IdAndLevelFollowTheOverallVerdictAndALostReportIsNotJudged)
{
    // The value cast from 7 stands for a result with no case of its own, which must fall to
    // Unknown and a warning. The last row has a PASS verdict, yet the report text "lost" outranks
    // it and gives NotJudged with an error.
    const struct {
        CompatResult overall;
        const char* report;
        RunEvent event;
        EventLevel level;
    } cases[] = {
        {CompatResult::PASS, "", RunEvent::Pass, EventLevel::Information},
        {CompatResult::MINSPEC, "\\\\srv\\vr\\PC-1.json", RunEvent::Minspec, EventLevel::Information},
        {CompatResult::FAIL, "queued:C:\\q\\PC-1.json", RunEvent::Fail, EventLevel::Warning},
        {CompatResult::UNKNOWN, "", RunEvent::Unknown, EventLevel::Warning},
        {static_cast<CompatResult>(7), "", RunEvent::Unknown, EventLevel::Warning},
        {CompatResult::PASS, "lost", RunEvent::NotJudged, EventLevel::Error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.overall)) + " " + c.report);
        const CompatReport r = Report(c.overall, CompatResult::PASS, CompatResult::MINSPEC, CompatResult::FAIL,
                                      CompatResult::UNKNOWN, CompatResult::PASS);
        const RunEventFacts facts = JudgedRunEvent(r, c.report, "built-in");
        EXPECT_EQ(facts.Event, c.event);
        EXPECT_EQ(LevelOf(facts.Event), c.level);
        const auto inserts = EventInserts(facts);
        // Five category results, the report's place, the database, then the reason. The overall
        // verdict is not among them, as the event itself carries it. An empty report text becomes
        // "-".
        const std::array<std::string, 8> want = {"PASS",     "MINSPEC",
                                                 "FAIL",     "UNKNOWN",
                                                 "PASS",     *c.report ? c.report : "-",
                                                 "built-in", c.event == RunEvent::NotJudged ? facts.Reason : "-"};
        EXPECT_EQ(inserts, want);
        // The table above compared the reason only with itself, so its wording is checked here.
        if (c.event == RunEvent::NotJudged) {
            EXPECT_NE(facts.Reason.find("lost"), std::string::npos) << facts.Reason;
        }
    }
}

TEST(RunEventLog, ARunWithoutADatabaseHasDashesForWhatItNeverKnew)
{
    // Apart from the reason, the facts keep their defaults: the default event is at error level,
    // and the other seven inserts come out as dashes.
    RunEventFacts facts;
    facts.Reason = "no requirements database could be loaded";
    EXPECT_EQ(LevelOf(facts.Event), EventLevel::Error);
    const std::array<std::string, 8> want = {"-", "-", "-", "-", "-", "-", "-", facts.Reason};
    EXPECT_EQ(EventInserts(facts), want);
    // A reason left over on a judged event is not shown as if the run had failed.
    facts.Event = RunEvent::Pass;
    EXPECT_EQ(EventInserts(facts)[7], "-");
}

#ifdef _WIN32

TEST(LastResultKey, WrittenValuesReadBackWithTheirStamp)
{
    ReportOrigin origin;
    // The accented letter makes the path non-ASCII, so the round trip also covers text conversion.
    origin.Database = "C:\\Données\\Compatibility.json";
    origin.DatabaseSerial = 41;
    const CompatReport r = Report(CompatResult::MINSPEC, CompatResult::PASS, CompatResult::MINSPEC, CompatResult::PASS,
                                  CompatResult::PASS, CompatResult::PASS);
    std::string error;
    ASSERT_EQ(WriteLastResult(r, origin, error), LastResultStatus::Written) << error;
    const auto first = ReadLastResult();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->at("Overall"), "MINSPEC");
    EXPECT_EQ(first->at("Memory"), "MINSPEC");
    EXPECT_EQ(first->at("Database"), origin.Database);
    // The reader hands every value back as text, so the number 41 returns as "41".
    EXPECT_EQ(first->at("DatabaseSerial"), "41");
    // The time is the real clock's, so only its length of 20 characters and the closing Z can be
    // checked.
    EXPECT_EQ(first->at("Time").size(), std::string("2026-12-18T02:15:30Z").size());
    EXPECT_EQ(first->at("Time").back(), 'Z');

    // A later run without a Serial leaves none of the earlier one's behind.
    origin.DatabaseSerial.reset();
    ASSERT_EQ(WriteLastResult(r, origin, error), LastResultStatus::Written) << error;
    const auto second = ReadLastResult();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->count("DatabaseSerial"), 0u);
    // The report is the same in both runs, so the stamp has to differ by itself to tell them
    // apart.
    EXPECT_NE(second->at(kLastResultStampName), first->at(kLastResultStampName));
}

// Two writers with different results and a reader at once: every read is one run's.
TEST(LastResultKey, AReaderFollowingTheProtocolNeverMixesTwoRuns)
{
    // Every category equals the overall verdict in both reports, so one differing value in a read
    // proves a mix.
    const CompatReport pass = Report(CompatResult::PASS, CompatResult::PASS, CompatResult::PASS, CompatResult::PASS,
                                     CompatResult::PASS, CompatResult::PASS);
    const CompatReport fail = Report(CompatResult::FAIL, CompatResult::FAIL, CompatResult::FAIL, CompatResult::FAIL,
                                     CompatResult::FAIL, CompatResult::FAIL);
    // Counts writers still running; each lowers it as its last step, which ends the reading loop.
    std::atomic<int> writing{2};
    // Failures are counted in the writer threads and judged on the test's own thread after the
    // joins.
    std::atomic<int> writeErrors{0};
    // Runs a while apart, as scheduled checks are, with a reader in between.
    auto writer = [&](const CompatReport& report, const char* database) {
        ReportOrigin origin;
        origin.Database = database;
        for (int i = 0; i < 100; ++i) {
            std::string error;
            if (WriteLastResult(report, origin, error) != LastResultStatus::Written)
                ++writeErrors;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        --writing;
    };
    // The key starts as one of the two runs left it, not as an earlier test did.
    {
        ReportOrigin origin;
        origin.Database = "pass.json";
        std::string error;
        // Asserted before the threads start: a failed ASSERT returns at once, and destroying a
        // thread not yet joined would end the program.
        ASSERT_EQ(WriteLastResult(pass, origin, error), LastResultStatus::Written) << error;
    }
    // std::thread copies its arguments, so std::cref passes the report by reference; the joins
    // below keep it alive long enough.
    std::thread a(writer, std::cref(pass), "pass.json");
    std::thread b(writer, std::cref(fail), "fail.json");
    int reads = 0, mixed = 0;
    // Runs on the test's thread alone, so plain counters are enough. `mixed` counts values, not
    // reads: Overall PASS with Usb FAIL and "fail.json" adds 2, and one read can add up to 6. A
    // missing name makes at() throw, which fails the test.
    auto check = [&](const std::map<std::string, std::string>& values) {
        ++reads;
        const std::string overall = values.at("Overall");
        const std::string database = overall == "PASS" ? "pass.json" : "fail.json";
        for (const char* name : {"OperatingSystem", "Memory", "Usb", "Processor", "Graphics"}) {
            if (values.at(name) != overall)
                ++mixed;
        }
        if (values.at("Database") != database)
            ++mixed;
    };
    while (writing > 0) {
        // A read that yields nothing is skipped and not counted while the writers are busy.
        if (const auto values = ReadLastResult())
            check(*values);
    }
    a.join();
    b.join();
    // With both writers joined nothing can disturb this read, so it must succeed, and at least one
    // read is always checked.
    const auto last = ReadLastResult();
    ASSERT_TRUE(last);
    check(*last);
    EXPECT_EQ(writeErrors.load(), 0);
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

#endif
