// Graphics rules: list scans, driver acceptance, hybrid status and which
// adapter is kept.
#include "CheckerTestSupport.h"
#include "compat/Rules.h"
#include "machine/TextConvert.h"

#include <gtest/gtest.h>

using namespace HVX::Compat;
using namespace HVX::Compat::Testing;

namespace {

constexpr int32_t kNvidia = 0x10DE;
constexpr int32_t kAmd = 0x1002;
constexpr int32_t kIntel = 0x8086;

// Builds a list entry, not a machine's adapter. The default revision of 255 matches any revision,
// and a minimum of 0 accepts any amount of memory. The entry is marked PASS even when it goes on
// the minimum list, where the adapter still gets MINSPEC, so the list decides the verdict.
VideoCardInfo Entry(const std::wstring& name, int32_t vendor, int32_t product, uint8_t rev = 255, int32_t minVram = 0)
{
    VideoCardInfo e;
    e.Name = e.WhitelistName = name;
    e.VendorId = vendor;
    e.ProductId = product;
    e.SubsysRevId = rev;
    e.VRamMb = minVram;
    e.Compatibility = CompatResult::PASS;
    return e;
}

CompatReport WithAdapters(std::vector<VideoCardInfo> adapters)
{
    CompatReport m = GoodMachine();
    m.VideoCardList = std::move(adapters);
    return m;
}

// Evaluates a mock machine with a probe that the caller holds on to, so that a test can set its
// answers beforehand and read the recorded calls afterwards.
CompatReport RunWith(const CompatReport& m, std::shared_ptr<FakeProbe> probe,
                     const CompatibilityDatabase& db = EmbeddedDatabase())
{
    CompatChecker checker(probe);
    return checker.Evaluate(db, &m);
}

}  // namespace

TEST(DriverAcceptance, Table)
{
    const struct {
        int32_t vendor;
        const wchar_t* text;
        bool ok;
        bool error;
    } cases[] = {
        {kNvidia, L"21.21.13.7570", true, false},
        {kNvidia, L"10.18.13.6191", true, false},
        {kNvidia, L"10.18.13.6190", false, false},
        {kNvidia, L"10.18.13.6447", false, false},   // the one rejected release
        {kNvidia, L"10.18.13.6447.0", true, false},  // not the same text
        {kNvidia, L"bad", false, true},
        {kAmd, L"16.150.0.0", true, false},
        {kAmd, L"16.149.99.99", false, false},
        {kAmd, L"", false, true},
        {kIntel, L"25.20.100.6444", false, false},
        {kIntel, L"x", false, true},  // parsed for every vendor
    };
    for (const auto& c : cases) {
        // Errors collect in a list that outlives the call, so it is emptied before each row to
        // make the count below belong to that row alone.
        ClearInternalErrors();
        EXPECT_EQ(IsVideoDriverCompatible(c.vendor, 0, c.text), c.ok) << WideToUtf8(c.text);
        // A version that is too old is an ordinary refusal and records nothing. Only text that
        // cannot be parsed leaves an error, and exactly one.
        EXPECT_EQ(CurrentInternalErrors().size(), c.error ? 1u : 0u) << WideToUtf8(c.text);
    }
    // The last row leaves an error behind, which must not reach the tests that run after this one.
    ClearInternalErrors();
}

// One adapter and what the built-in lists must say of it. An empty whitelistName means that no
// entry matched.
struct GpuCase {
    const char* label;
    VideoCardInfo adapter;
    CompatResult result;
    const wchar_t* whitelistName;
    const char* code;  // nullptr: no link
};

void PrintTo(const GpuCase& c, std::ostream* os)
{
    *os << c.label;
}

class EmbeddedGpuVerdict : public ::testing::TestWithParam<GpuCase> {};

TEST_P(EmbeddedGpuVerdict, AgainstEmbeddedLists)
{
    const GpuCase& c = GetParam();
    // With a single adapter the kept one is this one whatever its verdict, so the checks on
    // MatchedVideoCard hold for failing rows too.
    const CompatReport r = RunMock(WithAdapters({c.adapter}));
    EXPECT_EQ(r.VideoCardResult, c.result);
    ASSERT_EQ(r.VideoCardList.size(), 1u);
    EXPECT_EQ(r.VideoCardList[0].WhitelistName, c.whitelistName);
    EXPECT_EQ(r.VideoCardHelpUrl, c.code ? HelpLink(c.code) : "");
    ASSERT_TRUE(r.MatchedVideoCard);
    EXPECT_EQ(r.MatchedVideoCard->Compatibility, c.result);
}

