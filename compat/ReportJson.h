#pragma once
// The results JSON: the report's members under their own names, pretty-printed
// with four blanks. Written to the results file, embedded in the saved page
// and sent with telemetry; a results file reads back as a mock machine.

#include "machine/CompatReport.h"

#include <cstdint>
#include <optional>
#include <string>

namespace HVX {
namespace Compat {

// "DeviceId" is written only when `deviceId` is given. Reads the clock once.
std::string WriteReportJson(const CompatReport& report, const std::optional<std::string>& deviceId = std::nullopt);

// Same at a fixed instant (seconds since 1970 UTC); "Timestamp_str" is that
// instant as local time, "%c %Z".
std::string WriteReportJson(const CompatReport& report, const std::optional<std::string>& deviceId, std::int64_t now);

}  // namespace Compat
}  // namespace HVX
