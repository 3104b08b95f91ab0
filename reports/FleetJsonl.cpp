/*
 * Turns the counted machines of a fleet report into JSON Lines, one compliance finding per
 * machine. The line writer builds each object in a memory buffer, member by member in a fixed
 * order, through small helpers that write a key with its value or an id with its caption. Verdicts
 * pass through two separate mappings, one for compliance status and one for severity, and what the
 * schema has no place for goes under "unmapped". The stream writer filters the machines, adds the
 * line ends and stops at the first failed write.
 */
#include "reports/FleetJsonl.h"

#include "ToolVersion.h"
#include "reports/PageFrame.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string_view>

namespace HVX {
namespace Reports {

using namespace Compat;

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The results JSON's verdict members, which the report file's "Remediation" keys too.
const char* CheckUid(std::size_t category)
{
    // The key table has one entry ahead of the categories, so kFleetOs (0) reads entry 1 and
    // kFleetGraphics (4) entry 5.
    return kRecordedVerdictKeys[category + 1];
}

// A number and its caption, kept together so that Status() cannot write one without its match.
struct OcsfStatus {
    int Id;
    const char* Name;
};

// OCSF's compliance status: the minimum met is a warning, not a pass.
OcsfStatus ComplianceStatus(CompatResult r)
{
    switch (r) {
    case CompatResult::PASS: return {1, "Pass"};
    case CompatResult::MINSPEC: return {2, "Warning"};
    case CompatResult::FAIL: return {3, "Fail"};
    default: return {0, "Unknown"};
    }
}

// The finding's severity: how much stands between the PC and the headset.
OcsfStatus Severity(CompatResult r)
{
    switch (r) {
    case CompatResult::PASS: return {1, "Informational"};
    case CompatResult::MINSPEC: return {2, "Low"};
    case CompatResult::FAIL: return {4, "High"};
    // UNKNOWN ranks between MINSPEC (2) and FAIL (4): undecided weighs more than the minimum met,
    // less than a known failure.
    default: return {3, "Medium"};
    }
}

const char* SourceName(FleetSource s)
{
    switch (s) {
    case FleetSource::SavedPage: return "saved_page";
    case FleetSource::Mock: return "mock_machine";
    default: return "report_file";
    }
}

const char* StepWords(Remediation r)
{
    switch (r) {
    case Remediation::Driver: return "a driver update";
    case Remediation::Setting: return "a setting changed";
    case Remediation::Part: return "a new part";
    case Remediation::System: return "a system update";
    case Remediation::NewPC: return "a new PC";
    }
    // Reached only for a value that no case names.
    return "";
}

void Text(Writer& w, std::string_view text)
{
    // The length is passed along because a string_view need not end in a zero byte.
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void Member(Writer& w, const char* key, std::string_view text)
{
    w.Key(key);
    Text(w, text);
}

// A literal 0, as for "type_id", also lands here: the integer conversion beats the one through a
// null pointer to string_view.
void Member(Writer& w, const char* key, std::int64_t n)
{
    w.Key(key);
    w.Int64(n);
}

void Status(Writer& w, const char* idKey, const char* nameKey, OcsfStatus s)
{
    Member(w, idKey, s.Id);
    Member(w, nameKey, s.Name);
}

}  // namespace

std::string WriteFleetJsonLine(const FleetMachine& m, std::int64_t madeAt)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    // Worked out once, so "remediation" and "remediation_classes" name the same steps in the same
    // order.
    const std::vector<Remediation> steps = MachineRemediations(m.Remediations);
    w.StartObject();
    Member(w, "activity_id", 1);
    Member(w, "activity_name", "Create");
    Member(w, "category_uid", 2);
    Member(w, "category_name", "Findings");
    Member(w, "class_uid", 2003);
    Member(w, "class_name", "Compliance Finding");
    // Class times 100 plus activity: 2003 * 100 + 1. A change to either id above must change this
    // too.
    Member(w, "type_uid", 200301);
    Member(w, "type_name", "Compliance Finding: Create");
    Status(w, "severity_id", "severity", Severity(m.Overall));
    // The state of the finding itself; whether the machine complies is the "status_id" inside
    // "compliance".
    Status(w, "status_id", "status", {1, "New"});
    // OCSF's times are milliseconds since 1970 UTC.
    Member(w, "time", (m.Time == INT64_MIN ? madeAt : m.Time) * 1000);

