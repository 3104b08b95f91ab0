/*
 * Drives a mock machine through the compatibility window to its results page, then checks the HTML
 * page made from that run. One test saves through the real file dialog; the others take the HTML
 * straight from the window. The JSON embedded in the page is cut out, parsed and compared with a
 * fresh serialisation of the same window's report, leaving out the time stamps. The remaining
 * checks cover language, the call to action, hostile machine text and rendering in Chromium.
 */
#include "tests/support/WindowTestSupport.h"

#include "tests/support/UiTestSupport.h"
#include "compat/ReportJson.h"
#include "machine/DeviceId.h"
#include "ui/SavedResults.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Gives each test its own scratch folder and a catcher for the file: URLs the window opens. The
// mock machine, the saved pages and the browser profile go into that folder.
class SavedPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        InstallLogOutputInTempDir();
        ASSERT_TRUE(scratch.isValid());
        // No session bus: the file manager request falls back to opening the folder.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // From here openUrl() on a file: URL calls the catcher's Open slot, so a test can read
        // which folder was shown and no file manager starts.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    }
    // The handler points at a member of this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // A finished mock run, results page shown.
    std::unique_ptr<CompatWindow> RunMockMachine(const QString& language, const QString& mockFile = QString())
    {
        // Without a mock file of its own, a test gets one that passes.
        CommandLineOptions options;
        options.mockFile = mockFile.isEmpty() ? WritePassingMockMachine(scratch.path()) : mockFile;
        options.noUpdateCheck = true;
        options.language = language;
        auto window = std::make_unique<CompatWindow>(options);
        window->LoadTestingPage();
        FinishTesting(*window);
        FinishFade(*window);
        // Not fatal: the window is returned even when another page is showing, and the caller's
        // checks go on.
        EXPECT_EQ(CurrentPage(*window), QStringLiteral("resultsScreen"));
        return window;
    }

    // Everything of the results JSON except the instant it was written.
    static QJsonObject WithoutTime(QJsonObject json)
    {
        // The object came in by value, so the caller's copy keeps both members.
        json.remove(QStringLiteral("Timestamp"));
        json.remove(QStringLiteral("Timestamp_str"));
        return json;
    }

    // Built by serialising the window's report again with the same device id. Comparing parsed
    // objects leaves key order, white space and the page's escaping out of the result.
    QJsonObject ExpectedJson(const CompatWindow& window) const
    {
        const std::string json =
            HVX::Compat::WriteReportJson(*CompatWindowTestAccess::Report(window), HVX::Compat::GetDeviceId());
        return WithoutTime(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object());
    }

    QTemporaryDir scratch;
    UrlCatcher catcher;
};

TEST_F(SavedPageTest, SaveWritesTheFilledPageAndShowsItsFolder)
{
    // SaveResults() blocks in the modal dialog, so the answer has to be queued before the call;
    // the zero timer then fires inside the dialog's event loop.
    auto window = RunMockMachine(QStringLiteral("en"));
    const QString target = scratch.filePath(QStringLiteral("saved.html"));
    // Answers the save dialog the way a user would.
    QTimer::singleShot(0, [target] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("HTML (*.html *.htm)")});
        // Qt keeps its own choice when the desktop folder does not exist (as on a build machine).
        const QDir desktop(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        if (desktop.exists()) {
            EXPECT_EQ(QDir(dialog->directory()).absolutePath(), desktop.absolutePath());
        }
        dialog->selectFile(target);
        // accept() is protected in QFileDialog, hence the call by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window->SaveResults();

    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(page.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(page.contains(Widget<QLabel>(*window, "resultsStatusSummary")->text()));
    EXPECT_TRUE(page.contains(QStringLiteral("1.0.0.514619")));
    // A percent sign followed by a digit would be a template placeholder that got no value.
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("%[0-9]"))));
    const QJsonDocument json = QJsonDocument::fromJson(ExtractSavedResultsJson(page).toUtf8());
    ASSERT_TRUE(json.isObject());
    EXPECT_TRUE(json.object().contains(QStringLiteral("DeviceId")));
    EXPECT_EQ(WithoutTime(json.object()), ExpectedJson(*window));

    // Fatal, because first() on an empty list is not allowed. The URL expected is the folder, not
    // the saved file.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(scratch.path()));

    // Cancelling writes nothing and shows nothing.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    window->SaveResults();
    // Still the one URL from the first save.
    EXPECT_EQ(catcher.urls.size(), 1);
}

