// Every text of every page of the real window fits its place, in each language, with
// the platform's fonts at the scale the process runs at. ctest runs this program at
// QT_SCALE_FACTOR 1, 1.25, 1.5 and 2; under Wine scripts/windows/scaling.sh runs it
// at 96, 120, 144 and 192 dpi. It never sets the scale itself, and says which it found.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <iostream>
#include <memory>

#include "tests/support/UiTestSupport.h"
#include "tests/support/WindowTestSupport.h"
#include "tests/ui/TextFitCheck.h"
#include "ui/ResultBox.h"

using Kind = TextMisfit::Kind;

namespace {

// Layouts and style sheets take effect through posted events.
void Settle()
{
    // Handling one event can post another, for example a style change that asks for a new layout,
    // so one round may leave work behind. Three rounds is a fixed bound: the function doesn't wait
    // for timers or for the queue to be empty.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Every row failing, each with its longest text: long names, the operating-system
// text with its advice, and the USB list of incompatible controllers.
HVX::Compat::CompatReport FailingWithLongestTexts()
{
    using namespace HVX::Compat;
    CompatReport r;
    r.OverallResult = CompatResult::FAIL;
    CpuInfo cpu;
    cpu.Name = L"Intel(R) Pentium(R) Dual-Core CPU E5300 @ 2.60GHz";
    r.CpuList.push_back(cpu);
    r.CpuResult = CompatResult::FAIL;
    VideoCardInfo card;
    card.Name = L"AMD Radeon(TM) R7 Graphics Processor 0x130F";
    r.VideoCardList.push_back(card);
    // The matched card is a separate copy held by its own shared pointer, so a later change to the
    // entry in VideoCardList wouldn't reach it.
    r.MatchedVideoCard = std::make_shared<VideoCardInfo>(card);
    r.VideoCardResult = CompatResult::FAIL;
    r.RamMb = 2048;
    r.RamResult = CompatResult::FAIL;
    r.Os.Name = L"Windows Server 2008 R2 Datacenter 64-bit";
    r.OsResult = CompatResult::FAIL;
    r.OsResultSpecific = OsSpecificResult::FAIL_OTHER;
    // The verdict is chosen from the list's size before the push: sizes 0 and 1 give BLACKLIST,
    // size 2 gives PASS. That makes two bad controllers and one good one, which agrees with
    // MIXED_PASS_FAIL below and with the two list items the page test counts. A name added here
    // must keep the three in step.
    for (const wchar_t* name :
         {L"Renesas Electronics USB 3.0 eXtensible Host Controller - 0100 (Microsoft)",
          L"ASMedia USB 3.1 eXtensible Host Controller", L"Intel(R) USB 3.0 eXtensible Host Controller"}) {
        UsbController controller;
        controller.Name = name;
        controller.Compatibility =
            r.UsbControllerList.size() < 2 ? UsbSpecificResult::BLACKLIST : UsbSpecificResult::PASS;
        r.UsbControllerList.push_back(controller);
    }
    r.UsbResult = CompatResult::FAIL;
    r.UsbResultSpecific = UsbSpecificResult::MIXED_PASS_FAIL;
    r.CpuHelpUrl = r.RamHelpUrl = r.VideoCardHelpUrl = r.OsHelpUrl = r.UsbHelpUrl = "https://go.halvex.example/12345";
    return r;
}

// Runs once per language, the parameter being the catalogue code. Misfits are gathered as text
// while the pages are walked and asserted at the end, so a single run names every misfit it met
// instead of stopping at the first.
class TextFit : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        // This comes first because the screen and the platform name read below need the
        // application object. It runs once for the suite, before the first language.
        scale = EnsureUiApplication();
        InstallLogOutputInTempDir();
        const QScreen* screen = QGuiApplication::primaryScreen();
        std::cout << "Text fit at scale " << scale << " (platform " << qPrintable(QGuiApplication::platformName())
                  << ", logical dpi " << (screen ? screen->logicalDotsPerInch() : 0.0) << ")" << std::endl;
    }

    // A fatal failure here makes GoogleTest skip the test body, so pages are never measured in the
    // wrong language. TearDown still runs.
    void SetUp() override { ASSERT_TRUE(UseCatalogue(QString::fromLatin1(GetParam()))); }
    // Puts English back so that whatever runs next in this process doesn't inherit the last
    // language tested.
    void TearDown() override { UseCatalogue(QStringLiteral("en")); }