    w.Key("metadata");
    w.StartObject();
    Member(w, "version", kFleetJsonlOcsfVersion);
    w.Key("product");
    w.StartObject();
    Member(w, "name", "Rigscout");
    Member(w, "vendor_name", "Halvex");
    Member(w, "version", HVX::ToolVersion);
    w.EndObject();
    w.EndObject();

    w.Key("finding_info");
    w.StartObject();
    // The machine: a file without device id or host is one of its own, and its
    // name alone may repeat in another folder.
    Member(w, "uid", m.HasDeviceId || !m.Host.empty() ? std::string_view(m.Id) : std::string_view(m.File));
    Member(w, "title", std::string("Halvex Vesk readiness: ") + VerdictText(m.Overall));
    w.EndObject();

    w.Key("compliance");
    w.StartObject();
    Member(w, "control", "Halvex Vesk readiness");
    Status(w, "status_id", "status", ComplianceStatus(m.Overall));
    w.Key("checks");
    w.StartArray();
    for (std::size_t k = 0; k < kFleetCategories; ++k) {
        w.StartObject();
        Member(w, "uid", CheckUid(k));
        Member(w, "name", FleetCategoryName(k));
        Status(w, "status_id", "status", ComplianceStatus(m.Results[k]));
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();

    w.Key("device");
    w.StartObject();
    if (!m.Host.empty())
        Member(w, "hostname", m.Host);
    if (m.HasDeviceId)
        Member(w, "uid", m.Id);
    Member(w, "type_id", 0);
    Member(w, "type", "Unknown");
    w.EndObject();

    if (!steps.empty()) {
        std::string desc = "Needs ";
        // Of three steps the second gets ", " before it and the last " and "; of two, the second
        // is already the last and gets " and ".
        for (std::size_t i = 0; i < steps.size(); ++i)
            desc += std::string(i == 0 ? "" : i + 1 == steps.size() ? " and " : ", ") + StepWords(steps[i]);
        w.Key("remediation");
        w.StartObject();
        Member(w, "desc", desc + ".");
        w.EndObject();
    }

    w.Key("unmapped");
    w.StartObject();
    Member(w, "rigscout_jsonl_version", kFleetJsonlVersion);
    Member(w, "verdict", VerdictText(m.Overall));
    w.Key("verdicts");
    w.StartObject();
    for (std::size_t k = 0; k < kFleetCategories; ++k)
        Member(w, CheckUid(k), VerdictText(m.Results[k]));
    w.EndObject();
    w.Key("remediation_classes");
    w.StartArray();
    for (const Remediation r : steps)
        Text(w, RemediationName(r));
    w.EndArray();
    w.Key("remediation_by_check");
    w.StartObject();
    for (std::size_t k = 0; k < kFleetCategories; ++k) {
        // Only categories with a class get a member, so the object is present but empty when none
        // has one.
        if (m.Remediations[k])
            Member(w, CheckUid(k), RemediationName(*m.Remediations[k]));
    }
    w.EndObject();
    Member(w, "database", m.Database);
    if (m.DatabaseSerial)
        Member(w, "database_serial", *m.DatabaseSerial);
    Member(w, "source", SourceName(m.Source));
    Member(w, "file", m.File);
    w.EndObject();

    w.EndObject();
    // The writer adds no line breaks and escapes those inside strings, so the result is one
    // physical line.
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool WriteFleetJsonl(const FleetReport& fleet, std::ostream& out)
{
    for (const auto& m : fleet.Machines) {
        if (m.Superseded || m.MockRun)
            continue;
        const std::string line = WriteFleetJsonLine(m, fleet.MadeAt);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.put('\n');
        // Tested after each line, so a failed stream ends the loop instead of formatting the
        // remaining machines for nothing.
        if (!out)
            return false;
    }
    return true;
}

}  // namespace Reports
}  // namespace HVX
