// The window without a mouse, and as a screen reader sees it through Qt's
// accessibility interfaces.

#include "tests/support/WindowTestSupport.h"

#include "tests/support/UiTestSupport.h"
#include "net/NetConfig.h"
#include "tests/support/MockServices.h"
#include "ui/ResultBox.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test builds its own windows in its body, after SetUp has put the net configuration and the
// URL handlers in place. A window is therefore a local of the test and is gone before TearDown
// takes that state away again.
class KeyboardTest : public ::testing::Test {
protected:
    // The assertion on the scratch directory is fatal, so gtest skips the test body when no
    // directory could be made. TearDown still runs in that case.
    void SetUp() override
    {
        EnsureApplication();
        InstallLogOutputInTempDir();
        ASSERT_TRUE(scratch.isValid());
        // These handlers are process-wide. Qt calls the catcher's "Open" by its name in this
        // string, so renaming that slot breaks the tests at run time and not at compile time.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        // A build with a telemetry service shows the check box; mock runs never reach the port.
        HVX::SetNetConfigForTesting(
            HVX::Testing::LocalConfig("https://127.0.0.1:" + std::to_string(HVX::Testing::UnusedLocalPort()) + "/"));
    }
    // Runs before the fixture's members are destroyed, so the handlers are unset while the catcher
    // still exists.
    void TearDown() override
    {
        HVX::ResetNetConfigForTesting();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // ResultRowsAndSummaryAreDescribed asks for German last, while the test after it compares
        // English texts. The call without a language, here and in SetUp, stands between them.
        EnsureApplication();
    }

    // The caller owns the window. Each call writes the mock machine under the same scratch
    // directory, so windows of one test share it.
    std::unique_ptr<CompatWindow> NewWindow() { return ShowOfflineWindow(WritePassingMockMachine(scratch.path())); }

    // Testing and the fade run by hand, so a key press that starts them is followed to its end.
    static void FinishRun(CompatWindow& window)
    {
        // The testing has to end first, because its end is what leads to the fade that FinishFade
        // completes.
        FinishTesting(window);
        FinishFade(window);
    }

    // A results page where the memory row fails and the rest passes, sorted.
    std::unique_ptr<CompatWindow> ResultsWithFailingMemory()
    {
        // Goes through a real passing run first, so the other rows hold what the mock machine
        // gave, and then replaces only the memory values and the overall verdict.
        auto window = NewWindow();
        window->LoadTestingPage();
        FinishRun(*window);
        // This is a copy. Changing it has no effect on the window until SetReport hands it back
        // and LoadResultsPage fills the page again.
        HVX::Compat::CompatReport report = *CompatWindowTestAccess::Report(*window);
        // 4096 MB is 4 GB, the size ResultRowsAndSummaryAreDescribed expects in its memory texts.
        report.RamMb = 4096;
        report.RamResult = HVX::Compat::CompatResult::FAIL;
        report.OverallResult = HVX::Compat::CompatResult::FAIL;
        CompatWindowTestAccess::SetReport(*window, report);
        window->LoadResultsPage();
        FinishFade(*window);
        return window;
    }

    // A window remembers its focus widget even while it is not the active one, so most key tests
    // need no activation. QApplication::focusWidget() would be null then.
    static QWidget* Focused(const CompatWindow& window) { return window.focusWidget(); }

    static void Press(CompatWindow& window, Qt::Key key)
    {
        // A failed assertion returns from this helper only and the calling test carries on, so
        // later failures in a test can stem from a missing focus here.
        QWidget* target = Focused(window);
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    }

    // Deletes its directory together with the fixture, after the windows of the test body are
    // gone.
    QTemporaryDir scratch;
    UrlCatcher catcher;
};

TEST_F(KeyboardTest, StartHasTheFocusAndEnterStartsTheTest)
{
    // Return is the main key and Enter the one on the number pad; Qt gives them different codes.
    // Each key needs a fresh window, because the press leaves the start page.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        auto window = NewWindow();
        EXPECT_EQ(Focused(*window), Widget<QPushButton>(*window, "splashStartButton"));
        Press(*window, key);
        // Looked at before FinishRun, so it is the key press itself that must have changed the
        // page.
        EXPECT_EQ(CurrentPage(*window), QStringLiteral("testingScreen"));
        FinishRun(*window);
        EXPECT_EQ(CurrentPage(*window), QStringLiteral("resultsScreen"));
    }
}

