#pragma once
// What it would take to bring a category up: a driver update, a setting, a new
// part, a system update or a new PC. The class is decided where the advice is
// built (reports/Advice.cpp), so `--explain`, the window, the report file and
// the fleet all read one answer.

#include "compat/CompatibilityDatabase.h"
#include "machine/CompatReport.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace HVX {
namespace Reports {

enum class Remediation { Driver, Setting, Part, System, NewPC };
inline constexpr std::size_t kRemediationCount = 5;
const char* RemediationName(Remediation r);  // "Driver", "Setting", "Part", "System", "NewPC"
std::optional<Remediation> ParseRemediation(std::string_view name);

// Per category, in the order operating system, memory, USB, processor, graphics (reports/Fleet.h FleetCategory order):
// the class of a category that is not PASS, where one is known.
using CategoryRemediations = std::array<std::optional<Remediation>, 5>;
CategoryRemediations RemediationsOf(const Compat::CompatReport& report, const Compat::CompatibilityDatabase& database);

// The machine's classes, each once, in enum order; "Driver;Part" joined with ';' by RemediationList.
std::vector<Remediation> MachineRemediations(const CategoryRemediations& perCategory);
std::string RemediationList(const std::vector<Remediation>& classes);

// The report file's "Remediation" members: (results JSON verdict member, class
// name) for each category that has a class, in category order.
std::vector<std::pair<std::string, std::string>> RemediationMembers(const CategoryRemediations& perCategory);

}  // namespace Reports
}  // namespace HVX
