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

// The oldest graphics driver accepted per adapter vendor, and one release of
// it known to be bad. Vendors not in the table have no driver accepted.
struct VideoDriverMinimum {
    int32_t VendorId;
    const char* VendorName;
    VersionQuad Minimum;
    const wchar_t* Rejected;  // empty: none
};
// The entry for this vendor, or nullptr.
const VideoDriverMinimum* FindVideoDriverMinimum(int32_t vendorId);
const std::vector<VideoDriverMinimum>& VideoDriverMinimums();

// Driver acceptance by vendor; every text is parsed (a bad one adds an
// internal error). The product id plays no part.
bool IsVideoDriverCompatible(int32_t vendorId, int32_t productId, const std::wstring& driverVersion);

// Memory: this much or more passes, less fails.
constexpr int32_t kPassingRamMb = 7680;

// The Xeon name heuristic: an E5 or E7 of version 2 or later with at least four
// cores passes, unless its model number ends in L (low power).
constexpr int32_t kXeonMinCoreType = 5;
constexpr int32_t kXeonMinCores = 4;
constexpr int32_t kXeonMinRevision = 2;

// Operating-system verdict and the help code it comes with (nullptr: none).
struct OsJudgement {
    OsSpecificResult Result;
    const char* HelpCode;
};
OsJudgement JudgeOs(const OsInfo& os);

// Whether a graphics list entry names this adapter: vendor, device, revision
// (255 in the entry: any) and the entry's minimum video memory.
bool VideoCardEntryMatches(const VideoCardInfo& entry, const VideoCardInfo& adapter);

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