TEST_F(KeyboardTest, EnterAndSpaceToggleTheCheckBox)
{
    auto window = NewWindow();
    auto* box = Widget<QCheckBox>(*window, "splashSendMySystemCheckbox");
    box->setFocus();
    // Comparing with the starting state keeps the test independent of the default. If the box
    // starts checked, Return clears it and Space checks it again.
    const bool before = box->isChecked();
    Press(*window, Qt::Key_Return);
    EXPECT_NE(box->isChecked(), before);
    Press(*window, Qt::Key_Space);
    EXPECT_EQ(box->isChecked(), before);
}

TEST_F(KeyboardTest, EnterAndSpaceOpenTheLinkTabReached)
{
    auto window = NewWindow();
    // Focus reaches a link inside a text only in the active window.
    window->activateWindow();
    // Fatal, because in an inactive window the second Tab below would not select the link and the
    // later checks would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* privacy = Widget<QLabel>(*window, "splashPrivacyPolicy");
    Widget<QWidget>(*window, "splashSendMySystemCheckbox")->setFocus();
    // Qt stops on a text first, then on each of its links.
    Press(*window, Qt::Key_Tab);
    ASSERT_EQ(Focused(*window), privacy);
    // Both stops leave the focus on the same label, so only the selection tells them apart: none
    // on the text, the link's words on the link.
    EXPECT_FALSE(privacy->hasSelectedText());
    Press(*window, Qt::Key_Tab);
    ASSERT_EQ(Focused(*window), privacy);
    EXPECT_TRUE(privacy->hasSelectedText()) << "the link is selected";
    Press(*window, Qt::Key_Return);
    Press(*window, Qt::Key_Space);
    // One URL for each key. The size is asserted before the list is indexed below.
    ASSERT_EQ(catcher.urls.size(), 2);
    // The address is looked up in the label's own rich text, so the test holds no second copy of
    // it.
    EXPECT_TRUE(privacy->text().contains(catcher.urls[0].toString())) << catcher.urls[0].toString().toStdString();
    EXPECT_EQ(catcher.urls[1], catcher.urls[0]);
    EXPECT_EQ(CurrentPage(*window), QStringLiteral("splashScreen"));
}

// Walks the tab chain from the focused control once round and returns the
// controls of the current page in the order Tab reached them.
QList<QWidget*> TabRound(CompatWindow& window)
{
    // Start the walk on a control with a single Tab stop. On a text with a link the first Tab
    // leaves the focus where it was, and the round would end after one entry.
    QList<QWidget*> seen;
    QWidget* first = window.focusWidget();
    // The limit ends the walk when Tab never comes back to the first control, for example when two
    // other controls pass the focus to each other.
    for (int i = 0; i < 64; ++i) {
        // A text with a link is two stops: the text, then its link.
        if (seen.isEmpty() || seen.last() != window.focusWidget())
            seen << window.focusWidget();
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        if (window.focusWidget() == first)
            break;
    }
    return seen;
}

// Top to bottom, then left to right, in window coordinates: the title bar first.
bool InPageOrder(const CompatWindow& window, QList<QWidget*> controls)
{
    // Turns the ring until minimizeButton leads, so the list must contain it. Start, minimize,
    // close, check box becomes minimize, close, check box, start. The list is taken by value, so
    // the caller's order stays as it was.
    while (!controls.isEmpty() && controls.first()->objectName() != QLatin1String("minimizeButton"))
        controls.append(controls.takeFirst());
    // Compares the top left corners of neighbours. From (10,40) to (90,40) is in order, while
    // (90,40) to (10,40), or two controls at one point, is not. A list of one control is in order.
    for (int i = 1; i < controls.size(); ++i) {
        const QPoint a = controls[i - 1]->mapTo(&window, QPoint(0, 0));
        const QPoint b = controls[i]->mapTo(&window, QPoint(0, 0));
        if (b.y() < a.y() || (b.y() == a.y() && b.x() <= a.x()))
            return false;
    }
    return true;
}

