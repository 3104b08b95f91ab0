/*
 * Judges processors against the database's processor lists and folds the verdicts into the report.
 * CheckCpu gathers the processors, has JudgeCpu fill in the result and reason of each, and keeps
 * the one with the lowest result value as the overall verdict. JudgeCpu tries the name entries
 * first; when none matches, a GenuineIntel name is parsed into a Core key looked up in the same
 * lists, or into a Xeon key held against fixed thresholds. The database check uses the same entry
 * matchers, so a change to them changes its findings too.
 */
#include "compat/CompatChecker.h"
#include "compat/HelpLinks.h"
#include "compat/Rules.h"
#include "machine/TextConvert.h"
#include "text/Numbers.h"

#include <climits>
#include <cwchar>
#include <utility>

namespace HVX {
namespace Compat {

namespace {

// Groups hold only digits; very long ones saturate instead of overflowing.
int32_t DecimalOf(const std::wstring& digits)
{
    std::size_t pos = 0;
    return static_cast<int32_t>(Text::ReadDigits(std::wstring_view(digits), pos, 10, INT32_MAX).value);
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsUpper(wchar_t c)
{
    return c >= L'A' && c <= L'Z';
}

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// Hand-written searches for the two name patterns, leftmost match first:
//   Core  "i([3579])-(\d{3,})([A-Z]*)"
//   Xeon  "E([357])-(\d{3,})([A-Z]*)\s+v(\d+)"
// Every quantifier is greedy and each run is followed by a character class
// it cannot contain, so taking the longest run is exactly what the regular
// expressions match; no backtracking is ever needed.
struct PatternMatch {
    std::wstring type;
    std::wstring number;
    std::wstring flags;
    // Filled for Xeon names only; a Core match leaves it empty.
    std::wstring revision;
};

// Returns the index just past the run that starts at i. A result equal to i means an empty run,
// which is how MatchAt notices missing blanks or revision digits.
size_t RunEnd(const std::wstring& s, size_t i, bool (*pred)(wchar_t))
{
    while (i < s.size() && pred(s[i]))
        ++i;
    return i;
}

std::optional<PatternMatch> MatchAt(const std::wstring& s, size_t p, wchar_t lead, const wchar_t* types, bool xeon)
{
    // wcschr also finds the terminating zero of types, so a zero character in the name is ruled
    // out separately. The length test comes first because it covers the three characters read
    // after it.
    if (p + 2 >= s.size() || s[p] != lead || !std::wcschr(types, s[p + 1]) || s[p + 1] == L'\0' || s[p + 2] != L'-')
        return std::nullopt;
    const size_t digitsBegin = p + 3;
    const size_t digitsEnd = RunEnd(s, digitsBegin, IsDigit);
    if (digitsEnd - digitsBegin < 3)
        return std::nullopt;
    const size_t flagsEnd = RunEnd(s, digitsEnd, IsUpper);
    PatternMatch m;
    m.type.assign(1, s[p + 1]);
    m.number = s.substr(digitsBegin, digitsEnd - digitsBegin);
    m.flags = s.substr(digitsEnd, flagsEnd - digitsEnd);
    if (!xeon)
        return m;
    // "E5-2680 v4" gives type 5, number 2680, no flags and revision 4. "E5-2680v4" is refused,
    // because at least one blank must stand before the v.
    const size_t spaceEnd = RunEnd(s, flagsEnd, IsSpace);
    if (spaceEnd == flagsEnd || spaceEnd >= s.size() || s[spaceEnd] != L'v')
        return std::nullopt;
    const size_t revEnd = RunEnd(s, spaceEnd + 1, IsDigit);
    if (revEnd == spaceEnd + 1)
        return std::nullopt;
    m.revision = s.substr(spaceEnd + 1, revEnd - spaceEnd - 1);
    return m;
}

std::optional<PatternMatch> Search(const std::wstring& s, wchar_t lead, const wchar_t* types, bool xeon)
{
    // A lead letter that does not begin a full pattern is passed over and the search resumes one
    // character later, so a stray letter earlier in the name does not hide the model number.
    for (size_t p = s.find(lead); p != std::wstring::npos; p = s.find(lead, p + 1)) {
        if (auto m = MatchAt(s, p, lead, types, xeon))
            return m;
    }
    return std::nullopt;
}

// Each later list overrides an earlier match: minimum, then white, then black.
void ApplyListMatches(CpuInfo& c, const CpuListMatches& found)
{
    if (found.MinSpec != kNoEntry) {
        c.Compatibility = CompatResult::MINSPEC;
        c.CompatibilityReason = CpuMatchReason::WHITELISTED;
    }
    if (found.White != kNoEntry) {
        c.Compatibility = CompatResult::PASS;
        c.CompatibilityReason = CpuMatchReason::WHITELISTED;
    }
    if (found.Black != kNoEntry) {
        c.Compatibility = CompatResult::FAIL;
        c.CompatibilityReason = CpuMatchReason::BLACKLISTED;
    }
}

}  // namespace

bool CpuNameEntryMatches(const std::wstring& lowerName, const CpuRequirement& e)
{
    // An empty string is found in any other, so without this test a nameless processor would match
    // every name entry, and an entry held by key would match every processor.
    if (lowerName.empty() || e.NameSubStr.empty())
        return false;
    // Entries built by hand may lack the lowered copy the loader makes.
    std::wstring lowered;
    const std::wstring* sub = &e.NameSubStrLower;
    if (sub->empty()) {
        lowered = ToLowerAscii(e.NameSubStr);
        sub = &lowered;
    }
    // Containment counts in both directions: the name may hold the entry's text, or be a shorter
    // piece of it.
    return sub->find(lowerName) != std::wstring::npos || lowerName.find(*sub) != std::wstring::npos;
}

std::size_t FirstCpuNameMatch(const std::wstring& lowerName, const std::vector<CpuRequirement>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (CpuNameEntryMatches(lowerName, list[i]))
            return i;
    }
    return kNoEntry;
}

bool CpuKeyEntryMatches(const CpuKey& key, const CpuRequirement& entry)
{
    // Compares the key part alone. An entry matched by name keeps the default core type 0, which
    // no parsed Core name gives, so it cannot match here by accident.
    return static_cast<const CpuKey&>(entry) == key;
}

std::size_t FirstCpuKeyMatch(const CpuKey& key, const std::vector<CpuRequirement>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (CpuKeyEntryMatches(key, list[i]))
            return i;
    }
    return kNoEntry;
}

std::optional<CpuKey> ParseCoreKey(const std::wstring& name)
{
    const auto m = Search(name, L'i', L"3579", false);
    if (!m)
        return std::nullopt;
    CpuKey key;
    key.CoreType = DecimalOf(m->type);
    const int32_t number = DecimalOf(m->number);
    // The last three digits are the perf tag and those before them the generation: i7-7700K gives
    // 7, 700 and "K", i7-10700 gives 10 and 700. A three-digit number such as i7-920 has nothing
    // in front, so it counts as generation 1 with tag 920.
    key.Generation = number / 1000 >= 1 ? number / 1000 : 1;
    key.PerfTag = number % 1000;
    key.Flags = m->flags;
    return key;
}

std::optional<XeonKey> ParseXeonKey(const std::wstring& name)
{
    const auto m = Search(name, L'E', L"357", true);
    if (!m)
        return std::nullopt;
    XeonKey key;
    key.CoreType = DecimalOf(m->type);
    key.Flags = m->flags;
    key.Revision = DecimalOf(m->revision);
    return key;
}

void JudgeCpu(CpuInfo& c, const CompatibilityDatabase& db, CpuListMatches* matches)
{
    c.Compatibility = CompatResult::UNKNOWN;
    c.CompatibilityReason = CpuMatchReason::UNKNOWN;
    CpuListMatches found;

    // Name entries first, each later list overriding an earlier match.
    const std::wstring lowerName = ToLowerAscii(c.Name);
    found.MinSpec = FirstCpuNameMatch(lowerName, db.CpuMinSpecList);
    found.White = FirstCpuNameMatch(lowerName, db.CpuWhiteList);
    found.Black = FirstCpuNameMatch(lowerName, db.CpuBlackList);
    ApplyListMatches(c, found);
    // Written before the early return so the caller gets the name matches. If the judgement goes
    // on, these are all kNoEntry, and only the Core key lookup below replaces them.
    if (matches)
        *matches = found;
    if (c.Compatibility != CompatResult::UNKNOWN)
        return;

    if (c.Manufacturer != L"GenuineIntel") {
        c.Compatibility = CompatResult::FAIL;
        c.CompatibilityReason = CpuMatchReason::UNSUPPORTED_CLASS;
        return;
    }

    if (auto key = ParseCoreKey(c.Name)) {
        found.MinSpec = FirstCpuKeyMatch(*key, db.CpuMinSpecList);
        found.White = FirstCpuKeyMatch(*key, db.CpuWhiteList);
        found.Black = FirstCpuKeyMatch(*key, db.CpuBlackList);
        if (matches)
            *matches = found;
        ApplyListMatches(c, found);
        // Returns even when no list holds the key. The result then stays UNKNOWN rather than FAIL,
        // which tells an unlisted Core model from an unsupported class of processor.
        return;
    }

    if (auto xeon = ParseXeonKey(c.Name)) {
        // The reason is the heuristic for a pass and a failure alike. All the conditions below
        // must hold, and the flags rule out exactly "L", not longer suffixes that contain it.
        c.CompatibilityReason = CpuMatchReason::INTEL_HEURISTIC;
        const bool good = xeon->CoreType >= kXeonMinCoreType && c.NumberOfCores >= kXeonMinCores &&
                          xeon->Revision >= kXeonMinRevision && xeon->Flags != L"L";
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
        CpuListMatches matches;
        JudgeCpu(c, *db_, &matches);
        // Ties go to the later processor.
        if (static_cast<int32_t>(c.Compatibility) <= static_cast<int32_t>(report_.CpuResult)) {
            report_.CpuResult = c.Compatibility;
            // A copy, so the matched processor does not depend on the list in the report staying
            // in place.
            report_.MatchedCpu = std::make_shared<const CpuInfo>(c);
            // The entries belong to the processor matched last, so those of an earlier one are
            // dropped. They are then added in the order in which the lists override each other,
            // which puts the deciding entry last.
            report_.CpuEntries.clear();
            for (const auto& [list, index] :
                 {std::pair{DatabaseList::CpuMinSpec, matches.MinSpec},
                  std::pair{DatabaseList::CpuWhite, matches.White}, std::pair{DatabaseList::CpuBlack, matches.Black}}) {
                if (index != kNoEntry)
                    report_.CpuEntries.push_back({list, index});
            }
        }
    }

    // With no processors at all the result is still UNKNOWN, so that case gets the help link as
    // well.
    if (report_.CpuResult != CompatResult::PASS && report_.CpuResult != CompatResult::MINSPEC)
        report_.CpuHelpUrl = HelpLink(HelpCode::CpuFailOrUnknown);
}

}  // namespace Compat
}  // namespace HVX
