/*
 * Checks how a CompatReport becomes the words of the results page. The table tests start from a
 * report that passes, change a few fields, run ResultsPresentation::Compute and compare a row's
 * text, the summary or a flag. Remediation classes go into the same call as a second argument,
 * indexed by category. The last test follows sample machines through the real window and on into
 * the saved page. The expected texts depend on the language in force, so the application or its
 * catalogue is set up before texts are computed.
 */
#include "ui/ResultsPresentation.h"

#include "tests/support/UiTestSupport.h"
#include "tests/support/WindowTestSupport.h"
#include "machine/CompatReport.h"
#include "ui/ResultBox.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <string>

using namespace HVX::Compat;

namespace {

// PassingReport gives this one address to all five rows, so the same expected link fits whichever
// row a case looks at.
const char kHelp[] = "https://go.halvex.example/12345";

// A machine that passes everything; each case changes what it needs.
CompatReport PassingReport()
{
    // Returned by value, so each case changes a report of its own.
    CompatReport r;
    r.OverallResult = CompatResult::PASS;
    CpuInfo cpu;
    // The blanks at both ends are on purpose: the expected texts show the name without them, so
    // they also check the trimming.
    cpu.Name = L"  Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz ";
    r.CpuList.push_back(cpu);
    r.CpuResult = CompatResult::PASS;
    VideoCardInfo card;
    card.Name = L"NVIDIA GeForce GTX 980";
    // Differs from Name above, so a text shows which of the two names it was filled with.
    card.WhitelistName = L"GeForce GTX 980";
    card.IsDriverCompatible = true;
    r.VideoCardList.push_back(card);
    // The match is a separate copy of the card. Changing the entry in VideoCardList does not
    // change it, so cases that need another match build a new one.
    r.MatchedVideoCard = std::make_shared<VideoCardInfo>(card);
    r.VideoCardResult = CompatResult::PASS;
    r.RamMb = 16384;
    r.RamResult = CompatResult::PASS;
    r.Os.Name = L"Windows 10 64-bit";
    r.OsResult = CompatResult::PASS;
    // The operating system and USB rows choose their text by these specific results. That is why
    // cases below can change the specific result alone and still get another text.
    r.OsResultSpecific = OsSpecificResult::PASS;
    r.UsbResult = CompatResult::PASS;
    r.UsbResultSpecific = UsbSpecificResult::PASS;
    r.CpuHelpUrl = r.RamHelpUrl = r.VideoCardHelpUrl = r.OsHelpUrl = r.UsbHelpUrl = kHelp;
    return r;
}

// One line of the table: change edits a fresh passing report, row picks the text to look at,
// expected is that text in full.
struct RowCase {
    // Becomes part of the gtest test name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    std::function<void(CompatReport&)> change;
    std::function<QString(const ResultsPageContent&)> row;
    QString expected;
};

class RowTextTest : public ::testing::TestWithParam<RowCase> {
protected:
    // The expected strings are English, so the application has to be set up before Compute fills
    // them in.
    void SetUp() override { EnsureApplication(); }
};

TEST_P(RowTextTest, VerdictPicksTheTextAndFillsIt)
{
    // The order is fixed: a passing report, the case's change to it, the computed page, then the
    // one text the case asks for.
    CompatReport report = PassingReport();
    GetParam().change(report);
    const ResultsPageContent page = ResultsPresentation::Compute(report);
    EXPECT_EQ(GetParam().row(page), GetParam().expected);
}

// This and the four functions below each take one row's detail text from the page. They have the
// signature RowCase::row needs, so a table line can simply name them.
QString Cpu(const ResultsPageContent& p)
{
    return p.processor.detailText;
}
QString Ram(const ResultsPageContent& p)
{
    return p.memory.detailText;
}
QString Gpu(const ResultsPageContent& p)
{
    return p.graphicsCard.detailText;
}
QString Os(const ResultsPageContent& p)
{
    return p.operatingSystem.detailText;
}
QString Usb(const ResultsPageContent& p)
{
    return p.usb.detailText;
}

// Holds the address of kHelp written out, so the two must be changed together. The full stop
// stands outside the link and is part of the expected text.
const QString kLearnMore = QStringLiteral("<a href=\"https://go.halvex.example/12345\">Learn more</a>.");

// The lambda at the end names each instance after its case, for example
// Rows/RowTextTest.VerdictPicksTheTextAndFillsIt/CpuPass, so a single case can be run by filter.
// CpuOutOfRange casts a number that no text belongs to and expects an empty string.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowTextTest,
    ::testing::Values(
        RowCase{"CpuPass", [](CompatReport&) {}, Cpu,
                "You have an Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz, which meets or exceeds our recommended system "
                "specification."},
        RowCase{"CpuMinspec", [](CompatReport& r) { r.CpuResult = CompatResult::MINSPEC; }, Cpu,
                "You have an Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz, which meets or exceeds our minimum system "
                "specification."},
        RowCase{"CpuFail", [](CompatReport& r) { r.CpuResult = CompatResult::FAIL; }, Cpu,
                "Your Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz processor doesn't meet our recommended specification, "
                "which is an Intel i5-4590 equivalent or greater. " +
                    kLearnMore},
        RowCase{"CpuUnknown", [](CompatReport& r) { r.CpuResult = CompatResult::UNKNOWN; }, Cpu,
                "We don't recognize your processor. " + kLearnMore},
        RowCase{"CpuOutOfRange", [](CompatReport& r) { r.CpuResult = CompatResult(9); }, Cpu, ""},
        RowCase{"RamPass", [](CompatReport& r) { r.RamMb = 8192; }, Ram,
                "You have 8 GB of RAM, which meets or exceeds our recommended system specification."},
        RowCase{"RamMinspecRoundsHalfUp",
                [](CompatReport& r) {
                    // 1536 / 1024 is 1.5, and a half goes up, so the text says 2 GB.
                    r.RamMb = 1536;
                    r.RamResult = CompatResult::MINSPEC;
                },
                Ram, "You have 2 GB of RAM, which meets or exceeds our minimum system specification."},
        RowCase{"RamFail",
                [](CompatReport& r) {
                    // 7679 / 1024 is just under 7.5 and gives 7. One megabyte more would give 8,
                    // and the text would ask for at least 8 GB while reporting 8.
                    r.RamMb = 7679;
                    r.RamResult = CompatResult::FAIL;
                },
                Ram, "You have 7 GB of RAM. You need at least 8 GB. " + kLearnMore},
        RowCase{"RamUnknown",
                [](CompatReport& r) {
                    // With no known size the text names no number, so -1 does not reach the page.
                    r.RamMb = -1;
                    r.RamResult = CompatResult::UNKNOWN;
                },
                Ram, "We couldn't check your RAM. " + kLearnMore},
        RowCase{"GpuPassUsesWhitelistName", [](CompatReport&) {}, Gpu,
                "You have an GeForce GTX 980, which meets or exceeds our recommended system specification."},
        RowCase{"GpuMinspecFallsBackToName",
                [](CompatReport& r) {
                    // A copy of the list's card with its whitelist name emptied. The text then
                    // falls back to Name, which carries the maker in front.
                    auto card = r.VideoCardList.front();
                    card.WhitelistName.clear();
                    r.MatchedVideoCard = std::make_shared<VideoCardInfo>(card);
                    r.VideoCardResult = CompatResult::MINSPEC;
                },
                Gpu, "You have an NVIDIA GeForce GTX 980, which meets or exceeds our minimum system specification."},
        RowCase{"GpuFailWithoutMatchUsesFirstAdapter",
                [](CompatReport& r) {
                    // With no match the name comes from the first entry of VideoCardList, and it
                    // is that entry's Name which appears, although its WhitelistName is filled as
                    // well.
                    r.MatchedVideoCard.reset();
                    r.VideoCardResult = CompatResult::FAIL;
                },
                Gpu,
                "Your NVIDIA GeForce GTX 980 graphics card doesn't meet our recommended specification, which is an "
                "NVIDIA GTX 970 / AMD 290 equivalent or greater. " +
                    kLearnMore},
        RowCase{"GpuBadDriversNameFirst",
                [](CompatReport& r) {
                    // An UNKNOWN verdict has two texts. A matched card with an incompatible driver
                    // gets this one; GpuUnknown below has the same verdict without a match and
                    // gets the other.
                    auto card = *r.MatchedVideoCard;
                    card.IsDriverCompatible = false;
                    r.MatchedVideoCard = std::make_shared<VideoCardInfo>(card);
                    r.VideoCardResult = CompatResult::UNKNOWN;
                },
                Gpu, "Your GeForce GTX 980 needs a driver update. " + kLearnMore},
        RowCase{"GpuUnknown",
                [](CompatReport& r) {
                    // The list still holds a card with a name here, yet the text for an
                    // unrecognized card mentions none.
                    r.MatchedVideoCard.reset();
                    r.VideoCardResult = CompatResult::UNKNOWN;
                },
                Gpu, "We don't recognize your graphics card. " + kLearnMore},
        RowCase{"OsPass", [](CompatReport&) {}, Os,
                "You're running Windows 10 64-bit, which meets or exceeds our recommended system specification."},
        RowCase{"OsWin7", [](CompatReport& r) { r.OsResultSpecific = OsSpecificResult::WIN7_INSTALL_SP1; }, Os,
                "You're running Windows 7 64-bit. You need Windows 7 SP1 or newer. <a "
                "href=\"https://go.halvex.example/12345\">Upgrade here</a>."},
        RowCase{"OsWin8", [](CompatReport& r) { r.OsResultSpecific = OsSpecificResult::WIN8_INSTALL_8_1; }, Os,
                "You're running Windows 8 64-bit. You need Windows 8.1 or newer. <a "
                "href=\"https://go.halvex.example/12345\">Upgrade here</a>."},
        RowCase{"OsFail",
                [](CompatReport& r) {
                    // This text takes the system's name from the report. The two cases above leave
                    // the name at Windows 10 and still read Windows 7 and Windows 8, so their
                    // wording is fixed.
                    r.Os.Name = L"Windows XP 32-bit";
                    r.OsResultSpecific = OsSpecificResult::FAIL_OTHER;
                },
                Os,
                "You're running Windows XP 32-bit. You need Windows 7 SP1 (64-bit) or newer. Your other results may be "
                "affected. " +
                    kLearnMore},
        RowCase{"UsbPass", [](CompatReport&) {}, Usb,
                "You have USB 3.0 ports, which meets or exceeds our recommended system specification."},
        RowCase{"UsbUnknownUsb3ReadsAsPass",
                [](CompatReport& r) {
                    // The category verdict is UNKNOWN, but the row follows the specific result,
                    // which reads the same as a pass.
                    r.UsbResultSpecific = UsbSpecificResult::UNKNOWN_USB3;
                    r.UsbResult = CompatResult::UNKNOWN;
                },
                Usb, "You have USB 3.0 ports, which meets or exceeds our recommended system specification."},
        RowCase{"UsbMinspec", [](CompatReport& r) { r.UsbResultSpecific = UsbSpecificResult::MINSPEC; }, Usb,
                "You have USB 2.0 ports, which meets or exceeds our minimum system specification."},
        RowCase{"UsbMixedListsBlacklistedInOrder",
                [](CompatReport& r) {
                    // Only the two blacklisted controllers are listed, in the report's order, and
                    // the good one between them is left out. The angle brackets in the second name
                    // must arrive escaped, as the text is rich text.
                    UsbController bad1, good, bad2;
                    bad1.Name = L"Bad One";
                    bad1.Compatibility = UsbSpecificResult::BLACKLIST;
                    good.Name = L"Good";
                    good.Compatibility = UsbSpecificResult::PASS;
                    bad2.Name = L"Bad <Two>";
                    bad2.Compatibility = UsbSpecificResult::BLACKLIST;
                    r.UsbControllerList = {bad1, good, bad2};
                    r.UsbResultSpecific = UsbSpecificResult::MIXED_PASS_FAIL;
                },
                Usb,
                "Some of the hardware that powers your USB ports is incompatible with Vesk. Here is the hardware that "
                "is incompatible:\n<ul>\n<li>Bad One</li>\n<li>Bad &lt;Two&gt;</li>\n\n</ul>\n" +
                    kLearnMore},
        RowCase{"UsbBlacklisted",
                [](CompatReport& r) {
                    // With the whole set blacklisted the sentence starts with "The hardware" where
                    // the mixed case says "Some of the hardware"; the list is built alike, down to
                    // the empty line before its end.
                    UsbController bad;
                    bad.Name = L"Bad";
                    bad.Compatibility = UsbSpecificResult::BLACKLIST;
                    r.UsbControllerList = {bad};
                    r.UsbResultSpecific = UsbSpecificResult::BLACKLIST;
                },
                Usb,
                "The hardware that powers your USB ports is incompatible with Vesk. Here is the hardware that is "
                "incompatible:\n<ul>\n<li>Bad</li>\n\n</ul>\n" +
                    kLearnMore},
        RowCase{
            "UsbNoUsb3", [](CompatReport& r) { r.UsbResultSpecific = UsbSpecificResult::NO_USB2_OR_3; }, Usb,
            "You don't have the recommended USB ports, which are 3 USB 3.0 ports and 1 USB 2.0 port. " + kLearnMore},
        RowCase{"UsbCouldNotTest", [](CompatReport& r) { r.UsbResultSpecific = UsbSpecificResult::UNKNOWN; }, Usb,
                "We don't recognize your USB ports. " + kLearnMore},
        // Machine texts are escaped before they reach rich text.
        RowCase{"CpuNameIsEscaped", [](CompatReport& r) { r.CpuList.front().Name = L"<b>Fake</b> & Co"; }, Cpu,
                "You have an &lt;b&gt;Fake&lt;/b&gt; &amp; Co, which meets or exceeds our recommended system "
                "specification."},
        // A name holding a placeholder is shown as typed.
        RowCase{"CpuNameWithPlaceholderStays",
                [](CompatReport& r) {
                    // QString::arg replaces the lowest-numbered marker it finds. A second call
                    // after the name was filled in would put its value into the name's own %1.
                    r.CpuList.front().Name = L"Chip %1 %2";
                    r.CpuResult = CompatResult::FAIL;
                },
                Cpu,
                "Your Chip %1 %2 processor doesn't meet our recommended specification, which is an Intel i5-4590 "
                "equivalent or greater. " +
                    kLearnMore}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(ResultsSummaryTest, OverallVerdictPicksSummaryDescriptionAndIcon)
{
    EnsureApplication();
    // The descriptions are compared by their beginning only; the link and the markers are checked
    // separately below.
    struct Case {
        CompatResult overall;
        const char* summary;
        const char* descriptionStart;
        const char* icon;
    } cases[] = {
        {CompatResult::PASS, "Congratulations! You're ready for Halvex Vesk",
         "Your computer appears to meet or exceed "
         "the recommended",
         "result-pass-symbol.png"},
        {CompatResult::MINSPEC, "Congratulations! Your PC meets our minimum specification",
         "Your computer appears to meet or exceed the minimum", "result-pass-minspec-symbol.png"},
        {CompatResult::FAIL, "Your PC is not yet ready for Vesk", "Your computer does not meet",
         "result-fail-symbol.png"},
        {CompatResult::UNKNOWN, "We couldn't fully check your computer", "You have components we couldn't detect",
         "result-unknown-symbol.png"},
    };
    for (const Case& c : cases) {
        CompatReport report = PassingReport();
        // Only the overall verdict changes while the rows keep passing, so the summary,
        // description and icon must follow this field alone.
        report.OverallResult = c.overall;
        const ResultsPageContent page = ResultsPresentation::Compute(report);
        EXPECT_TRUE(page.hasOverall);
        EXPECT_EQ(page.summary, QString::fromUtf8(c.summary));
        EXPECT_TRUE(page.description.startsWith(QString::fromUtf8(c.descriptionStart)))
            << page.description.toStdString();
        // Only the file name is compared, so the folder of the icons may change.
        EXPECT_TRUE(page.iconPath.endsWith(QLatin1String(c.icon)));
        // The "find out more" link ends the three descriptions that are not a pass.
        const bool hasLink = c.overall == CompatResult::FAIL || c.overall == CompatResult::UNKNOWN;
        // A link is expected for FAIL and UNKNOWN, and none for PASS and MINSPEC.
        EXPECT_EQ(page.description.contains(QLatin1String("<a ")), hasLink) << page.description.toStdString();
        // A marker left in the text would mean that its value was never filled in.
        EXPECT_FALSE(page.description.contains(QLatin1String("%1")));
    }
    CompatReport odd = PassingReport();
    // A value outside the four verdicts above must give a page without an overall part, not one of
    // the four summaries.
    odd.OverallResult = CompatResult(5);
    EXPECT_FALSE(ResultsPresentation::Compute(odd).hasOverall);
}

TEST(ResultsSummaryTest, DriverUpdateCase)
{
    EnsureApplication();
    CompatReport report = PassingReport();
    // Works on a copy and swaps in a new shared card, so the entry in VideoCardList keeps its
    // compatible driver.
    auto card = *report.MatchedVideoCard;
    card.IsDriverCompatible = false;
    report.MatchedVideoCard = std::make_shared<VideoCardInfo>(card);
    report.VideoCardResult = CompatResult::UNKNOWN;
    // A processor that only meets the minimum does not stand in the way of the driver page; the
    // checks further down show that an UNKNOWN one does.
    report.CpuResult = CompatResult::MINSPEC;
    report.OverallResult = CompatResult::UNKNOWN;
    ResultsPageContent page = ResultsPresentation::Compute(report);
    EXPECT_TRUE(page.driverUpdate);
    EXPECT_EQ(page.summary, QStringLiteral("Update now to be ready for Halvex Vesk"));
    EXPECT_TRUE(page.description.startsWith(QStringLiteral("You need to update the driver for your graphics card.")));
    // The driver page has its own summary but shares the icon of the unknown verdict.
    EXPECT_TRUE(page.iconPath.endsWith(QLatin1String("result-unknown-symbol.png")));
    // Graphics UNKNOWN counts as below specification: the PC is offered too.
    EXPECT_TRUE(page.belowSpecification);

    // Another UNKNOWN category turns it into the plain unknown page, the row keeps its driver text.
    report.CpuResult = CompatResult::UNKNOWN;
    // Computed again from the same report, with the processor verdict as the only difference from
    // the first page.
    page = ResultsPresentation::Compute(report);
    // With a second unknown category a driver update alone would not settle the result, so the
    // summary no longer promises it. The graphics row is still judged by itself.
    EXPECT_FALSE(page.driverUpdate);
    EXPECT_EQ(page.summary, QStringLiteral("We couldn't fully check your computer"));
    EXPECT_TRUE(page.graphicsCard.detailText.startsWith(QStringLiteral("Your GeForce GTX 980 needs a driver update.")));
}

TEST(ResultsSummaryTest, BelowSpecificationOffersThePc)
{
    EnsureApplication();
    // Each case changes one field and leaves OverallResult at PASS, so the flag can only come from
    // the field changed. A system that lacks just an update, mixed USB controllers and an unknown
    // USB verdict do not set it.
    struct Case {
        const char* name;
        std::function<void(CompatReport&)> change;
        bool below;
    } cases[] = {
        {"all pass", [](CompatReport&) {}, false},
        {"cpu minspec", [](CompatReport& r) { r.CpuResult = CompatResult::MINSPEC; }, false},
        {"cpu fail", [](CompatReport& r) { r.CpuResult = CompatResult::FAIL; }, true},
        {"ram unknown", [](CompatReport& r) { r.RamResult = CompatResult::UNKNOWN; }, true},
        {"gpu unknown", [](CompatReport& r) { r.VideoCardResult = CompatResult::UNKNOWN; }, true},
        {"os fail other", [](CompatReport& r) { r.OsResultSpecific = OsSpecificResult::FAIL_OTHER; }, true},
        {"os win7 sp0", [](CompatReport& r) { r.OsResultSpecific = OsSpecificResult::WIN7_INSTALL_SP1; }, false},
        {"usb blacklist", [](CompatReport& r) { r.UsbResultSpecific = UsbSpecificResult::BLACKLIST; }, true},
        {"usb none", [](CompatReport& r) { r.UsbResultSpecific = UsbSpecificResult::NO_USB2_OR_3; }, true},
        {"usb mixed", [](CompatReport& r) { r.UsbResultSpecific = UsbSpecificResult::MIXED_PASS_FAIL; }, false},
        {"usb unknown", [](CompatReport& r) { r.UsbResult = CompatResult::UNKNOWN; }, false},
    };
    for (const auto& c : cases) {
        // A new report for each case keeps the changes from adding up.
        CompatReport report = PassingReport();
        c.change(report);
        EXPECT_EQ(ResultsPresentation::Compute(report).belowSpecification, c.below) << c.name;
    }
}

TEST(ResultsSummaryTest, MemorySizeRoundsToWholeGigabytes)
{
    // Sizes are rounded to the nearest gigabyte with a half going up: 511 / 1024 is just under 0.5
    // and gives 0, while 512 gives 1. The unknown size -1 gives 0 and not a negative number.
    const std::pair<int, int> cases[] = {{8192, 8}, {7679, 7}, {12288, 12}, {1536, 2},
                                         {-1, 0},   {0, 0},    {511, 0},    {512, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ResultsPresentation::MemorySizeGb(c.first), c.second) << c.first;
}

TEST(ResultsSummaryTest, EmptyListsGiveEmptyNames)
{
    // A fresh report has no processor, no card and no match, so the name functions must give an
    // empty text and not reach for a first entry.
    CompatReport report;
    EXPECT_TRUE(ResultsPresentation::ProcessorName(report).isEmpty());
    EXPECT_TRUE(ResultsPresentation::GraphicsName(report).isEmpty());
}

}  // namespace

namespace {

using HVX::Reports::CategoryRemediations;
using HVX::Reports::Remediation;

// What it would take, in plain words under the row it belongs to; the new-part
// class names the component its row needs.
TEST(ResultsRemediationTest, EachClassInPlainWordsUnderItsRow)
{
    EnsureApplication();
    using RowOf = const ResultsPageContent::Row& (*)(const ResultsPageContent&);
    // The position is the category number: 0 operating system, 1 memory, 2 USB, 3 processor, 4
    // graphics card. The written return type makes the lambdas give a reference into the page and
    // not a copy of the row.
    const RowOf rowOf[] = {
        [](const ResultsPageContent& p) -> const ResultsPageContent::Row& { return p.operatingSystem; },
        [](const ResultsPageContent& p) -> const ResultsPageContent::Row& { return p.memory; },
        [](const ResultsPageContent& p) -> const ResultsPageContent::Row& { return p.usb; },
        [](const ResultsPageContent& p) -> const ResultsPageContent::Row& { return p.processor; },
        [](const ResultsPageContent& p) -> const ResultsPageContent::Row& { return p.graphicsCard; },
    };
    // Must keep the same order as rowOf, since one category number indexes both arrays and the
    // remediation classes as well.
    CompatResult CompatReport::*const verdict[] = {&CompatReport::OsResult, &CompatReport::RamResult,
                                                   &CompatReport::UsbResult, &CompatReport::CpuResult,
                                                   &CompatReport::VideoCardResult};
    // The same class can read differently by row: Part names more memory, a USB 3 card or a
    // graphics card. Setting has one wording for both of its rows.
    const struct {
        std::size_t category;
        Remediation remediation;
        const char* text;
    } cases[] = {
        {0, Remediation::System, "A system update is needed."},
        {1, Remediation::Part, "A new part is needed: more memory."},
        {2, Remediation::Part, "A new part is needed: a USB 3 card."},
        {2, Remediation::Setting, "A setting would do."},
        {2, Remediation::NewPC, "A new PC is needed."},
        {3, Remediation::NewPC, "A new PC is needed."},
        {4, Remediation::Part, "A new part is needed: a graphics card."},
        {4, Remediation::Driver, "A driver update would do."},
        {4, Remediation::Setting, "A setting would do."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CompatReport report = PassingReport();
        // Sets the verdict of the one row through the member pointer; the other four still pass.
        report.*verdict[c.category] = CompatResult::FAIL;
        CategoryRemediations classes;
        // The other entries keep their default, which must give no text.
        classes[c.category] = c.remediation;
        const ResultsPageContent page = ResultsPresentation::Compute(report, classes);
        // Looks at all five rows, not just the changed one. With category 2 the text must be on
        // the USB row, and rows 0, 1, 3 and 4 must be empty.
        for (std::size_t i = 0; i < std::size(rowOf); ++i)
            EXPECT_EQ(rowOf[i](page).remediationText.toStdString(), i == c.category ? std::string(c.text) : "") << i;

        // A row that passes says nothing, whatever it is handed.
        report.*verdict[c.category] = CompatResult::PASS;
        // The class is still set in this call and only the verdict has changed, so the empty text
        // comes from the verdict.
        EXPECT_TRUE(rowOf[c.category](ResultsPresentation::Compute(report, classes)).remediationText.isEmpty());
    }
}

// The real window on sample machines: each row that is not PASS shows its class
// under the detail text once opened, screen readers hear it, and the saved page
// keeps it.
TEST(ResultsRemediationTest, WindowRowsShowTheClassOfTheRun)
{
    EnsureUiApplication();
    InstallLogOutputInTempDir();
    // The machines are sample files run through the whole test, so these lines check the classes
    // the program works out and not ones handed in.
    const struct {
        const char* language;
        const char* machine;
        // Keyed by the row's object name. The number of entries is also the number of lines
        // expected in the saved page.
        std::map<std::string, const char*> rows;  // absent: no line
    } cases[] = {
        {"en", "recommended-desktop.json", {}},
        {"en", "outdated-driver-desktop.json", {{"graphicsCardResult", "A driver update would do."}}},
        {"en",
         "old-machine.json",
         {{"operatingSystemResult", "A system update is needed."},
          {"memoryResult", "A new part is needed: more memory."},
          {"usbResult", "A system update is needed."},
          {"processorResult", "A new PC is needed."},
          {"graphicsCardResult", "A new part is needed: a graphics card."}}},
        {"fr", "hybrid-laptop.json", {{"graphicsCardResult", "Un changement de réglage suffirait."}}},
        {"de",
         "minimum-desktop.json",
         {{"usbResult", "Eine neue Komponente ist nötig: eine USB-3-Karte."},
          {"processorResult", "Ein neuer PC ist nötig."},
          {"graphicsCardResult", "Eine neue Komponente ist nötig: eine Grafikkarte."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.machine);
        // The catalogue is switched before the window is built, so the window, its descriptions
        // and the saved page come out in this language.
        ASSERT_TRUE(UseCatalogue(QString::fromLatin1(c.language)));
        auto window = ShowOfflineWindow(ExampleMachine(QString::fromLatin1(c.machine)));
        window->LoadTestingPage();
        FinishTesting(*window);
        FinishFade(*window);
        ASSERT_EQ(CurrentPage(*window), QStringLiteral("resultsScreen"));
        // Made once, before the rows are opened below, so the saved page cannot depend on which
        // rows happen to be open.
        const QString saved = CompatWindowTestAccess::GenerateResultsHtml(*window);
        for (const char* name :
             {"operatingSystemResult", "memoryResult", "usbResult", "processorResult", "graphicsCardResult"}) {
            SCOPED_TRACE(name);
            auto* row = Widget<ResultBox>(*window, name);
            ASSERT_NE(row, nullptr);
            const auto it = c.rows.find(name);
            // A row missing from the map expects an empty text, which the checks below treat as no
            // line at all.
            const QString expected = it == c.rows.end() ? QString() : QString::fromUtf8(it->second);
            EXPECT_EQ(row->GetRemediationText().toStdString(), expected.toStdString());
            auto* line = row->findChild<QLabel*>(QStringLiteral("ResultRemediation"));
            // The label has to exist in each row, also in one with nothing to say; only its text
            // and visibility differ.
            ASSERT_NE(line, nullptr);
            EXPECT_FALSE(line->isVisible()) << "a closed row shows only its title";
            if (!row->IsExpanded())
                row->ToggleExpand();
            // In an open row the line shows exactly when there is a text, so a passing row gets no
            // empty line.
            EXPECT_EQ(line->isVisible(), !expected.isEmpty());
            EXPECT_EQ(line->text().toStdString(), expected.toStdString());
            // The checks below need a text: each description ends with an empty string, and the
            // saved page has no paragraph for such a row.
            if (expected.isEmpty())
                continue;
            // The class comes last in the description, after the row's detail text.
            EXPECT_TRUE(row->accessibleDescription().endsWith(expected)) << row->accessibleDescription().toStdString();
            // The text is escaped before the search because the page is HTML.
            EXPECT_TRUE(saved.contains(QStringLiteral("<p class=\"remediation\">") + expected.toHtmlEscaped() +
                                       QStringLiteral("</p>")));
        }
        // Counts the paragraphs over the whole page, which catches one too many: none for
        // recommended-desktop.json, five for old-machine.json.
        EXPECT_EQ(saved.count(QStringLiteral("class=\"remediation\">")), static_cast<int>(c.rows.size()));
    }
    // The catalogue stays in force beyond this test, and the last machine above used German, so
    // English is put back for whatever runs next.
    ASSERT_TRUE(UseCatalogue(QStringLiteral("en")));
}

}  // namespace
