#pragma once
// The one record of a run: the machine description plus every verdict the
// checker derives from it. Plain values only, so the same types serve the
// probes, the mock reader, the rules and the results JSON on every platform.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HVX {
namespace Compat {

// Enumerations are stored as 32-bit integers; a value read from a mock file
// may lie outside the named ones, which the text functions map to "error".
enum class CompatResult : int32_t { PASS = 0, MINSPEC = 1, FAIL = 2, UNKNOWN = 3 };
// The four verdicts in their order of value; tables by verdict are indexed by it.
inline constexpr CompatResult kVerdicts[] = {CompatResult::PASS, CompatResult::MINSPEC, CompatResult::FAIL,
                                             CompatResult::UNKNOWN};
inline constexpr std::size_t kVerdictCount = std::size(kVerdicts);
// A table index for a verdict; a value outside the four counts as UNKNOWN.
constexpr std::size_t VerdictIndex(CompatResult result)
{
    const auto v = static_cast<std::size_t>(result);
    return v < kVerdictCount ? v : static_cast<std::size_t>(CompatResult::UNKNOWN);
}

enum class CpuMatchReason : int32_t {
    WHITELISTED = 0,
    BLACKLISTED = 1,
    INTEL_HEURISTIC = 2,
    UNKNOWN = 3,
    UNSUPPORTED_CLASS = 4
};

enum class OsSpecificResult : int32_t { PASS = 0, WIN7_INSTALL_SP1 = 1, WIN8_INSTALL_8_1 = 2, FAIL_OTHER = 3 };

enum class UsbSpecificResult : int32_t {
    PASS = 0,
    MINSPEC = 1,
    MIXED_PASS_FAIL = 2,
    UNKNOWN_USB3 = 3,
    BLACKLIST = 4,
    NO_USB2_OR_3 = 5,
    UNKNOWN = 6
};

enum class WindowsVersion : int32_t {
    WIN_OTHER = 1,
    WIN_XP = 2,
    WIN_VISTA = 3,
    WIN_7_SP0 = 4,
    WIN_7_SP1 = 5,
    WIN_8_0 = 6,
    WIN_8_1 = 7,
    WIN_10 = 8,
    WIN_ANY = 127,
    WIN_UNKNOWN = 255
};

// A known system before Windows 7 SP1; WIN_ANY and WIN_UNKNOWN are not systems.
constexpr bool IsOlderThanWindows7Sp1(WindowsVersion version)
{
    return version >= WindowsVersion::WIN_OTHER && version <= WindowsVersion::WIN_7_SP0;
}

// 0 means the adapter passes the hybrid-graphics check.
enum class HybridGraphicsStatus : int32_t {
    Success = 0,
    CoprocQueryFailure = 1,
    NvPhysicalGpuQueryFailure = 2,
    NoMatchingAdapter = 3,
    NoOutput = 4,
    DisplayIdQueryFailure = 5,
    AmdAdapterOpenError = 6
};

std::string CompatResultText(CompatResult value);                  // "PASS" ... "error"
std::string CpuMatchReasonText(CpuMatchReason value);              // "WHITELISTED" ... "error"
std::string OsSpecificResultText(OsSpecificResult value);          // "PASS" ... "error"
std::string UsbSpecificResultText(UsbSpecificResult value);        // "PASS" ... "error"
std::string WindowsVersionText(WindowsVersion value);              // display text, "Unknown" fallback
std::string HybridGraphicsStatusText(HybridGraphicsStatus value);  // "Success" ... "UNKNOWN"
// The status a text of HybridGraphicsStatusText names; nothing for "UNKNOWN" or any other text.
std::optional<HybridGraphicsStatus> HybridGraphicsStatusFromText(std::string_view text);

// Four-part driver version: major, minor, build, revision.
struct VersionQuad {
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Build = 0;
    int32_t Revision = 0;

    // Lexicographic over the four signed parts; equal versions are not older.
    bool IsOlderThan(const VersionQuad& other) const;
    bool operator==(const VersionQuad& other) const;
    bool operator!=(const VersionQuad& other) const { return !(*this == other); }

    // "1.2.3.4"; negative parts keep their sign ("-1.-1.-1.-1").
    std::string ToString() const;

    // Platform driver texts, scanned as "%d.%d.%d.%d". Fewer than four numbers
    // give -1.-1.-1.-1 and append "DriverVersion: failed to parse \"<text>\"".
    static VersionQuad ParseDriverVersion(const std::wstring& text);
    static VersionQuad ParseDriverVersion(const std::string& text);

    // Mock-file driver texts, scanned as "%i.%i.%i.%i" (octal with a leading 0,
    // hex with 0x); unconverted parts stay 0 and nothing is reported.
    static VersionQuad ParseMockVersion(const std::string& text);

    static VersionQuad Failed() { return VersionQuad{-1, -1, -1, -1}; }
};

// Locally unique adapter identifier; 0 for adapters read from a mock file.
struct AdapterLuid {
    uint32_t LowPart = 0;
    int32_t HighPart = 0;