    // Measures the window as it is and keeps each misfit as one report line.
    void Check(const CompatWindow& window, const QString& page)
    {
        // Callers have just changed a page, a text or a row, so sizes are stale until the posted
        // layout events have been delivered.
        Settle();
        for (const TextMisfit& misfit : FindTextMisfits(window))
            misfits << page + QStringLiteral(": ") + Describe(misfit);
    }

    // The results of a run on the given sample machine, rows closed and then all open.
    void CheckResults(const QString& machine, bool withTestingPage)
    {
        // Each call has a window of its own, which is destroyed on return, so no state passes from
        // one sample machine to the next.
        auto window = ShowOfflineWindow(ExampleMachine(machine));
        window->LoadTestingPage();
        if (withTestingPage) {
            // The middle of each status text's time.
            for (int elapsedMs : {400, 1800, 3200, 4700, 6200, 7600}) {
                // The times go upwards through one test run. The status text shown at that moment
                // becomes part of the page name, so a report line tells which text didn't fit.
                TickTestingTo(*window, elapsedMs);
                Check(*window,
                      QStringLiteral("testingScreen \"%1\"").arg(Widget<QLabel>(*window, "testingStatus")->text()));
            }
        }
        FinishTesting(*window);
        FinishFade(*window);
        // A fatal assertion leaves just this function. The caller wraps the call in
        // ASSERT_NO_FATAL_FAILURE to end the test as well.
        ASSERT_EQ(CurrentPage(*window), QStringLiteral("resultsScreen")) << machine.toStdString();
        CheckRows(*window, QStringLiteral("resultsScreen ") + machine);
    }

    // Measures the rows as they stand, then opened. Rows are left open afterwards, so a second
    // call on the same window relies on the page load in between to close them.
    void CheckRows(CompatWindow& window, const QString& page)
    {
        Check(window, page + QStringLiteral(", rows closed"));
        // ToggleExpand flips the state, so without the check a row that is already open would be
        // closed and its details never measured.
        for (ResultBox* row : window.findChildren<ResultBox*>()) {
            if (!row->IsExpanded())
                row->ToggleExpand();
        }
        Check(window, page + QStringLiteral(", rows open"));
    }

    static inline qreal scale = 0;
    // GoogleTest creates a new fixture object for each parameter, so each language starts with an
    // empty list.
    QStringList misfits;
};

TEST_P(TextFit, EveryTextOfEveryPageFitsItsPlace)
{
    {
        // The enclosing block destroys this window before CheckResults opens windows of its own.
        auto window = ShowOfflineWindow();
        // A build with a telemetry service shows the offer and the privacy link.
        for (const char* name : {"splashSendMySystemCheckbox", "splashSendMySystemText", "splashPrivacyPolicy"})
            Widget<QWidget>(*window, name)->show();
        Check(*window, QStringLiteral("splashScreen"));

        window->LoadNetworkErrorPage();
        FinishFade(*window);
        Check(*window, QStringLiteral("networkErrorScreen"));
        window->LoadUpdatePage();
        FinishFade(*window);
        Check(*window, QStringLiteral("updateScreen"));
        window->LoadInfoPage();
        // Check runs the event loop, where this timer could fire and act on the window in the
        // middle of the measurement. It is stopped first.
        CompatWindowTestAccess::InfoTimer(*window).stop();
        Check(*window, QStringLiteral("infoScreen"));

        // Nothing recognised: every row with its unknown verdict and help link.
        CompatWindowTestAccess::SetReport(*window, HVX::Compat::CompatReport());
        // The report is set before the page is loaded, and the page is loaded again further down
        // for the second report.
        window->LoadResultsPage();
        FinishFade(*window);
        CheckRows(*window, QStringLiteral("resultsScreen unknown machine"));
        CompatWindowTestAccess::SetReport(*window, FailingWithLongestTexts());
        // Each row's longest class line: the parts by name, the system and a new PC.
        using HVX::Reports::Remediation;
        CompatWindowTestAccess::SetRemediation(*window, {Remediation::System, Remediation::Part, Remediation::Part,
                                                         Remediation::NewPC, Remediation::Part});
        window->LoadResultsPage();
        FinishFade(*window);
        // Guards the measurement that follows: if the two blacklisted controllers weren't listed,
        // the check would pass on a shorter text than intended.
        ASSERT_EQ(Widget<ResultBox>(*window, "usbResult")->GetDetailText().count(QStringLiteral("<li>")), 2);
        CheckRows(*window, QStringLiteral("resultsScreen failing machine with the longest texts"));
    }
    // This machine alone also steps through the testing page's status texts; the ones below go
    // straight to their results.
    ASSERT_NO_FATAL_FAILURE(CheckResults(QStringLiteral("recommended-desktop.json"), true));
    for (const char* machine : {"minimum-desktop.json", "old-machine.json", "outdated-driver-desktop.json",
                                "hybrid-laptop.json", "server.json"})
        ASSERT_NO_FATAL_FAILURE(CheckResults(QString::fromLatin1(machine), false));
    // Reached only if no fatal assertion ended the test earlier; in that case the misfits gathered
    // so far are not printed.
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " misfits in " << GetParam() << " at scale " << scale << ":\n"
                                   << qPrintable(misfits.join(QLatin1Char('\n')));
}

