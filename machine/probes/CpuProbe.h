#pragma once
// Processor records from "Win32_Processor" rows.

#include "machine/CompatReport.h"
#include "machine/probes/WmiWrapper.h"

#include <vector>

namespace HVX {
namespace Compat {

// Missing or differently typed properties leave their fields empty; cannot fail.
CpuInfo CpuInfoFromWmiObject(const WmiObject& row);
// Only on a connected wrapper; a failed query or no instances give an empty list.
std::vector<CpuInfo> ProbeProcessors(WmiWrapper& wmi);

}  // namespace Compat
}  // namespace HVX
