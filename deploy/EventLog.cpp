/*
 * Turns the outcome of a run into what an event needs: a severity, the facts and eight texts.
 * JudgedRunEvent builds the facts from a report, EventInserts lays them out in the fixed order of
 * the message texts, and LevelOf derives the severity from the event alone.
 */
#include "deploy/EventLog.h"

namespace HVX {
namespace Deploy {

EventLevel LevelOf(RunEvent event)
{
    switch (event) {
    case RunEvent::Pass:
    case RunEvent::Minspec: return EventLevel::Information;
    case RunEvent::Fail:
    case RunEvent::Unknown: return EventLevel::Warning;
    // Leaves the switch for the error level below, which a value outside the enumeration gets too.
    case RunEvent::NotJudged: break;
    }
    return EventLevel::Error;
}

RunEventFacts JudgedRunEvent(const Compat::CompatReport& report, const std::string& reportWent,
                             const std::string& database)
{
    using Compat::CompatResult;
    using Compat::CompatResultText;
    RunEventFacts facts;
    switch (report.OverallResult) {
    case CompatResult::PASS: facts.Event = RunEvent::Pass; break;
    case CompatResult::MINSPEC: facts.Event = RunEvent::Minspec; break;
    case CompatResult::FAIL: facts.Event = RunEvent::Fail; break;
    default: facts.Event = RunEvent::Unknown; break;
    }
    facts.Verdicts = {CompatResultText(report.OsResult), CompatResultText(report.RamResult),
                      CompatResultText(report.UsbResult), CompatResultText(report.CpuResult),
                      CompatResultText(report.VideoCardResult)};
    facts.Report = reportWent;
    facts.Database = database;
    // Overrides the verdict's event, but the verdicts already filled in stay and are still shown.
    if (reportWent == "lost") {
        facts.Event = RunEvent::NotJudged;
        facts.Reason = "the report file was lost: neither the report folder nor the local queue took it";
    }
    return facts;
}

std::array<std::string, 8> EventInserts(const RunEventFacts& facts)
{
    std::array<std::string, 8> inserts;
    // The five verdicts take inserts 0 to 4, so the fixed positions start at 5.
    for (std::size_t i = 0; i < facts.Verdicts.size(); ++i)
        inserts[i] = facts.Verdicts[i];
    inserts[5] = facts.Report;
    inserts[6] = facts.Database;
    inserts[7] = facts.Event == RunEvent::NotJudged ? facts.Reason : std::string();
    // Runs last, so that it covers all eight texts.
    for (std::string& text : inserts) {
        if (text.empty())
            text = "-";
    }
    return inserts;
}

}  // namespace Deploy
}  // namespace HVX
