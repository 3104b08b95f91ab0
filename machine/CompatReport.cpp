/*
 * Turns the report's enumerations into text, parses and compares driver versions, and holds the
 * process-wide list of internal errors. Enumerations numbered from 0 without gaps go through
 * TableText, while the Windows versions need a switch because their values jump. Both version
 * parsers share ScanQuad, but only the driver parser insists on four numbers and appends to the
 * error list when it fails.
 */
#include "machine/CompatReport.h"

#include "machine/TextConvert.h"
#include "text/Numbers.h"

#include <cstdio>

namespace HVX {
namespace Compat {

namespace {

// N is taken from the array, so the bound follows the table. A table must list its texts in the
// order of the enum's values: with the four verdicts, 3 gives "UNKNOWN", while 4 and -1 give the
// fallback.
template <size_t N>
std::string TableText(int32_t value, const char* const (&table)[N], const char* fallback)
{
    if (value < 0 || static_cast<size_t>(value) >= N)
        return fallback;
    return table[value];
}

std::vector<std::wstring>& ErrorList()
{
    // Built on first call, so the list exists even if an error is added during static
    // initialisation.
    static std::vector<std::wstring> list;
    return list;
}

// One scanf-style integer conversion ("%d" with base 10, "%i" with base 0);
// the low 32 bits are kept like the int store that follows it.
bool ScanInt(const std::string& s, size_t& pos, bool autoBase, int32_t& out)
{
    const Text::CInteger read = Text::ReadCInteger(s, pos, autoBase ? 0 : 10);
    if (!read.converted)
        return false;
    // A value of 4294967295 becomes -1 and 4294967296 becomes 0.
    out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(read.value) & 0xFFFFFFFFu));
    return true;
}

// Scans "N.N.N.N"; returns how many parts were converted, like scanf.
int ScanQuad(const std::string& text, bool autoBase, int32_t (&parts)[4])
{
    size_t pos = 0;
    int converted = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (pos >= text.size() || text[pos] != '.')
                break;
            ++pos;
        }
        int32_t v = 0;
        if (!ScanInt(text, pos, autoBase, v))
            break;
        // Parts after the stopping point are not written, so the callers start them at 0.
        parts[k] = v;
        ++converted;
    }
    return converted;
}

}  // namespace

std::string CompatResultText(CompatResult value)
{
    static const char* const names[] = {"PASS", "MINSPEC", "FAIL", "UNKNOWN"};
    return TableText(static_cast<int32_t>(value), names, "error");
}

std::string CpuMatchReasonText(CpuMatchReason value)
{
    static const char* const names[] = {"WHITELISTED", "BLACKLISTED", "INTEL_HEURISTIC", "UNKNOWN",
                                        "UNSUPPORTED_CLASS"};
    return TableText(static_cast<int32_t>(value), names, "error");
}

std::string OsSpecificResultText(OsSpecificResult value)
{
    static const char* const names[] = {"PASS", "WIN7_INSTALL_SP1", "WIN8_INSTALL_8_1", "FAIL_OTHER"};
    return TableText(static_cast<int32_t>(value), names, "error");
}

std::string UsbSpecificResultText(UsbSpecificResult value)
{
    static const char* const names[] = {"PASS",      "MINSPEC",      "MIXED_PASS_FAIL", "UNKNOWN_USB3",
                                        "BLACKLIST", "NO_USB2_OR_3", "UNKNOWN"};
    return TableText(static_cast<int32_t>(value), names, "error");
}

std::string WindowsVersionText(WindowsVersion value)
{
    switch (value) {
    case WindowsVersion::WIN_OTHER: return "Windows - Other";
    case WindowsVersion::WIN_XP: return "Windows XP";
    case WindowsVersion::WIN_VISTA: return "Windows Vista";
    case WindowsVersion::WIN_7_SP0: return "Windows 7, no service pack";
    case WindowsVersion::WIN_7_SP1: return "Windows 7, SP1";
    case WindowsVersion::WIN_8_0: return "Windows 8.0";
    case WindowsVersion::WIN_8_1: return "Windows 8.1";
    case WindowsVersion::WIN_10: return "Windows 10";
    case WindowsVersion::WIN_ANY: return "Windows - Any Version";
    case WindowsVersion::WIN_UNKNOWN: break;
    }
    // Reached by WIN_UNKNOWN and by values that match no enumerator. The switch has no default
    // label, so a compiler can warn when a new enumerator lacks a case.
    return "Unknown";
}

std::string HybridGraphicsStatusText(HybridGraphicsStatus value)
{
    static const char* const names[] = {
        "Success",  "CoprocQueryFailure",    "NvPhysicalGpuQueryFailure", "NoMatchingAdapter",
        "NoOutput", "DisplayIdQueryFailure", "AmdAdapterOpenError"};
    return TableText(static_cast<int32_t>(value), names, "UNKNOWN");
}

std::optional<HybridGraphicsStatus> HybridGraphicsStatusFromText(std::string_view text)
{
    // Inverts HybridGraphicsStatusText by trying each value, which keeps the texts in one table.
    // AmdAdapterOpenError must stay the last enumerator, or the loop would miss those after it.
    for (int32_t v = 0; v <= static_cast<int32_t>(HybridGraphicsStatus::AmdAdapterOpenError); ++v) {
        const auto status = static_cast<HybridGraphicsStatus>(v);
        if (text == HybridGraphicsStatusText(status))
            return status;
    }
    return std::nullopt;
}

bool VersionQuad::IsOlderThan(const VersionQuad& o) const
{
    if (Major != o.Major)
        return Major < o.Major;
    if (Minor != o.Minor)
        return Minor < o.Minor;
    if (Build != o.Build)
        return Build < o.Build;
    return Revision < o.Revision;
}

bool VersionQuad::operator==(const VersionQuad& o) const
{
    return Major == o.Major && Minor == o.Minor && Build == o.Build && Revision == o.Revision;
}

std::string VersionQuad::ToString() const
{
    return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build) + "." +
           std::to_string(Revision);
}

VersionQuad VersionQuad::ParseDriverVersion(const std::wstring& text)
{
    int32_t parts[4] = {0, 0, 0, 0};
    if (ScanQuad(WideToUtf8(text), false, parts) < 4) {
        AddInternalError(L"DriverVersion: failed to parse \"" + text + L"\"");
        // Parts already read are dropped. With a major of -1 the result compares as older than any
        // version whose major is 0 or more.
        return Failed();
    }
    return VersionQuad{parts[0], parts[1], parts[2], parts[3]};
}

VersionQuad VersionQuad::ParseDriverVersion(const std::string& text)
{
    return ParseDriverVersion(Utf8ToWide(text));
}

VersionQuad VersionQuad::ParseMockVersion(const std::string& text)
{
    int32_t parts[4] = {0, 0, 0, 0};
    // The count is ignored because the zeros already stand for missing parts: "1.0x10" gives
    // 1.16.0.0.
    ScanQuad(text, true, parts);
    return VersionQuad{parts[0], parts[1], parts[2], parts[3]};
}

void AddInternalError(const std::wstring& text)
{
    ErrorList().push_back(text);
}

void ClearInternalErrors()
{
    ErrorList().clear();
}

std::vector<std::wstring> CurrentInternalErrors()
{
    // Returns a copy, so a report keeps its errors when the next run clears the list.
    return ErrorList();
}

}  // namespace Compat
}  // namespace HVX
