// Processor rules: name lookups before the Core/Xeon heuristics, list
// overrides, manufacturer test and the tie rule.
#include "CheckerTestSupport.h"
#include "machine/TextConvert.h"
#include "compat/Rules.h"

#include <gtest/gtest.h>

using namespace HVX::Compat;
using namespace HVX::Compat::Testing;

namespace {

// Sets nothing but the name substring, so an entry built here can be hit through the name lookup
// alone; the key members stay as CpuRequirement initialises them.
CpuRequirement ByName(const std::wstring& sub)
{
    CpuRequirement r;
    r.NameSubStr = sub;
    return r;
}

// Builds an entry that is matched by the parsed Core key. NameSubStr stays empty here, and
// EmptyEntryNamesAreSkipped depends on that.
CpuRequirement ByKey(int core, int gen, int perf, const std::wstring& flags)
{
    CpuRequirement r;
    r.CoreType = core;
    r.Generation = gen;
    r.PerfTag = perf;
    r.Flags = flags;
    return r;
}

// One processor and the verdict expected for it. The core count belongs to the input because the
// Xeon heuristic uses it: the same E5-2680 v2 name passes with 10 cores and fails with 2.
struct CpuCase {
    const wchar_t* name;
    const wchar_t* manufacturer;
    int cores;
    CompatResult result;
    CpuMatchReason reason;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CpuCase. A failing row is then shown by its processor name instead of as raw bytes.
void PrintTo(const CpuCase& c, std::ostream* os)
{
    *os << WideToUtf8(c.name);
}

}  // namespace

class EmbeddedCpuVerdict : public ::testing::TestWithParam<CpuCase> {};

// Judges one processor directly, without a whole machine around it. The rows use the compiled-in
// lists, so an edit to that database can change which of them hold.
TEST_P(EmbeddedCpuVerdict, AgainstEmbeddedLists)
{
    const CpuCase& c = GetParam();
    CpuInfo cpu = Cpu(c.name, c.manufacturer, c.cores);
    JudgeCpu(cpu, EmbeddedDatabase());
    // The reason is compared as well as the result, because several routes end in the same result:
    // a FAIL can come from the Intel heuristic or from an unsupported class.
    EXPECT_EQ(cpu.Compatibility, c.result);
    EXPECT_EQ(cpu.CompatibilityReason, c.reason);
}

// The reason shows how far each name got. E5-2650L and E5-2680 v1 parse as Xeon keys and are
// turned down by the heuristic, while X5650 gives no Xeon key and ends as UNSUPPORTED_CLASS. A
// well-formed Core key found in no list, such as i7-9999X, is UNKNOWN and not FAIL. The
// minimum-spec hit of the FX-8350 also carries the reason WHITELISTED; only its result, MINSPEC,
// tells it from a white-list hit.
INSTANTIATE_TEST_SUITE_P(
    Table, EmbeddedCpuVerdict,
    ::testing::Values(CpuCase{L"Intel(R) Core(TM) i7-4790K CPU @ 4.00GHz", L"GenuineIntel", 4, CompatResult::PASS,
                              CpuMatchReason::WHITELISTED},
                      // Key (7,7,700,K) is in no list; the name entry decides first.
                      CpuCase{L"Intel(R) Core(TM) i7-7700K CPU @ 4.20GHz", L"GenuineIntel", 4, CompatResult::PASS,
                              CpuMatchReason::WHITELISTED},
                      CpuCase{L"Intel(R) Xeon(R) CPU E5-2680 v2 @ 2.80GHz", L"GenuineIntel", 10, CompatResult::PASS,
                              CpuMatchReason::INTEL_HEURISTIC},
                      CpuCase{L"Intel(R) Xeon(R) CPU E5-2680 v2 @ 2.80GHz", L"GenuineIntel", 2, CompatResult::FAIL,
                              CpuMatchReason::INTEL_HEURISTIC},
                      CpuCase{L"Intel(R) Xeon(R) CPU E5-2650L v2 @ 1.70GHz", L"GenuineIntel", 10, CompatResult::FAIL,
                              CpuMatchReason::INTEL_HEURISTIC},
                      CpuCase{L"Intel(R) Xeon(R) CPU E3-1231 v3 @ 3.40GHz", L"GenuineIntel", 4, CompatResult::FAIL,
                              CpuMatchReason::INTEL_HEURISTIC},
                      CpuCase{L"Intel(R) Xeon(R) CPU E5-2680 v1", L"GenuineIntel", 8, CompatResult::FAIL,
                              CpuMatchReason::INTEL_HEURISTIC},
                      CpuCase{L"Intel(R) Xeon(R) CPU X5650 @ 2.67GHz", L"GenuineIntel", 6, CompatResult::FAIL,
                              CpuMatchReason::UNSUPPORTED_CLASS},
                      CpuCase{L"AMD Ryzen Threadripper 9999X Imaginary", L"AuthenticAMD", 64, CompatResult::FAIL,
                              CpuMatchReason::UNSUPPORTED_CLASS},
                      CpuCase{L"AMD FX(tm)-8350 Eight-Core Processor", L"AuthenticAMD", 8, CompatResult::MINSPEC,
                              CpuMatchReason::WHITELISTED},
                      // Only the heuristic could pass it, and a trailing blank is not "GenuineIntel".
                      CpuCase{L"Intel(R) Core(TM) i7-4790K CPU @ 4.00GHz", L"GenuineIntel ", 4, CompatResult::FAIL,
                              CpuMatchReason::UNSUPPORTED_CLASS},
                      CpuCase{L"Intel(R) Core(TM) I7-4790K CPU", L"GenuineIntel", 4, CompatResult::FAIL,
                              CpuMatchReason::UNSUPPORTED_CLASS},
                      CpuCase{L"Intel(R) Core(TM) i7-9999X CPU", L"GenuineIntel", 4, CompatResult::UNKNOWN,
                              CpuMatchReason::UNKNOWN},
                      CpuCase{L"", L"GenuineIntel", 4, CompatResult::FAIL, CpuMatchReason::UNSUPPORTED_CLASS}));

// The last three digits of the model number become PerfTag and the digits before them Generation:
// 10700 splits into 10 and 700, 8250 into 8 and 250. A number of just three digits, such as 920,
// has nothing left in front and counts as generation 1. The letters that follow become Flags.
TEST(CoreKey, ModelNumberSplit)
{
    const struct {
        const wchar_t* name;
        int core, gen, perf;
        const wchar_t* flags;
    } cases[] = {
        {L"Intel(R) Core(TM) i7-4790K CPU", 7, 4, 790, L"K"},
        {L"Intel(R) Core(TM) i7 CPU 920 @ 2.67GHz i7-920", 7, 1, 920, L""},
        {L"Intel(R) Core(TM) i7-10700K CPU", 7, 10, 700, L"K"},
        {L"Intel(R) Core(TM) i5-8250U CPU", 5, 8, 250, L"U"},
        {L"Intel(R) Core(TM) i7-7820HQ CPU", 7, 7, 820, L"HQ"},
        {L"Intel(R) Core(TM) i9-9900KF CPU", 9, 9, 900, L"KF"},
        {L"i3-530 then i7-4790K", 3, 1, 530, L""},  // first match from the left
    };
    for (const auto& c : cases) {
        const auto key = ParseCoreKey(c.name);
        // Has to stop the test, since the lines below dereference the key.
        ASSERT_TRUE(key) << WideToUtf8(c.name);
        EXPECT_EQ(key->CoreType, c.core);
        EXPECT_EQ(key->Generation, c.gen);
        EXPECT_EQ(key->PerfTag, c.perf);
        EXPECT_EQ(key->Flags, c.flags);
    }
    // "i7-12" has too few digits for a PerfTag, so the search moves on and takes i5-3570K.
    const auto later = ParseCoreKey(L"i7-12 i5-3570K");  // a failed candidate does not stop the search
    ASSERT_TRUE(later);
    EXPECT_EQ(later->CoreType, 5);
    EXPECT_EQ(later->Flags, L"K");
    // Each name breaks the pattern in one place: a capital I, two digits only, a core type of 4,
    // no hyphen, a blank before the hyphen, and a text that ends right after the "i".
    for (const wchar_t* name : {L"I7-4790K", L"i7-47K", L"i4-4790K", L"Core i7", L"i7 -4790K", L"i"})
        EXPECT_FALSE(ParseCoreKey(name)) << WideToUtf8(name);
    // Asks only that a key comes back; which numbers it holds for such a length is left open.
    EXPECT_TRUE(ParseCoreKey(L"i7-99999999999999")) << "huge model numbers must not overflow";
}

// A Xeon key needs the E3, E5 or E7 prefix, four digits, optional flag letters, blanks or tabs,
// and a lower-case v with its revision. The prefix may follow another letter, as in XE5-2680, and
// the revision may have more than one digit, as in v12.
TEST(XeonKey, PatternCases)
{
    const struct {
        const wchar_t* name;
        bool found;
        int core, revision;
        const wchar_t* flags;
    } cases[] = {
        {L"Intel(R) Xeon(R) CPU E5-2680 v2 @ 2.80GHz", true, 5, 2, L""},
        {L"Intel(R) Xeon(R) CPU E5-2650L v2 @ 1.70GHz", true, 5, 2, L"L"},
        {L"Intel(R) Xeon(R) CPU E7-8890 \t v4", true, 7, 4, L""},
        {L"E5-26 E3-1231 v3", true, 3, 3, L""},  // leftmost complete match
        {L"XE5-2680 v12", true, 5, 12, L""},
        {L"E5-2680v2", false, 0, 0, L""},  // at least one blank before v
        {L"E5-2680 V2", false, 0, 0, L""},
        {L"E5-2680 v", false, 0, 0, L""},
        {L"E4-2680 v2", false, 0, 0, L""},
        {L"E5-268 0 v2", false, 0, 0, L""},
        {L"Intel(R) Xeon(R) CPU X5650 @ 2.67GHz", false, 0, 0, L""},
    };
    for (const auto& c : cases) {
        const auto key = ParseXeonKey(c.name);
        // Compares presence in both directions, so a name that should give no key fails the test
        // when it does give one.
        ASSERT_EQ(bool(key), c.found) << WideToUtf8(c.name);
        // Rows that expect no key end here, as there is nothing to dereference.
        if (!key)
            continue;
        EXPECT_EQ(key->CoreType, c.core) << WideToUtf8(c.name);
        EXPECT_EQ(key->Revision, c.revision) << WideToUtf8(c.name);
        EXPECT_EQ(key->Flags, c.flags) << WideToUtf8(c.name);
    }
}

// The same entries stand in several lists, so the result shows which list has the last word: black
// over white, and white over minimum.
TEST(CpuLists, LaterListsOverrideEarlierOnes)
{
    CompatibilityDatabase db;
    // "Chip A" is spelled in another case in each of the three lists, so the first row also needs
    // name matching to ignore case.
    db.CpuMinSpecList = {ByName(L"Chip A"), ByKey(7, 4, 790, L"K"), ByName(L"Chip B")};
    db.CpuWhiteList = {ByName(L"chip a"), ByKey(7, 4, 790, L"K")};
    db.CpuBlackList = {ByName(L"CHIP A"), ByKey(5, 6, 600, L"")};

    // Names match in both directions. "Chip" is shorter than every entry, but it lies inside "CHIP
    // A" and is therefore blocked. For i7-4790K the key is on the minimum and the white list, and
    // the white list gives PASS.
    const struct {
        const wchar_t* name;
        const wchar_t* manufacturer;
        CompatResult result;
        CpuMatchReason reason;
    } cases[] = {
        {L"Vendor Chip A 3GHz", L"Other", CompatResult::FAIL, CpuMatchReason::BLACKLISTED},  // in all three
        {L"Vendor Chip B 3GHz", L"Other", CompatResult::MINSPEC, CpuMatchReason::WHITELISTED},
        {L"Chip", L"Other", CompatResult::FAIL, CpuMatchReason::BLACKLISTED},  // name inside the entry text
        {L"Intel(R) Core(TM) i7-4790K", L"GenuineIntel", CompatResult::PASS, CpuMatchReason::WHITELISTED},
        {L"Intel(R) Core(TM) i5-6600", L"GenuineIntel", CompatResult::FAIL, CpuMatchReason::BLACKLISTED},
        {L"Intel(R) Core(TM) i7-4790", L"GenuineIntel", CompatResult::UNKNOWN,
         CpuMatchReason::UNKNOWN},  // flags differ
        {L"Intel(R) Core(TM) i7-4790k", L"GenuineIntel", CompatResult::UNKNOWN,
         CpuMatchReason::UNKNOWN},  // pattern takes upper case only
    };
    for (const auto& c : cases) {
        CpuInfo cpu = Cpu(c.name, c.manufacturer);
        JudgeCpu(cpu, db);
        EXPECT_EQ(cpu.Compatibility, c.result) << WideToUtf8(c.name);
        EXPECT_EQ(cpu.CompatibilityReason, c.reason) << WideToUtf8(c.name);
    }
}

// The reason is checked and not the result, because a black-list hit and an unsupported class both
// end in FAIL. An empty substring is contained in every name, so without the skip this entry would
// block every processor.
TEST(CpuLists, EmptyEntryNamesAreSkipped)
{
    CompatibilityDatabase db;
    db.CpuBlackList = {ByKey(7, 4, 790, L"K")};  // empty name substring
    CpuInfo cpu = Cpu(L"Some Processor", L"AuthenticAMD");
    JudgeCpu(cpu, db);
    EXPECT_EQ(cpu.CompatibilityReason, CpuMatchReason::UNSUPPORTED_CLASS);
}

// Covers the choice of one processor for the whole machine; the verdict of each single one is the
// subject of the tests above.
TEST(CheckCpu, TiesGoToTheLaterProcessorAndFailBeatsUnknown)
{
    CompatReport m = GoodMachine();
    CpuInfo first = Cpu(L"Intel(R) Core(TM) i7-4790K CPU @ 4.00GHz");
    first.MaxFrequencyMhz = 4000;
    // The copies differ only in frequency, which serves as a label: 4001 shows that the second one
    // was picked.
    CpuInfo second = first;
    second.MaxFrequencyMhz = 4001;
    m.CpuList = {first, second};
    CompatReport r = RunMock(m);
    ASSERT_TRUE(r.MatchedCpu);
    EXPECT_EQ(r.MatchedCpu->MaxFrequencyMhz, 4001);
    EXPECT_EQ(r.CpuResult, CompatResult::PASS);
    EXPECT_EQ(r.CpuHelpUrl, "");

    // The failing processor stands between two unknown ones, so neither a first-wins nor a
    // last-wins choice would pick it.
    m.CpuList = {Cpu(L"Intel(R) Core(TM) i7-9999X CPU"), Cpu(L"Weird CPU", L"Other"),
                 Cpu(L"Intel(R) Core(TM) i7-9998X CPU")};
    r = RunMock(m);
    EXPECT_EQ(r.CpuResult, CompatResult::FAIL);
    EXPECT_EQ(r.MatchedCpu->Name, L"Weird CPU");
    EXPECT_EQ(r.CpuHelpUrl, HelpLink("38555"));
    // The machine's result does not overwrite the verdicts of the processors that were not chosen.
    EXPECT_EQ(r.CpuList[0].Compatibility, CompatResult::UNKNOWN);
    EXPECT_EQ(r.CpuList[2].Compatibility, CompatResult::UNKNOWN);

    // With no processor there is no match to point to, yet the result is UNKNOWN and still comes
    // with the help link.
    m.CpuList.clear();
    r = RunMock(m);
    EXPECT_EQ(r.CpuResult, CompatResult::UNKNOWN);
    EXPECT_FALSE(r.MatchedCpu);
    EXPECT_EQ(r.CpuHelpUrl, HelpLink("38555"));
}

// The verdict put into the mock contradicts what the rules say of this processor. If the run
// trusted the input, FAIL and BLACKLISTED would come back unchanged.
TEST(CheckCpu, MockVerdictMembersAreRecomputed)
{
    CompatReport m = GoodMachine();
    m.CpuList[0].Compatibility = CompatResult::FAIL;
    m.CpuList[0].CompatibilityReason = CpuMatchReason::BLACKLISTED;
    const CompatReport r = RunMock(m);
    EXPECT_EQ(r.CpuList[0].Compatibility, CompatResult::PASS);
    EXPECT_EQ(r.CpuList[0].CompatibilityReason, CpuMatchReason::WHITELISTED);
}