QStringList Names(const QList<QWidget*>& widgets)
{
    // A widget without an object name appears under its class name, so it still shows up in a
    // failed comparison.
    QStringList names;
    for (QWidget* w : widgets)
        names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    return names;
}

TEST_F(KeyboardTest, TabFollowsThePage)
{
    auto window = NewWindow();
    const QList<QWidget*> splash = TabRound(*window);
    // The walk starts at the focused start button, runs on through the title bar and comes back to
    // the page, hence the title bar buttons in the middle of the list.
    EXPECT_EQ(Names(splash), QStringList({"splashStartButton", "minimizeButton", "closeButton",
                                          "splashSendMySystemCheckbox", "splashPrivacyPolicy"}));

    auto results = ResultsWithFailingMemory();
    // Open the failing row, so its detail text with the help link joins the chain.
    auto* memory = Widget<ResultBox>(*results, "memoryResult");
    memory->ToggleExpand();
    const QList<QWidget*> round = TabRound(*results);
    EXPECT_TRUE(InPageOrder(*results, round)) << Names(round).join(QLatin1Char(' ')).toStdString();
    const QStringList names = Names(round);
    // The sorted rows: memory (fail) leads; its help link comes right after its button.
    const int memoryButton = round.indexOf(memory->findChild<QWidget*>(QStringLiteral("ExpandResultsButton")));
    // indexOf gives -1 for a button Tab never reached. Without this stop the next check would look
    // at entry 0 and compare the wrong control.
    ASSERT_GE(memoryButton, 0);
    // value() gives a null pointer past the end, so a memory button in last place fails the
    // comparison and does not read outside the list.
    EXPECT_EQ(round.value(memoryButton + 1), memory->findChild<QWidget*>(QStringLiteral("ResultDescription")))
        << names.join(QLatin1Char(' ')).toStdString();
    // One button for each of the five rows: operating system, memory, USB, processor and graphics
    // card.
    EXPECT_EQ(names.count(QStringLiteral("ExpandResultsButton")), 5);
    for (const char* name : {"orderVeskBelowSpecButton", "orderPcButton", "retryButton", "saveResultButton",
                             "minimizeButton", "closeButton"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
}

TEST_F(KeyboardTest, EnterAndSpaceExpandAndCollapseTheFocusedRow)
{
    auto window = ResultsWithFailingMemory();
    auto* row = Widget<ResultBox>(*window, "memoryResult");
    // The button inside the row takes the focus, and the row's state is then read through
    // IsExpanded.
    row->findChild<QPushButton*>(QStringLiteral("ExpandResultsButton"))->setFocus();
    // The state goes open, closed, open, so each of the three keys has to cause a change of its
    // own.
    Press(*window, Qt::Key_Return);
    EXPECT_TRUE(row->IsExpanded());
    Press(*window, Qt::Key_Space);
    EXPECT_FALSE(row->IsExpanded());
    Press(*window, Qt::Key_Enter);
    EXPECT_TRUE(row->IsExpanded());
}

// One clickable text and the way to it. The label is an object name, enter is the page loader
// called through the member pointer, and expectedPage is where the key press must lead.
struct LabelCase {
    const char* label;
    void (CompatWindow::*enter)();
    // True when both entering the page and leaving it run a fade, which the test then has to
    // finish by hand each time.
    bool fades;
    Qt::Key key;
    const char* expectedPage;
};

TEST_F(KeyboardTest, ClickableTextsActOnEnterAndSpace)
{
    const LabelCase cases[] = {
        {"networkErrorContinue", &CompatWindow::LoadNetworkErrorPage, true, Qt::Key_Return, "resultsScreen"},
        {"updateContinue", &CompatWindow::LoadUpdatePage, true, Qt::Key_Space, "resultsScreen"},
        {"infoScreenBack", &CompatWindow::LoadInfoPage, false, Qt::Key_Enter, "splashScreen"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto window = NewWindow();
        // A finished run comes first, because two of the texts lead on to the results page and
        // need results to show there.
        window->LoadTestingPage();
        FinishRun(*window);
        (window.get()->*c.enter)();
        if (c.fades)
            FinishFade(*window);
        // Tab reaches the text from the page's first control (it is that control on the information page).
        auto* label = Widget<QLabel>(*window, c.label);
        // At most one Tab is pressed, so a text that lies further down the tab order fails the
        // assertion below.
        if (Focused(*window) != label)
            Press(*window, Qt::Key_Tab);
        ASSERT_EQ(Focused(*window), label);
        Press(*window, c.key);
        if (c.fades)
            FinishFade(*window);
        EXPECT_EQ(CurrentPage(*window), QString::fromLatin1(c.expectedPage));
    }
}

TEST_F(KeyboardTest, EachPageFocusesItsFirstControl)
{
    auto window = NewWindow();
    window->LoadTestingPage();
    FinishRun(*window);
    // The headset button, alone or beside the PC button, whichever the verdict offers.
    const QWidget* offer = Widget<QStackedWidget>(*window, "callToActionStack")->currentWidget();
    // Fatal, since the next two checks go through this pointer.
    ASSERT_NE(Focused(*window), nullptr);
    // The stack's current page is the offer on show, so a focused button on one of its hidden
    // pages would have another parent.
    EXPECT_EQ(Focused(*window)->parentWidget(), offer);
    EXPECT_TRUE(Focused(*window)->objectName().startsWith(QLatin1String("orderVesk")));
    window->LoadNetworkErrorPage();
    FinishFade(*window);
    EXPECT_EQ(Focused(*window), Widget<QWidget>(*window, "networkErrorTryAgainButton"));
    window->LoadUpdatePage();
    FinishFade(*window);
    EXPECT_EQ(Focused(*window), Widget<QWidget>(*window, "updateDownloadButton"));
    // One Tab leads from the download button to the text that skips the update.
    Press(*window, Qt::Key_Tab);
    Press(*window, Qt::Key_Return);  // "Continue without updating"
    FinishFade(*window);
    ASSERT_EQ(CurrentPage(*window), QStringLiteral("resultsScreen"));
    // "Check Again" from the keyboard ends where a new test starts with Enter.
    Widget<QWidget>(*window, "retryButton")->setFocus();
    Press(*window, Qt::Key_Return);
    EXPECT_EQ(CurrentPage(*window), QStringLiteral("splashScreen"));
    EXPECT_EQ(Focused(*window), Widget<QWidget>(*window, "splashStartButton"));
}

TEST_F(KeyboardTest, SaveDialogAndThePageAfterItWorkFromTheKeyboard)
{
    auto window = NewWindow();
    window->LoadTestingPage();
    FinishRun(*window);
    auto* save = Widget<QPushButton>(*window, "saveResultButton");
    save->setFocus();
    const QString target = scratch.filePath(QStringLiteral("keyboard.html"));
    // Tells whether the callback ran to its end. A failed assertion inside the lambda leaves only
    // the lambda, so the test body would not notice by itself.
    bool answered = false;
    // Types the name into the dialog's focused field and confirms with Enter, as a user would.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* field = qobject_cast<QLineEdit*>(dialog->focusWidget());
        ASSERT_NE(field, nullptr) << "the file name field has the focus";
        // Typing replaces the selected text; without the selection the path would be added to a
        // name already in the field.
        field->selectAll();
        QTest::keyClicks(field, target);
        QTest::keyClick(field, Qt::Key_Return);
        answered = true;
    });
    // The dialog runs its own event loop, in which the timer queued above fires. This call returns
    // only when the dialog has closed, so the checks below see the outcome.
    Press(*window, Qt::Key_Return);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(QFile::exists(target));
    // The focus has to be back on the save button, as the Space press further down opens the
    // second dialog from it.
    EXPECT_EQ(Focused(*window), save);
    // Escape cancels without writing.
    QFile::remove(target);
    // Queued before the key press for the same reason as above. The saved file was removed first,
    // so finding one afterwards would mean that the cancelled dialog wrote it.
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    Press(*window, Qt::Key_Space);
    EXPECT_FALSE(QFile::exists(target));
    // The save button is the last stop on the page, so Tab goes round to the title bar.
    Press(*window, Qt::Key_Tab);
    EXPECT_EQ(Focused(*window), Widget<QWidget>(*window, "minimizeButton"));
}

// ------------------------------------------------------------- screen readers

bool IsControl(QAccessible::Role role)
{
    // The roles that need a name for a listener to know what they are, pictures included. Roles
    // outside the list, such as plain containers, are not asked for one.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Link:
    case QAccessible::Graphic:
    case QAccessible::ProgressBar:
    case QAccessible::ScrollBar:
    case QAccessible::Slider:
    case QAccessible::EditableText:
    case QAccessible::ComboBox: return true;
    default: return false;
    }
}