    uint64_t AsUInt64() const { return (uint64_t(uint32_t(HighPart)) << 32) | LowPart; }
    bool operator==(const AdapterLuid& o) const { return LowPart == o.LowPart && HighPart == o.HighPart; }
};

struct CpuInfo {
    std::wstring Name;
    std::wstring Manufacturer;
    int32_t Level = 0;
    int32_t Model = 0;
    int32_t Stepping = 0;
    int32_t NumberOfCores = 0;
    int32_t NumberOfLogicalProcessors = 0;
    int32_t MaxFrequencyMhz = 0;
    CompatResult Compatibility = CompatResult::UNKNOWN;
    CpuMatchReason CompatibilityReason = CpuMatchReason::UNKNOWN;
};

// One graphics adapter, and also one entry of the graphics requirement lists.
struct VideoCardInfo {
    std::wstring Name;
    std::wstring WhitelistName;
    std::wstring DriverVersion;
    AdapterLuid LUID;
    int32_t VendorId = 0;
    int32_t ProductId = 0;
    int32_t SubsysVendorId = 0;
    uint8_t SubsysRevId = 0;  // 255 in a requirement entry: any revision
    int32_t VRamMb = 0;       // in a requirement entry: the minimum, 0 = none
    Compat::HybridGraphicsStatus HybridGraphicsStatus = Compat::HybridGraphicsStatus::Success;
    CompatResult Compatibility = CompatResult::UNKNOWN;
    bool IsDriverCompatible = false;
    bool PassHybridCheck = false;
};

// One entry of the USB requirement lists; the member names are the keys the
// results JSON writes for a controller's "MatchedRefernce".
struct UsbRequirement {
    int32_t VendorId = -1;
    int32_t ProductId = 0;                  // -1: any product
    WindowsVersion Os = WindowsVersion(0);  // WIN_ANY: any system
    std::wstring DriverProviderName;        // empty: no driver check
    VersionQuad DriverVersion;              // minimum driver
};

struct UsbController {
    UsbSpecificResult Compatibility = UsbSpecificResult::UNKNOWN;
    std::wstring Name;
    int32_t VendorId = 0;
    int32_t ProductId = 0;
    uint8_t UsbMajorVersion = 0;
    uint8_t ProgIf = 0;
    std::string VendorName;
    std::wstring DriverDescription;
    std::wstring DriverProvider;
    VersionQuad DriverVersion;
    bool IsBlacklisted = false;
    bool IsDriverOutdated = false;
    bool IsDriverProviderMismatch = false;
    UsbRequirement MatchedRefernce;  // sic: readers of the results JSON look the key up by this spelling
};

struct OsDetailedInfo {
    bool RtlGetVersion_Loaded = false;
    bool RtlGetVersion_Succeeded = false;
    uint32_t MajorVersion = 0;
    uint32_t MinorVersion = 0;
    uint32_t BuildNumber = 0;
};

struct OsInfo {
    std::wstring Name;
    bool Is64bit = false;
    bool IsServer = false;
    bool IsVistaOrGreater = false;
    WindowsVersion Version = WindowsVersion::WIN_UNKNOWN;
    OsDetailedInfo DetailedInfo;
};

// The requirement database's ten lists, in document order; compat/DatabaseSchema.h
// describes each. Named here so a report can say which entries decided it.
enum class DatabaseList : uint8_t {
    UsbVidMap,
    UsbWhite,
    UsbMinSpec,
    UsbBlack,
    VideoCardVidMap,
    VideoCardWhite,
    VideoCardMinSpec,
    CpuWhite,
    CpuMinSpec,
    CpuBlack,
};

// One entry of a list, by position.
struct DatabaseEntryRef {
    DatabaseList List = DatabaseList::UsbWhite;
    std::size_t Index = static_cast<std::size_t>(-1);

    bool operator==(const DatabaseEntryRef& o) const { return List == o.List && Index == o.Index; }
};

struct CompatReport {
    CompatResult OverallResult = CompatResult::UNKNOWN;

    std::vector<CpuInfo> CpuList;
    std::shared_ptr<const CpuInfo> MatchedCpu;
    CompatResult CpuResult = CompatResult::UNKNOWN;
    std::string CpuHelpUrl;

    std::vector<VideoCardInfo> VideoCardList;
    std::shared_ptr<const VideoCardInfo> MatchedVideoCard;
    CompatResult VideoCardResult = CompatResult::UNKNOWN;
    std::string VideoCardHelpUrl;

    int32_t RamMb = 0;  // -1: size could not be read
    CompatResult RamResult = CompatResult::UNKNOWN;
    std::string RamHelpUrl;

    OsInfo Os;
    CompatResult OsResult = CompatResult::UNKNOWN;
    OsSpecificResult OsResultSpecific = OsSpecificResult::FAIL_OTHER;
    std::string OsHelpUrl;

    std::vector<UsbController> UsbControllerList;
    std::shared_ptr<const UsbController> UsbMatchedController;
    CompatResult UsbResult = CompatResult::UNKNOWN;
    UsbSpecificResult UsbResultSpecific = UsbSpecificResult::UNKNOWN;
    std::string UsbHelpUrl;

    std::vector<std::wstring> InternalErrors;
    // How the run went, for readers that must tell why nothing was judged; the
    // internal errors say the same in words for people.
    bool DatabaseLoaded = true;  // false: the requirements database did not load
    bool ProbeReady = true;      // false: the machine could not be queried (no processor or adapter read)
    // The judging database's Serial where it carries a whole number; for the report
    // folder's files and the summary line, not in the results JSON.
    std::optional<std::int64_t> DatabaseSerial;

    // The entries the rules matched on the part that decided each verdict: the
    // processor MatchedCpu names, the adapter MatchedVideoCard names, the
    // controller UsbMatchedController names, in the order the rules looked them
    // up. What the rules knew of the run; the results JSON does not carry them.
    std::vector<DatabaseEntryRef> CpuEntries;
    std::vector<DatabaseEntryRef> VideoCardEntries;
    std::vector<DatabaseEntryRef> UsbEntries;
};

// Process-wide internal error list. Probes and rules only append; the checker
// empties it when a run starts and copies it into the report when it ends.
// One run at a time, all appenders on the run's thread, so no lock.
void AddInternalError(const std::wstring& text);
void ClearInternalErrors();
std::vector<std::wstring> CurrentInternalErrors();

}  // namespace Compat
}  // namespace HVX
