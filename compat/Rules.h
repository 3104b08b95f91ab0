#pragma once
// The pieces of the processor, graphics and USB rules that stand on their own;
// CompatChecker's categories are built from them.

#include "compat/CompatibilityDatabase.h"
#include "machine/CompatReport.h"

#include <optional>
#include <string>
#include <vector>

namespace HVX {
namespace Compat {

// Processor key read from an Intel Core or Xeon name.
struct CpuKey {
    int32_t CoreType = 0;
    int32_t Generation = 0;
    int32_t PerfTag = 0;
    std::wstring Flags;
};

// First entry (in list order) whose name substring and the processor name
// contain one another, ignoring ASCII letter case. Empty names match nothing.
bool CpuNameMatches(const std::wstring& lowerName, const std::vector<CpuRequirement>& list);
bool CpuKeyMatches(const CpuKey& key, const std::vector<CpuRequirement>& list);

// Core pattern "i([3579])-(\d{3,})([A-Z]*)" anywhere in the name.
std::optional<CpuKey> ParseCoreKey(const std::wstring& name);

struct XeonKey {
    int32_t CoreType = 0;
    int32_t Revision = 0;
    std::wstring Flags;
};
// Xeon pattern "E([357])-(\d{3,})([A-Z]*)\s+v(\d+)" anywhere in the name.
std::optional<XeonKey> ParseXeonKey(const std::wstring& name);

// Judges one processor (verdict and reason) against the three lists.
void JudgeCpu(CpuInfo& cpu, const CompatibilityDatabase& database);

// Driver acceptance by vendor; every text is parsed (a bad one adds an
// internal error). The product id plays no part.
bool IsVideoDriverCompatible(int32_t vendorId, int32_t productId, const std::wstring& driverVersion);

// Whether `candidate` replaces the adapter kept so far (none: always).
bool IsPreferredVideoCard(const VideoCardInfo* kept, const VideoCardInfo& candidate);

// Scans the list for the first entry for this device and system; on a match
// sets the controller's driver flags and MatchedRefernce and returns the entry.
std::optional<UsbRequirement> MatchUsbRequirement(UsbController& controller, WindowsVersion os,
                                                  const std::vector<UsbRequirement>& list);

// Built-in USB vendor names; empty for vendors not in the table.
std::string UsbVendorName(int32_t vendorId);

}  // namespace Compat
}  // namespace HVX