// Every showing control under the interface whose name is empty.
QStringList UnnamedControls(QAccessibleInterface* iface)
{
    // Walks the tree from the top down and gives entries such as objectName/className, or "?" for
    // an interface without an object.
    QStringList out;
    // An invisible interface ends the walk for its whole branch, so the children of a hidden page
    // are not reported.
    if (!iface || iface->state().invisible)
        return out;
    // A name made only of blanks counts as empty.
    if (IsControl(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty()) {
        QObject* object = iface->object();
        out << (object ? object->objectName() + QLatin1Char('/') + QLatin1String(object->metaObject()->className())
                       : QStringLiteral("?"));
    }
    for (int i = 0; i < iface->childCount(); ++i)
        out << UnnamedControls(iface->child(i));
    return out;
}

QAccessibleInterface* Interface(QWidget* widget)
{
    // Qt's accessibility cache owns the interface, so callers must not delete it or use it after
    // its widget is gone.
    return QAccessible::queryAccessibleInterface(widget);
}

TEST_F(KeyboardTest, NoShowingControlIsWithoutAName)
{
    auto window = NewWindow();
    // Comparing with an empty list, and not just testing for emptiness, makes a failure print
    // which controls lack a name.
    EXPECT_EQ(UnnamedControls(Interface(window.get())), QStringList()) << "splash";
    window->LoadTestingPage();
    // Read before FinishRun, while the testing page is still the one on show.
    EXPECT_EQ(UnnamedControls(Interface(window.get())), QStringList()) << "testing";
    FinishRun(*window);
    // Opens the rows so their details are visible; UnnamedControls would pass over them otherwise.
    for (ResultBox* row : window->findChildren<ResultBox*>())
        row->ToggleExpand();
    EXPECT_EQ(UnnamedControls(Interface(window.get())), QStringList()) << "results";
    window->LoadNetworkErrorPage();
    FinishFade(*window);
    EXPECT_EQ(UnnamedControls(Interface(window.get())), QStringList()) << "network error";
    window->LoadUpdatePage();
    FinishFade(*window);
    EXPECT_EQ(UnnamedControls(Interface(window.get())), QStringList()) << "update";
}

TEST_F(KeyboardTest, ControlsCarryTheirWords)
{
    auto window = NewWindow();
    EXPECT_EQ(Interface(Widget<QWidget>(*window, "closeButton"))->text(QAccessible::Name), QStringLiteral("Close"));
    EXPECT_EQ(Interface(Widget<QWidget>(*window, "minimizeButton"))->text(QAccessible::Name),
              QStringLiteral("Minimize"));
    QAccessibleInterface* logo = Interface(Widget<QWidget>(*window, "splashLogo"));
    EXPECT_EQ(logo->role(), QAccessible::Graphic);
    EXPECT_EQ(logo->text(QAccessible::Name), QStringLiteral("Halvex logo"));

    // The check box is named by the label beside it and related to it.
    QAccessibleInterface* box = Interface(Widget<QWidget>(*window, "splashSendMySystemCheckbox"));
    EXPECT_EQ(box->text(QAccessible::Name),
              QStringLiteral("Send my system information to Halvex to help improve Vesk software in the future."));
    // A control may have several label relations, so the flag gathers over the list and one match
    // is enough.
    bool labelled = false;
    for (const auto& relation : box->relations(QAccessible::Label))
        labelled |= relation.first->object() == Widget<QObject>(*window, "splashSendMySystemText");
    EXPECT_TRUE(labelled);
}

TEST_F(KeyboardTest, ResultRowsAndSummaryAreDescribed)
{
    // The details are expected as plain text: the link's words remain, its markup does not. The 4
    // GB comes from the 4096 MB that ResultsWithFailingMemory sets.
    struct Case {
        const char* language;
        const char* verdictSuffix;  // after the translated category
        const char* memoryDetail;
    } cases[] = {
        {"en", ": Fail", "You have 4 GB of RAM. You need at least 8 GB. Learn more."},
        {"fr", " : Échec", "Vous disposez de 4 Go de RAM. Il vous faut au moins 8 Go. En savoir plus."},
        {"de", ": Nicht bestanden",
         "Sie haben 4 GB Arbeitsspeicher. Sie benötigen mindestens 8 GB. Weitere Informationen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is set before the window is built, so the texts of the new window come out
        // in it.
        EnsureApplication(QString::fromLatin1(c.language));
        auto window = ResultsWithFailingMemory();
        auto* memory = Widget<ResultBox>(*window, "memoryResult");
        // The row and its button must read alike, so a listener hears the same words on whichever
        // of the two the reader lands.
        for (QWidget* w :
             {static_cast<QWidget*>(memory), memory->findChild<QWidget*>(QStringLiteral("ExpandResultsButton"))}) {
            QAccessibleInterface* iface = Interface(w);
            EXPECT_EQ(iface->text(QAccessible::Name), memory->GetTitle() + QString::fromUtf8(c.verdictSuffix));
            EXPECT_EQ(iface->text(QAccessible::Description), QString::fromUtf8(c.memoryDetail));
        }
        QAccessibleInterface* summary = Interface(Widget<QWidget>(*window, "resultsStatusSummary"));
        EXPECT_EQ(summary->text(QAccessible::Name), Widget<QLabel>(*window, "resultsStatusSummary")->text());
        EXPECT_FALSE(summary->text(QAccessible::Description).isEmpty());
        // A tag left over from the rich text would be read aloud, so no angle bracket may remain.
        EXPECT_FALSE(summary->text(QAccessible::Description).contains(QLatin1Char('<')));
        EXPECT_EQ(Interface(Widget<QWidget>(*window, "resultsStatusIcon"))->text(QAccessible::Name),
                  summary->text(QAccessible::Name));
    }
}

// Qt tells screen readers of every name change (setAccessibleName sends the
// event); the offscreen platform has no bridge to catch it, so the names are
// read after every tick. The AT-SPI stage hears the events themselves.
TEST_F(KeyboardTest, ProgressTextIsAnnouncedAsItChanges)
{
    auto window = NewWindow();
    auto* progress = Widget<QProgressBar>(*window, "testingProgress");
    QAccessibleInterface* iface = Interface(progress);
    window->LoadTestingPage();
    // From here time moves only through the ticks in the loop, so the result does not depend on
    // how fast the machine is.
    CompatWindowTestAccess::TestingTimer(*window).stop();
    QStringList heard;
    int values = 0;
    // A starting value outside the bar's readings makes the first reading count as a change.
    double lastValue = -1;
    // The window's own elapsed time ends the loop. It has to grow with the ticks, as nothing else
    // moves it while the timer is stopped.
    while (CompatWindowTestAccess::TestingElapsedMs(*window) < 8000) {
        window->HandleTestingScreenTimerTick();
        const QString name = iface->text(QAccessible::Name);
        // A name that stays the same over many ticks is kept once, so the list holds the changes
        // in the order a listener would get them.
        if (heard.isEmpty() || heard.last() != name)
            heard << name;
        // Checked on each tick, so the spoken name may not lag behind the visible status text.
        EXPECT_EQ(name, Widget<QLabel>(*window, "testingStatus")->text());
        const double value = iface->valueInterface()->currentValue().toDouble();
        values += value != lastValue;
        lastValue = value;
    }
    EXPECT_EQ(heard,
              QStringList({"Checking For Updates...", "Checking Memory...", "Checking Processor...",
                           "Checking Graphics Card...", "Checking Operating System...", "Checking USB Ports..."}));
    EXPECT_GT(values, 100) << "the bar's value moves as the test goes";
    EXPECT_TRUE(progress->hasFocus() || window->focusWidget() == progress) << "the reader follows the progress";
}

}  // namespace
