#pragma once
// The results JSON: the report's members under their own names, pretty-printed
// with four blanks. Written to the results file, embedded in the saved page
// and sent with telemetry; a results file reads back as a mock machine.

#include "machine/CompatReport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace HVX {
namespace Compat {

// "DeviceId" is written only when `deviceId` is given. Reads the clock once.
std::string WriteReportJson(const CompatReport& report, const std::optional<std::string>& deviceId = std::nullopt);

// Same at a fixed instant (seconds since 1970 UTC); "Timestamp_str" is that
// instant as local time, "%c %Z".
std::string WriteReportJson(const CompatReport& report, const std::optional<std::string>& deviceId, std::int64_t now);

// What only the files of a report folder carry besides the results: the computer
// that ran the check (on a replayed machine too) and the database it judged by.
struct ReportOrigin {
    std::string Host;
    std::string DeviceId;
    std::string Database;  // "built-in", or the path of the file judged by
    std::optional<std::int64_t> DatabaseSerial;
    // The verdicts are a mock machine's (`--mock`), not the computer's: the fleet
    // keeps them from replacing its real result.
    bool Mock = false;
    // What it would take per category that has a class: (the category's verdict
    // member, e.g. "VideoCardResult"; the class, e.g. "Driver"). Filled by the
    // callers, which know the classes; the judge does not.
    std::vector<std::pair<std::string, std::string>> Remediation;
};

// The results JSON with "Host", "DeviceId", "Database", when known
// "DatabaseSerial", "Mock" and "Remediation" (an object, empty when no
// category has a class) after the time stamps.
std::string WriteReportFileJson(const CompatReport& report, const ReportOrigin& origin, std::int64_t now);

}  // namespace Compat
}  // namespace HVX
