#pragma once
// The pieces of the processor, graphics and USB rules that stand on their own;
// CompatChecker's categories are built from them.

#include "compat/CompatibilityDatabase.h"
#include "machine/CompatReport.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace HVX {
namespace Compat {

// A list position that holds no entry: nothing matched.
constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// Whether the entry's name substring and the processor name contain one
// another, ignoring ASCII letter case. Empty names match nothing.
bool CpuNameEntryMatches(const std::wstring& lowerName, const CpuRequirement& entry);
// The first entry (in list order) that matches by name, or kNoEntry.
std::size_t FirstCpuNameMatch(const std::wstring& lowerName, const std::vector<CpuRequirement>& list);
// Whether the entry holds the heuristic key read from a processor name.
bool CpuKeyEntryMatches(const CpuKey& key, const CpuRequirement& entry);
// The first entry whose heuristic key equals `key`, or kNoEntry.
std::size_t FirstCpuKeyMatch(const CpuKey& key, const std::vector<CpuRequirement>& list);

// Core pattern "i([3579])-(\d{3,})([A-Z]*)" anywhere in the name.
std::optional<CpuKey> ParseCoreKey(const std::wstring& name);

struct XeonKey {
    int32_t CoreType = 0;
    int32_t Revision = 0;
    std::wstring Flags;
};
// Xeon pattern "E([357])-(\d{3,})([A-Z]*)\s+v(\d+)" anywhere in the name.
std::optional<XeonKey> ParseXeonKey(const std::wstring& name);

// The entries that decided a processor: per list, the first one that matched
// (kNoEntry: none), by name, or by the heuristic key when no name matched.
struct CpuListMatches {
    std::size_t White = kNoEntry;
    std::size_t MinSpec = kNoEntry;
    std::size_t Black = kNoEntry;
};

// Judges one processor (verdict and reason) against the three lists;
// `matches`, when given, receives the entries that decided it.
void JudgeCpu(CpuInfo& cpu, const CompatibilityDatabase& database, CpuListMatches* matches = nullptr);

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

// Whether a USB list entry names this device on this system: the vendor, the
// product id (the entry's "Any": every one) and the system (WIN_ANY: every one).
// A query of "Any" or WIN_ANY is matched only by an entry that says so too.
bool UsbEntryMatches(const UsbRequirement& entry, int32_t vendorId, int32_t productId, WindowsVersion os);

// The first entry of the list for this device and system, or kNoEntry.
std::size_t FindUsbRequirement(const UsbController& controller, WindowsVersion os,
                               const std::vector<UsbRequirement>& list);

// Scans the list for the first entry for this device and system; on a match
// sets the controller's driver flags and MatchedRefernce and returns the
// entry's position, else kNoEntry.
std::size_t MatchUsbRequirement(UsbController& controller, WindowsVersion os, const std::vector<UsbRequirement>& list);

// Whether the USB controllers are judged on this system at all: not on a
// server, nor on Windows before 7 SP1.
bool IsUsbJudged(const OsInfo& os);

// Built-in USB vendor names; empty for vendors not in the table.
std::string UsbVendorName(int32_t vendorId);

// A PCI vendor's name for messages ("NVIDIA", "ASMedia"), from the driver and
// USB tables, or "vendor 1B21" for one neither names.
std::string VendorLabel(int32_t vendorId);

}  // namespace Compat
}  // namespace HVX