// The code becomes the suffix of the test name, as in
// Languages/TextFit.EveryTextOfEveryPageFitsItsPlace/en. GoogleTest accepts letters, digits and
// underscores there, so a code such as "pt-BR" would need converting.
INSTANTIATE_TEST_SUITE_P(Languages, TextFit, ::testing::Values("en", "fr", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// ------------------------------------------------------------------ the check itself

// A page of widgets placed by hand, each case spoiling one of them.
class TextFitCheck : public ::testing::Test {
protected:
    void SetUp() override { Build(); }

    // Makes a fresh page and points the members at its widgets. Assigning the new window deletes
    // the previous one with its children, so pointers kept from before a call are dangling after
    // it.
    void Build()
    {
        EnsureUiApplication();
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("window"));
        window->resize(300, 200);
        // The interface font, so every platform measures the same texts alike.
        window->setStyleSheet(QStringLiteral("* { font-family: \"Halvex Sans\"; font-size: 16px; }"
                                             "QPushButton { border: 2px solid black; padding: 0 10px; }"));
        // The labels sit in the panel while the button and the check box belong to the window, so
        // shrinking the panel can cut a label without touching the other two.
        panel = new QWidget(window.get());
        panel->setObjectName(QStringLiteral("panel"));
        panel->setGeometry(0, 0, 300, 120);
        wrapped = new QLabel(QStringLiteral("A text long enough to take three lines in the box."), panel);
        wrapped->setObjectName(QStringLiteral("wrapped"));
        wrapped->setWordWrap(true);
        wrapped->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        wrapped->setGeometry(10, 10, 120, 100);
        rich = new QLabel(QStringLiteral("<p>Rich <a href=\"https://example.org/\">text</a></p>"), panel);
        rich->setObjectName(QStringLiteral("rich"));
        rich->setGeometry(150, 10, 140, 30);
        button = new QPushButton(QStringLiteral("Go"), window.get());
        button->setObjectName(QStringLiteral("button"));
        button->setGeometry(150, 130, 140, 32);
        box = new QCheckBox(QStringLiteral("Tick"), window.get());
        box->setObjectName(QStringLiteral("box"));
        box->setGeometry(10, 130, 120, 32);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

public:  // the cases below spoil them
    // Owns the widgets below through Qt's parent links. The members are public because the test
    // body is a class derived from this one, and C++ doesn't let it reach protected members
    // through a plain TextFitCheck reference.
    std::unique_ptr<QWidget> window;
    QWidget* panel = nullptr;
    QLabel* wrapped = nullptr;
    QLabel* rich = nullptr;
    QPushButton* button = nullptr;
    QCheckBox* box = nullptr;
};

TEST_F(TextFitCheck, FindsEachKindOfMisfitAndOnlyThatOne)
{
    // One way to spoil the page, with the kind of misfit and the object name the check must then
    // report.
    struct Case {
        const char* name;
        std::function<void(TextFitCheck&)> spoil;
        Kind kind;
        const char* object;
    };
    // Each change is sized to cause one misfit. In the overlap case the rich label moves to x 20
    // to 160, y 15 to 45, over the wrapped one at x 10 to 130, y 10 to 110, yet stays inside the
    // panel.
    const Case cases[] = {
        {"wrapped text in a box too short", [](TextFitCheck& t) { t.wrapped->resize(120, 20); }, Kind::Height,
         "wrapped"},
        {"a word wider than its wrapped box",
         [](TextFitCheck& t) { t.wrapped->setText(QStringLiteral("Unbreakablewordthatisfartoolong")); }, Kind::Width,
         "wrapped"},
        {"one line wider than its label",
         [](TextFitCheck& t) { t.rich->setText(QStringLiteral("<p>Rich text that goes on and on and on</p>")); },
         Kind::Width, "rich"},
        {"rich text taller than its label",
         [](TextFitCheck& t) { t.rich->setText(QStringLiteral("<p>One</p><p>Two</p><p>Three</p>")); }, Kind::Height,
         "rich"},
        {"button text wider than its contents",
         [](TextFitCheck& t) { t.button->setText(QStringLiteral("Go somewhere far away")); }, Kind::Width, "button"},
        {"button too low for its text", [](TextFitCheck& t) { t.button->resize(140, 8); }, Kind::Height, "button"},
        {"check box text wider than its contents",
         [](TextFitCheck& t) { t.box->setText(QStringLiteral("Tick this to agree to it all")); }, Kind::Width, "box"},
        {"label reaching past the window",
         [](TextFitCheck& t) {
             // The window is 200 high and the label now runs from y 185 to 285, past its bottom
             // edge. The panel grows to 300 so that it still contains the label, otherwise the
             // parent would cut it too. The button and the check box are hidden to keep them out
             // of the result.
             t.button->hide();
             t.box->hide();
             t.panel->resize(300, 300);
             t.wrapped->setGeometry(10, 185, 120, 100);
         },
         Kind::OutsideWindow, "wrapped"},
        {"label cut by its parent", [](TextFitCheck& t) { t.panel->resize(300, 45); }, Kind::ClippedByParent,
         "wrapped"},
        {"two labels over each other", [](TextFitCheck& t) { t.rich->move(20, 15); }, Kind::Overlap, "rich"},
    };
    // The untouched page must give no misfit, or the single one expected per case would prove
    // nothing.
    ASSERT_TRUE(FindTextMisfits(*window).isEmpty()) << qPrintable(Describe(FindTextMisfits(*window).value(0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an unspoiled page again, so changes don't add up from case to case.
        Build();
        c.spoil(*this);
        Settle();
        const QList<TextMisfit> found = FindTextMisfits(*window);
        QStringList lines;
        for (const TextMisfit& m : found)
            lines << Describe(m);
        // Must be fatal, since the lines below index the first entry. It also ends the loop,
        // leaving later cases untried.
        ASSERT_EQ(found.size(), 1) << qPrintable(lines.join(QLatin1Char('\n')));
        EXPECT_EQ(found[0].kind, c.kind) << qPrintable(lines[0]);
        EXPECT_EQ(found[0].object, QString::fromLatin1(c.object)) << qPrintable(lines[0]);
        // An overlap is exempt from comparing needed with available room; the other kinds must
        // report more needed than available.
        if (c.kind != Kind::Overlap) {
            EXPECT_GT(found[0].needed, found[0].available) << qPrintable(lines[0]);
        }
    }
}

// The check on the real window: the splash description's box made too low by
// the height of one line is caught, with what it needs and what it has.
TEST(TextFitWindow, CatchesTheSplashDescriptionBoxOneLineShort)
{
    EnsureUiApplication();
    ASSERT_TRUE(UseCatalogue(QStringLiteral("en")));
    auto window = ShowOfflineWindow();
    auto* description = Widget<QLabel>(*window, "splashDescription");
    Settle();
    // The height the text takes at the label's present width. The resize keeps that width, so the
    // figure still holds afterwards: a text needing 60 with a line spacing of 20 would get a box
    // 40 high.
    const int needed = description->heightForWidth(description->width());
    description->resize(description->width(), needed - description->fontMetrics().lineSpacing());
    Settle();
    const QList<TextMisfit> found = FindTextMisfits(*window);
    // Exactly one also shows that the window's other texts fit and that the shorter box disturbs
    // none of them.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].kind, Kind::Height);
    EXPECT_EQ(found[0].object, QStringLiteral("splashDescription"));
    EXPECT_EQ(found[0].needed, needed) << "the label's own measure of its text";
    EXPECT_EQ(found[0].available, description->height());
}

}  // namespace