TEST_F(SavedPageTest, PageFollowsTheLanguageAndTheCallToAction)
{
    struct Case {
        const char* language;
        const char* title;  // the template's own title text
    } cases[] = {{"en", "Halvex Compatibility Test Results"}, {"fr_FR", "<html"}, {"de", "<html"}};
    for (const Case& c : cases) {
        // Switches the application's language before the window is built, so that window and page
        // agree on it.
        EnsureApplication(QString::fromLatin1(c.language));
        auto window = RunMockMachine(QString::fromLatin1(c.language));
        const QString page = CompatWindowTestAccess::GenerateResultsHtml(*window);
        EXPECT_FALSE(page.isEmpty()) << c.language;
        EXPECT_TRUE(page.contains(QString::fromLatin1(c.title))) << c.language;
        // The template is looked up by the two-letter language, so "fr_FR" asks for "fr".
        const QString expected = LoadSavedResultsTemplate(QString::fromLatin1(c.language).left(2));
        // Also catches a template without any placeholder, where indexOf() gives -1. Past 100
        // characters the prefix compared next is long enough to mean something.
        ASSERT_GT(expected.indexOf(QLatin1Char('%')), 100);
        // Text before the first placeholder is not touched by filling, so it must appear in the
        // page unchanged.
        EXPECT_TRUE(page.startsWith(expected.left(expected.indexOf(QLatin1Char('%')))))
            << "the page starts as the template of " << c.language;
        // The page must offer the PC exactly when the window does. Its container is in the page
        // either way; only the "display: none" style comes and goes, so the template may not use
        // that style elsewhere.
        const bool pcOffered = Widget<QStackedWidget>(*window, "callToActionStack")->currentWidget()->objectName() ==
                               QStringLiteral("ctaOrderVeskAndPcPage");
        EXPECT_TRUE(page.contains(QStringLiteral("#orderPcContainer")));
        EXPECT_EQ(page.contains(QStringLiteral("display: none")), !pcOffered) << c.language;
    }
    // Later tests in the same process start in English again.
    EnsureApplication(QStringLiteral("en"));
}

TEST_F(SavedPageTest, MachineTextCannotBreakOutOfThePageOrItsComment)
{
    // The CPU name tries to close the HTML comment and open a script; the system name carries a
    // tag and two texts that look like placeholders, %17 and %3.
    const QString mock = scratch.filePath(QStringLiteral("hostile.json"));
    QFile file(mock);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"CpuList": [{"Name": "--><script>document.title='owned'</script><!--", "Manufacturer": "x"}],
                 "RamMb": 16384,
                 "Os": {"Name": "<img src=x onerror=alert(1)> %17 %3", "Is64bit": true, "IsVistaOrGreater": true,
                        "Version": 8}})");
    // Closing flushes the text to disk before the window reads it.
    file.close();
    auto window = RunMockMachine(QStringLiteral("en"), mock);
    const QString page = CompatWindowTestAccess::GenerateResultsHtml(*window);
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<img src=x")));
    const int commentStart = page.indexOf(QStringLiteral("// BEGIN_JSON_SERIALIZED_RESULTS"));
    ASSERT_GT(commentStart, 0);
    // The first "-->" after the start marker has to lie behind the end marker. One inside the JSON
    // would be found earlier and fail this, and so would a missing one (-1).
    EXPECT_GT(page.indexOf(QStringLiteral("-->"), commentStart),
              page.indexOf(QStringLiteral("// END_JSON_SERIALIZED_RESULTS")))
        << "only the template's own end closes the comment";
    const QJsonDocument json = QJsonDocument::fromJson(ExtractSavedResultsJson(page).toUtf8());
    ASSERT_TRUE(json.isObject());
    // Escaping may change how the text is written, but not the values it parses to.
    EXPECT_EQ(WithoutTime(json.object()), ExpectedJson(*window));
}

// The page as a browser shows it: Chromium renders it, and the JSON between
// the markers of the DOM it parsed is the report.
TEST_F(SavedPageTest, ChromiumRendersThePageAndKeepsTheJson)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/deps.sh test installs it)";
    auto window = RunMockMachine(QStringLiteral("en"));
    const QString html = scratch.filePath(QStringLiteral("page.html"));
    QFile out(html);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
    out.write(CompatWindowTestAccess::GenerateResultsHtml(*window).toUtf8());
    out.write("\n");
    out.close();

    // Shared by both browser runs. The profile lies in the scratch folder, so a user's own
    // Chromium profile is not involved.
    const QStringList common = {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                QStringLiteral("--disable-gpu"), QStringLiteral("--disable-background-networking"),
                                QStringLiteral("--user-data-dir=") + scratch.filePath(QStringLiteral("profile"))};
    const QString shot = scratch.filePath(QStringLiteral("page.png"));
    QProcess browser;
    browser.start(chromium,
                  common + QStringList{QStringLiteral("--window-size=800,1400"), QStringLiteral("--screenshot=") + shot,
                                       QUrl::fromLocalFile(html).toString()});
    // False after 60 seconds without an end, or when the process could not start.
    ASSERT_TRUE(browser.waitForFinished(60000));
    const QImage image(shot);
    // A null image means the screenshot was not written or cannot be read; the browser's error
    // output then tells why.
    ASSERT_FALSE(image.isNull()) << browser.readAllStandardError().toStdString();
    EXPECT_EQ(image.size(), QSize(800, 1400));
    // The page background (#f0f0f0) and the white content card are both there.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0xf0, 0xf0, 0xf0));
    EXPECT_EQ(image.pixelColor(400, 300), QColor(Qt::white));

    // The same QProcess can be started again because the first run has finished.
    browser.start(chromium, common + QStringList{QStringLiteral("--dump-dom"), QUrl::fromLocalFile(html).toString()});
    ASSERT_TRUE(browser.waitForFinished(60000));
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    // Makes sure the page really was loaded before its JSON is judged.
    ASSERT_TRUE(dom.contains(QStringLiteral("orderVeskLink"))) << dom.left(400).toStdString();
    const QJsonDocument json = QJsonDocument::fromJson(ExtractSavedResultsJson(dom).toUtf8());
    ASSERT_TRUE(json.isObject()) << ExtractSavedResultsJson(dom).left(200).toStdString();
    EXPECT_EQ(WithoutTime(json.object()), ExpectedJson(*window));
}

}  // namespace
