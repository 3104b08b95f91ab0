#include "compat/CompatChecker.h"
#include "compat/HelpLinks.h"
#include "compat/Rules.h"
#include "machine/TextConvert.h"

#include <climits>
#include <regex>

namespace HVX {
namespace Compat {

namespace {

// Groups hold only digits; very long ones saturate instead of overflowing.
int32_t DecimalOf(const std::wstring& digits)
{
    int64_t v = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            break;
        v = v * 10 + (c - L'0');
        if (v > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

// Compiled once per process; both are searched case-sensitively.
const std::wregex& CorePattern()
{
    static const std::wregex re(L"i([3579])-(\\d{3,})([A-Z]*)", std::regex::ECMAScript | std::regex::optimize);
    return re;
}

const std::wregex& XeonPattern()
{
    static const std::wregex re(L"E([357])-(\\d{3,})([A-Z]*)\\s+v(\\d+)",
                                std::regex::ECMAScript | std::regex::optimize);
    return re;
}

}  // namespace

bool CpuNameMatches(const std::wstring& lowerName, const std::vector<CpuRequirement>& list)
{
    if (lowerName.empty())
        return false;
    for (const auto& e : list) {
        if (e.NameSubStr.empty())
            continue;
        // Entries built by hand may lack the lowered copy the loader makes.
        std::wstring lowered;
        const std::wstring* sub = &e.NameSubStrLower;
        if (sub->empty()) {
            lowered = ToLowerAscii(e.NameSubStr);
            sub = &lowered;
        }
        if (sub->find(lowerName) != std::wstring::npos || lowerName.find(*sub) != std::wstring::npos)
            return true;
    }
    return false;
}

bool CpuKeyMatches(const CpuKey& key, const std::vector<CpuRequirement>& list)
{
    for (const auto& e : list) {
        if (e.CoreType == key.CoreType && e.Generation == key.Generation && e.PerfTag == key.PerfTag &&
            e.Flags == key.Flags)
            return true;
    }
    return false;
}

std::optional<CpuKey> ParseCoreKey(const std::wstring& name)
{
    std::wsmatch m;
    if (!std::regex_search(name, m, CorePattern()))
        return std::nullopt;
    CpuKey key;
    key.CoreType = DecimalOf(m[1].str());
    const int32_t number = DecimalOf(m[2].str());
    key.Generation = number / 1000 >= 1 ? number / 1000 : 1;
    key.PerfTag = number % 1000;
    key.Flags = m[3].str();
    return key;
}

std::optional<XeonKey> ParseXeonKey(const std::wstring& name)
{
    std::wsmatch m;
    if (!std::regex_search(name, m, XeonPattern()))
        return std::nullopt;
    XeonKey key;
    key.CoreType = DecimalOf(m[1].str());
    key.Flags = m[3].str();
    key.Revision = DecimalOf(m[4].str());
    return key;
}

void JudgeCpu(CpuInfo& c, const CompatibilityDatabase& db)
{
    c.Compatibility = CompatResult::UNKNOWN;
    c.CompatibilityReason = CpuMatchReason::UNKNOWN;

    // Name entries first, each later list overriding an earlier match.
    const std::wstring lowerName = ToLowerAscii(c.Name);
    if (CpuNameMatches(lowerName, db.CpuMinSpecList)) {
        c.Compatibility = CompatResult::MINSPEC;
        c.CompatibilityReason = CpuMatchReason::WHITELISTED;
    }
    if (CpuNameMatches(lowerName, db.CpuWhiteList)) {
        c.Compatibility = CompatResult::PASS;
        c.CompatibilityReason = CpuMatchReason::WHITELISTED;
    }
    if (CpuNameMatches(lowerName, db.CpuBlackList)) {
        c.Compatibility = CompatResult::FAIL;
        c.CompatibilityReason = CpuMatchReason::BLACKLISTED;
    }
    if (c.Compatibility != CompatResult::UNKNOWN)
        return;

    if (c.Manufacturer != L"GenuineIntel") {
        c.Compatibility = CompatResult::FAIL;
        c.CompatibilityReason = CpuMatchReason::UNSUPPORTED_CLASS;
        return;
    }

    if (auto key = ParseCoreKey(c.Name)) {
        if (CpuKeyMatches(*key, db.CpuMinSpecList)) {
            c.Compatibility = CompatResult::MINSPEC;
            c.CompatibilityReason = CpuMatchReason::WHITELISTED;
        }
        if (CpuKeyMatches(*key, db.CpuWhiteList)) {
            c.Compatibility = CompatResult::PASS;
            c.CompatibilityReason = CpuMatchReason::WHITELISTED;
        }
        if (CpuKeyMatches(*key, db.CpuBlackList)) {
            c.Compatibility = CompatResult::FAIL;
            c.CompatibilityReason = CpuMatchReason::BLACKLISTED;
        }
        return;
    }

    if (auto xeon = ParseXeonKey(c.Name)) {
        c.CompatibilityReason = CpuMatchReason::INTEL_HEURISTIC;
        const bool good = xeon->CoreType >= 5 && c.NumberOfCores >= 4 && xeon->Revision >= 2 && xeon->Flags != L"L";
        c.Compatibility = good ? CompatResult::PASS : CompatResult::FAIL;
        return;
    }

    c.Compatibility = CompatResult::FAIL;
    c.CompatibilityReason = CpuMatchReason::UNSUPPORTED_CLASS;
}

void CompatChecker::CheckCpu()
{
    report_.CpuResult = CompatResult::UNKNOWN;
    if (!report_.Os.IsVistaOrGreater) {
        report_.CpuHelpUrl = HelpLink(HelpCode::CpuOsTooOld);
        return;
    }

    if (mock_) {
        report_.CpuList = mock_->CpuList;
    } else {
        for (auto& cpu : probe_->Processors())
            report_.CpuList.push_back(std::move(cpu));
    }

    for (auto& c : report_.CpuList) {
        JudgeCpu(c, *db_);
        // Ties go to the later processor.
        if (static_cast<int32_t>(c.Compatibility) <= static_cast<int32_t>(report_.CpuResult)) {
            report_.CpuResult = c.Compatibility;
            report_.MatchedCpu = std::make_shared<const CpuInfo>(c);
        }
    }

    if (report_.CpuResult != CompatResult::PASS && report_.CpuResult != CompatResult::MINSPEC)
        report_.CpuHelpUrl = HelpLink(HelpCode::CpuFailOrUnknown);
}

}  // namespace Compat
}  // namespace HVX
