/*
 * Writes a judged machine as one JSON object for a compliance rule to read, and builds the
 * remediation text that goes into it. The caller gets that text first and passes it in with the
 * other facts, so writing the line needs no database.
 */
#include "reports/Compliance.h"

#include "ToolVersion.h"
#include "reports/Remediation.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string_view>

namespace HVX {
namespace Reports {

using Compat::CompatResult;

namespace {

// Used for the words and for Level alike, so the two agree even for a value outside the four.
CompatResult Known(CompatResult verdict)
{
    return Compat::kVerdicts[Compat::VerdictIndex(verdict)];
}

}  // namespace

std::string ComplianceLine(const Compat::CompatReport& r, const ComplianceFacts& facts)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // The length is passed along because a string_view need not end in a null character.
    auto text = [&](std::string_view value) { w.String(value.data(), static_cast<rapidjson::SizeType>(value.size())); };
    auto verdict = [&](const char* key, CompatResult value) {
        w.Key(key);
        text(Compat::CompatResultText(Known(value)));
    };
    w.StartObject();
    verdict("Overall", r.OverallResult);
    // In the order of the window and the fleet: reports/Fleet.h FleetCategory.
    verdict("OperatingSystem", r.OsResult);
    verdict("Memory", r.RamResult);
    verdict("Usb", r.UsbResult);
    verdict("Processor", r.CpuResult);
    verdict("Graphics", r.VideoCardResult);
    w.Key("Level");
    w.Int(static_cast<int>(Known(r.OverallResult)));
    w.Key("DatabaseSerial");
    w.Int64(facts.DatabaseSerial.value_or(0));
    w.Key("Version");
    text(HVX::ToolVersion);
    w.Key("Mock");
    w.Bool(facts.Mock);
    w.Key("Remediation");
    text(facts.Remediation);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string ComplianceRemediation(const Compat::CompatReport& report, const Compat::CompatibilityDatabase& database)
{
    return RemediationList(MachineRemediations(RemediationsOf(report, database)));
}

}  // namespace Reports
}  // namespace HVX
