#pragma once
// The fleet for databases and log pipelines: one JSON object a line per machine
// counted on the page, shaped after OCSF's Compliance Finding (class 2003).
// docs/fleet-jsonl.md is the contract; a change to a member's name, place or
// meaning raises kFleetJsonlVersion.

#include "reports/Fleet.h"

#include <ostream>
#include <string>

namespace HVX {
namespace Reports {

constexpr int kFleetJsonlVersion = 1;
// The OCSF release whose attribute names the lines follow.
constexpr const char* kFleetJsonlOcsfVersion = "1.6.0";

// One machine's line, without the line end. `madeAt` (seconds since 1970 UTC)
// stands in for a result whose time is not known.
std::string WriteFleetJsonLine(const FleetMachine& machine, std::int64_t madeAt);

// A line for each machine the page counts (newest results, mock runs left out),
// in the page's order, each ended by LF; false when `out` failed.
bool WriteFleetJsonl(const FleetReport& fleet, std::ostream& out);

}  // namespace Reports
}  // namespace HVX
