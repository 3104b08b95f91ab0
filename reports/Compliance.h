#pragma once
// The discovery line of Intune's custom compliance: one line of JSON that the
// discovery script (packaging/windows/Rigscout-Compliance.ps1) passes on and the
// rules file (scripts/windows/compliance_rules.py) judges.
//
//   {"Overall":"FAIL","OperatingSystem":"PASS","Memory":"PASS","Usb":"PASS",
//    "Processor":"FAIL","Graphics":"MINSPEC","Level":2,"DatabaseSerial":12,
//    "Version":"1.0.0.514619","Mock":false,"Remediation":"Part"}
//
// (one line). Intune requires every rule to hold, so "PASS or MINSPEC" is one rule
// on Level, the overall verdict as a number that orders like the verdicts.

#include "compat/CompatibilityDatabase.h"
#include "machine/CompatReport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace HVX {
namespace Reports {

// Intune takes up to 1 MB from a discovery script; the line is a few hundred bytes
// whatever the machine, and this bound is what the tests hold it to.
constexpr std::size_t kComplianceMaxBytes = 1024;

struct ComplianceFacts {
    // The judging database's Serial; written as 0 when it has none, below every
    // published one, so a rule on the minimum Serial fails.
    std::optional<std::int64_t> DatabaseSerial;
    bool Mock = false;        // the verdicts are a mock machine's, not this computer's
    std::string Remediation;  // the machine's remediation classes, "Driver;Part"; empty when none
};

// The line, without a line end. A verdict outside the four reads UNKNOWN, Level 3,
// as the exit status counts it.
std::string ComplianceLine(const Compat::CompatReport& report, const ComplianceFacts& facts);

// The machine's remediation classes as the line writes them: each once, "Driver;Part"
// (reports/Remediation.h).
std::string ComplianceRemediation(const Compat::CompatReport& report, const Compat::CompatibilityDatabase& database);

}  // namespace Reports
}  // namespace HVX
