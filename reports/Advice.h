#pragma once
// Advice for a judged machine: for every category that is not PASS, why (in
// plain words, with the numbers) and what would pass. Every list comes from
// the database handed in, and the driver minimums and thresholds from the
// rules' own tables, so the advice cannot drift from the verdicts.

#include "compat/CompatibilityDatabase.h"
#include "machine/CompatReport.h"
#include "reports/Remediation.h"

#include <optional>
#include <string>
#include <vector>

namespace HVX {
namespace Reports {

// One titled list of what would pass, e.g. "White list (PASS), AMD".
struct AdviceList {
    std::string Title;
    std::vector<std::string> Items;
};

struct AdviceBlock {
    std::string Category;  // "Operating system", "Memory", "USB", "Processor", "Graphics"
    Compat::CompatResult Result = Compat::CompatResult::UNKNOWN;
    std::vector<std::string> Why;
    std::vector<AdviceList> WouldPass;
    std::string HelpUrl;
    // What it would take to pass; none when nothing read tells (RemediationsOf).
    std::optional<Remediation> Remedy;
};

// Blocks in the table's category order; none for a category that passed.
// `report` must come from evaluating against `database`.
std::vector<AdviceBlock> BuildAdvice(const Compat::CompatReport& report, const Compat::CompatibilityDatabase& database);

// The "Advice" section printed after the verdict table.
std::string WriteAdviceText(const std::vector<AdviceBlock>& advice);

// The advice document (schema: docs/advice-json.md), pretty-printed like the
// results JSON.
std::string WriteAdviceJson(const std::vector<AdviceBlock>& advice, Compat::CompatResult overall);

}  // namespace Reports
}  // namespace HVX