// Three rows share product 0x67DF and are told apart by revision: 0xC7 passes, 0xCF reaches
// MINSPEC and 0xC4 matches nothing. A listed card with a refused driver gives UNKNOWN and keeps
// its list name, while an unlisted card gives FAIL with no name. The two outcomes also lead to
// different help links.
INSTANTIATE_TEST_SUITE_P(
    Table, EmbeddedGpuVerdict,
    ::testing::Values(
        GpuCase{"gtx1080", Gpu(L"NVIDIA GeForce GTX 1080", kNvidia, 0x1B80, L"21.21.13.7570"), CompatResult::PASS,
                L"NVIDIA GeForce GTX 1080", nullptr},
        GpuCase{"gtx1080_rejected_driver", Gpu(L"NVIDIA GeForce GTX 1080", kNvidia, 0x1B80, L"10.18.13.6447"),
                CompatResult::UNKNOWN, L"NVIDIA GeForce GTX 1080", "48286"},
        GpuCase{"gtx1080_old_driver", Gpu(L"NVIDIA GeForce GTX 1080", kNvidia, 0x1B80, L"10.18.13.6190"),
                CompatResult::UNKNOWN, L"NVIDIA GeForce GTX 1080", "48286"},
        GpuCase{"rx480", Gpu(L"Radeon RX 480", kAmd, 0x67DF, L"21.19.407.0", 0xC7), CompatResult::PASS, L"AMD RX 480",
                nullptr},
        GpuCase{"rx470", Gpu(L"Radeon RX 470", kAmd, 0x67DF, L"21.19.407.0", 0xCF), CompatResult::MINSPEC,
                L"AMD RX 470", nullptr},
        GpuCase{"67df_c4", Gpu(L"Radeon RX 4x0", kAmd, 0x67DF, L"21.19.407.0", 0xC4), CompatResult::FAIL, L"", "97293"},
        GpuCase{"intel_unlisted", Gpu(L"Intel(R) HD Graphics 530", kIntel, 0x1912, L"21.20.16.4590"),
                CompatResult::FAIL, L"", "97293"}));

TEST(CheckVideoCards, ScansWholeListsLastMatchNames)
{
    CompatibilityDatabase db;
    // Both entries match adapter "a", and the name must come from the second, which shows that the
    // scan goes on after a match.
    db.VideoCardMinSpecList = {Entry(L"Min A", kAmd, 0x1111), Entry(L"Min B", kAmd, 0x1111)};
    // Revision 5 matches both of the first two entries and takes the later name. Revision 6
    // matches only the one for any revision, so it is named "White A".
    db.VideoCardWhiteList = {Entry(L"White A", kAmd, 0x2222), Entry(L"White rev 5", kAmd, 0x2222, 5),
                             Entry(L"White big", kAmd, 0x3333, 255, 4096)};
    auto probe = std::make_shared<FakeProbe>();
    // The last two adapters differ in memory alone: 3072 is below the entry's 4096 and fails,
    // while exactly 4096 is enough.
    const CompatReport r =
        RunWith(WithAdapters({Gpu(L"a", kAmd, 0x1111, L"20.0.0.0"), Gpu(L"b", kAmd, 0x2222, L"20.0.0.0", 5),
                              Gpu(L"c", kAmd, 0x2222, L"20.0.0.0", 6), Gpu(L"d", kAmd, 0x3333, L"20.0.0.0", 0, 3072),
                              Gpu(L"e", kAmd, 0x3333, L"20.0.0.0", 0, 4096)}),
                probe, db);
    // The expected results are in the order of the adapters above and are compared by index.
    const struct {
        CompatResult result;
        const wchar_t* name;
    } expected[] = {{CompatResult::MINSPEC, L"Min B"},
                    {CompatResult::PASS, L"White rev 5"},
                    {CompatResult::PASS, L"White A"},
                    {CompatResult::FAIL, L""},
                    {CompatResult::PASS, L"White big"}};
    ASSERT_EQ(r.VideoCardList.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.VideoCardList[i].Compatibility, expected[i].result) << i;
        EXPECT_EQ(r.VideoCardList[i].WhitelistName, expected[i].name) << i;
        EXPECT_TRUE(r.VideoCardList[i].IsDriverCompatible);
    }
    // The hybrid query is made for every adapter, with the mock's LUID of 0.
    ASSERT_EQ(probe->hybridCalls.size(), 5u);
    EXPECT_EQ(probe->hybridCalls[0].second.AsUInt64(), 0u);
}

TEST(CheckVideoCards, HybridFailureFailsTheAdapter)
{
    auto probe = std::make_shared<FakeProbe>();
    // The same card and driver pass in the table above, so the failure here is due to the hybrid
    // status alone.
    probe->hybridByVendor[kNvidia] = HybridGraphicsStatus::NoOutput;
    const CompatReport r =
        RunWith(WithAdapters({Gpu(L"NVIDIA GeForce GTX 1080", kNvidia, 0x1B80, L"21.21.13.7570")}), probe);
    EXPECT_EQ(r.VideoCardResult, CompatResult::FAIL);
    EXPECT_EQ(r.VideoCardList[0].HybridGraphicsStatus, HybridGraphicsStatus::NoOutput);
    EXPECT_FALSE(r.VideoCardList[0].PassHybridCheck);
    // The driver check keeps its own result, which lets a reader of the report tell which of the
    // checks failed.
    EXPECT_TRUE(r.VideoCardList[0].IsDriverCompatible);
    EXPECT_EQ(r.VideoCardHelpUrl, HelpLink("97293"));
}

