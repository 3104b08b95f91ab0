#pragma once
// The one line management tools keep (Intune keeps only a script's last line of
// output): every verdict, which computer, which database, where the report went.
//
//   Rigscout FAIL os=PASS ram=PASS usb=PASS cpu=FAIL gpu=MINSPEC host=LAB-07
//   device=3fa9... database=built-in serial=12 report=\\srv\vr\LAB-07-20261218T021530Z.json
//
// (one line). A value with a blank or a quote is quoted, a quote inside it written \";
// backslashes stay as they are, as Windows paths are the common value.

#include "compat/ReportJson.h"
#include "machine/CompatReport.h"

#include <cstddef>
#include <string>

namespace HVX {
namespace Reports {

// Management tools cut longer lines.
constexpr std::size_t kSummaryMaxBytes = 2048;

struct SummaryFacts {
    Compat::ReportOrigin Origin;  // host, device identifier, database and its Serial
    // Where the report file went: its path, "queued:" and its path in the queue,
    // "lost"; empty when the run writes none.
    std::string Report;
};

// At most kSummaryMaxBytes, without a line end; long paths are shortened in their
// middle to fit.
std::string SummaryLine(const Compat::CompatReport& report, const SummaryFacts& facts);

}  // namespace Reports
}  // namespace HVX