TEST(CheckVideoCards, PreferenceAndTies)
{
    // These adapters cover the verdicts to be ranked: nvFail and intel fail, nvDriver is UNKNOWN
    // because of its driver, amdMin is MINSPEC, and nvPass and amdPass pass.
    const VideoCardInfo intel = Gpu(L"Intel(R) UHD Graphics 630", kIntel, 0x3E92, L"26.20.100.7262");
    const VideoCardInfo nvFail = Gpu(L"NVIDIA Quadro Unknown", kNvidia, 0x0001, L"26.21.14.4250");
    const VideoCardInfo nvPass = Gpu(L"NVIDIA GeForce GTX 1080", kNvidia, 0x1B80, L"21.21.13.7570");
    const VideoCardInfo amdPass = Gpu(L"Radeon RX 480", kAmd, 0x67DF, L"21.19.407.0", 0xC7);
    const VideoCardInfo nvDriver = Gpu(L"NVIDIA GeForce GTX 1080", kNvidia, 0x1B80, L"10.18.13.6447");
    const VideoCardInfo amdMin = Gpu(L"Radeon RX 470", kAmd, 0x67DF, L"21.19.407.0", 0xCF);

    // Each row gives the adapters in probe order and the index of the one to keep. Some pairs
    // appear in both orders, so that the choice is shown to follow rank and not position. With
    // Intel against another vendor the vendor decides before the verdict is looked at, and equal
    // ranks leave the earlier one in place.
    const struct {
        const char* label;
        std::vector<VideoCardInfo> adapters;
        size_t kept;
        CompatResult result;
    } cases[] = {
        {"discrete replaces intel even when failing", {intel, nvFail}, 1, CompatResult::FAIL},
        {"intel never replaces discrete", {nvFail, intel}, 0, CompatResult::FAIL},
        {"tie keeps the earlier", {nvPass, amdPass}, 0, CompatResult::PASS},
        {"better rank wins", {amdMin, nvPass}, 1, CompatResult::PASS},
        {"unknown ranks above fail", {nvFail, nvDriver}, 1, CompatResult::UNKNOWN},
        {"fail does not replace unknown", {nvDriver, nvFail}, 0, CompatResult::UNKNOWN},
    };
    for (const auto& c : cases) {
        const CompatReport r = RunMock(WithAdapters(c.adapters));
        ASSERT_TRUE(r.MatchedVideoCard) << c.label;
        EXPECT_EQ(r.MatchedVideoCard->Name, c.adapters[c.kept].Name) << c.label;
        // nvPass and nvDriver have the same name, so the driver version is needed to tell which of
        // them was kept.
        EXPECT_EQ(r.MatchedVideoCard->DriverVersion, c.adapters[c.kept].DriverVersion) << c.label;
        EXPECT_EQ(r.VideoCardResult, c.result) << c.label;
    }

    // Null means that nothing is kept yet, and then even an Intel adapter is taken.
    EXPECT_TRUE(IsPreferredVideoCard(nullptr, intel));
}

TEST(CheckVideoCards, NoAdapterFails)
{
    const CompatReport r = RunMock(WithAdapters({}));
    EXPECT_EQ(r.VideoCardResult, CompatResult::FAIL);
    // There is nothing to keep, so code that reads MatchedVideoCard must allow for it being unset
    // even after a judged run.
    EXPECT_FALSE(r.MatchedVideoCard);
    EXPECT_EQ(r.VideoCardHelpUrl, HelpLink("97293"));
}

TEST(CheckVideoCards, ProbedAdaptersAreUsedWithoutMock)
{
    auto probe = std::make_shared<FakeProbe>();
    // Without a mock machine the system and the adapters come from the probe, so both have to be
    // set here.
    probe->os = Win10();
    VideoCardInfo probed = Gpu(L"NVIDIA GeForce GTX 1080", kNvidia, 0x1B80, L"21.21.13.7570");
    // The probed adapter arrives with its name and verdict already filled in.
    probed.WhitelistName = probed.Name;
    probed.LUID = AdapterLuid{0x1234, 1};
    probed.Compatibility = CompatResult::PASS;
    probe->adapters = {probed};
    CompatChecker checker(probe);
    // The null pointer selects the probe as the source of the machine.
    const CompatReport r = checker.Evaluate(EmbeddedDatabase(), nullptr);
    EXPECT_EQ(r.VideoCardResult, CompatResult::PASS);
    ASSERT_EQ(probe->hybridCalls.size(), 1u);
    EXPECT_EQ(probe->hybridCalls[0].first, kNvidia);
    // The adapter's own LUID must reach the hybrid query. A mock machine's adapters are queried
    // with 0, so a nonzero value is needed to see the difference.
    EXPECT_EQ(probe->hybridCalls[0].second, (AdapterLuid{0x1234, 1}));
}
