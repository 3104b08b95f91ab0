/*
 * Drives CompatWindow from page to page by hand-made timer ticks and checks the page, texts, log
 * lines and service requests that result. A test first sets the process-wide net config, often
 * pointing it at a local MockServices, then fills CommandLineOptions and only then builds the
 * window, whose splash page already depends on both. LoadTestingPage starts a run, FinishTesting
 * brings it to its end and FinishFade completes the page change, so a page is checked after the
 * fade and not straight after the call that asked for it. One test without a window covers how a
 * machine policy changes the options.
 */
#include "tests/support/WindowTestSupport.h"

#include "tests/support/UiTestSupport.h"
#include "net/NetConfig.h"
#include "tests/support/MockServices.h"
#include "app/GuiStartup.h"
#include "deploy/Policy.h"
#include "ui/ResultBox.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>
#include <QCoreApplication>
#include <QLayout>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using HVX::Testing::MockServices;

namespace {

// Shared ground for the window tests: an application object, log output in a temporary directory,
// a scratch directory and a net config that leads nowhere. A test that needs answers replaces the
// config in its body, and TearDown undoes that as well.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt widgets need an application object, so this has to come before a test body builds a
        // window.
        EnsureApplication();
        InstallLogOutputInTempDir();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a scratch
        // path that does not exist.
        ASSERT_TRUE(scratch.isValid());
        // A build with all three services, whatever this one was configured with; nothing
        // listens there, and the tests that need answers start their own services.
        HVX::SetNetConfigForTesting(
            HVX::Testing::LocalConfig("https://127.0.0.1:" + std::to_string(HVX::Testing::UnusedLocalPort()) + "/"));
    }
    // The net config outlives the fixture object. Without the reset, a later test could still see
    // the address of a server that is already gone.
    void TearDown() override { HVX::ResetNetConfigForTesting(); }

    // Options for a run that depends neither on the host's hardware nor on a service: the machine
    // comes from a mock file and the version check is off. The language is fixed because tests
    // compare English texts such as "Checking Memory...".
    CommandLineOptions MockOptions() const
    {
        CommandLineOptions options;
        options.mockFile = WritePassingMockMachine(scratch.path());
        options.noUpdateCheck = true;
        options.language = QStringLiteral("en");
        return options;
    }

    // Deleted together with the fixture, after the locals of the test body. A window in a test can
    // therefore use the mock file for its whole life.
    QTemporaryDir scratch;
};

// ---------------------------------------------------------------- page decision

enum class Services { Current, Newer, TelemetryFails, Down };

// One row of the page decision table. The flags are copied into CommandLineOptions, while services
// decides what the run finds at the other end.
struct DecisionCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and contain no
    // spaces or punctuation.
    const char* name;
    // Has no effect when noUpdateCheck is set, because the test then starts no server and keeps
    // the config from SetUp.
    Services services;
    bool mock;
    bool noUpdateCheck;
    bool forceUpdatePage;
    bool forceNetError;
    bool ignoreNetError;
    bool telemetryChecked;
    // Object name of the page widget, compared after the fade.
    const char* expectedPage;
};

class DecisionTest : public WindowTest, public ::testing::WithParamInterface<DecisionCase> {};

// Sets up the services, runs the window from splash to the end of the fade and compares the final
// page. The checks on the way pin the order: splash, testing, report present while testing is
// still shown, then the expected page.
TEST_P(DecisionTest, TestingEndsOnThePageTheOptionsAndServicesCallFor)
{
    const DecisionCase c = GetParam();
    // Declared before the window so that it is destroyed after it; a run that is still talking to
    // the server never outlives it. Stays null for offline cases and for Services::Down.
    std::unique_ptr<MockServices> server;
    if (!c.noUpdateCheck) {
        if (c.services == Services::Down) {
            HVX::SetNetConfigForTesting(HVX::Testing::LocalConfig(
                "https://127.0.0.1:" + std::to_string(HVX::Testing::UnusedLocalPort()) + "/"));
        } else {
            // For Services::Current the script stays empty, and the table expects such a run to
            // end on the results. The other two kinds change one answer each: a higher version
            // number, or status 500 for telemetry.
            server = std::make_unique<MockServices>();
            QJsonObject script;
            if (c.services == Services::Newer)
                script[QStringLiteral("version")] = QJsonObject{
                    {QStringLiteral("body_json"), QJsonObject{{QStringLiteral("version"), QStringLiteral("514620")},
                                                              {QStringLiteral("download_url"),
                                                               QStringLiteral("https://127.0.0.1/get?build=514620")}}}};
            if (c.services == Services::TelemetryFails)
                script[QStringLiteral("telemetry")] = QJsonObject{{QStringLiteral("status"), 500}};
            server->SetScript(script);
            // Has to happen before the window is built, since the window and its run take their
            // addresses from this config.
            HVX::SetNetConfigForTesting(HVX::Testing::LocalConfig(*server));
        }
    }

    CommandLineOptions options;
    if (c.mock)
        options.mockFile = WritePassingMockMachine(scratch.path());
    options.noUpdateCheck = c.noUpdateCheck;
    options.forceUpdatePage = c.forceUpdatePage;
    options.forceNetError = c.forceNetError;
    options.ignoreNetError = c.ignoreNetError;
    options.useTelemetry = c.telemetryChecked;
    options.language = QStringLiteral("en");

    CompatWindow window(options);
    EXPECT_EQ(CurrentPage(window), QStringLiteral("splashScreen"));
    window.LoadTestingPage();
    EXPECT_EQ(CurrentPage(window), QStringLiteral("testingScreen"));
    // Ends the testing phase without waiting out its real duration. The report must exist from
    // here on, although the page has not changed yet.
    FinishTesting(window);
    ASSERT_NE(CompatWindowTestAccess::Report(window), nullptr);
    // The page changes under the fade, not at once.
    EXPECT_EQ(CurrentPage(window), QStringLiteral("testingScreen"));
    FinishFade(window);
    EXPECT_EQ(CurrentPage(window), QString::fromLatin1(c.expectedPage));

    // Only cases with a server can be checked for a post. OnlineTelemetryFails still counts as
    // posted, because the request arrives and only the answer is an error; the mock cases must not
    // post even with telemetry checked.
    if (server) {
        const bool posted = !server->Requests(QStringLiteral("telemetry")).empty();
        EXPECT_EQ(posted, !c.mock && c.telemetryChecked)
            << "telemetry goes out only from a networked run that allows it";
    }
}

// Neighbouring rows differ in few fields, so a failure points at one rule. With telemetry
// answering 500, the checked case ends on networkErrorScreen, while clearing the check or setting
// ignoreNetError gives resultsScreen. A forced update wins over a forced network error, and
// ignoreNetError does not cancel a forced one. ServicesDown has telemetry off, which shows that a
// failed version check alone is enough for the error page.
INSTANTIATE_TEST_SUITE_P(
    F7, DecisionTest,
    ::testing::Values(
        // name, services, mock, noupdatecheck, forceupdate, forceneterror, ignoreneterror, telemetry, page
        DecisionCase{"LocalMockRun", Services::Current, true, true, false, false, false, true, "resultsScreen"},
        DecisionCase{"LocalForceUpdate", Services::Current, true, true, true, false, false, true, "updateScreen"},
        DecisionCase{"LocalForceNetError", Services::Current, true, true, false, true, false, true,
                     "networkErrorScreen"},
        DecisionCase{"ForceUpdateBeatsForceNetError", Services::Current, true, true, true, true, false, true,
                     "updateScreen"},
        DecisionCase{"IgnoreDoesNotOverrideForce", Services::Current, true, true, false, true, true, true,
                     "networkErrorScreen"},
        DecisionCase{"OnlineCurrentBuild", Services::Current, false, false, false, false, false, true, "resultsScreen"},
        DecisionCase{"OnlineNewerBuild", Services::Newer, false, false, false, false, false, true, "updateScreen"},
        DecisionCase{"OnlineTelemetryFails", Services::TelemetryFails, false, false, false, false, false, true,
                     "networkErrorScreen"},
        DecisionCase{"OnlineTelemetryFailsUnchecked", Services::TelemetryFails, false, false, false, false, false,
                     false, "resultsScreen"},
        DecisionCase{"OnlineTelemetryFailsIgnored", Services::TelemetryFails, false, false, false, false, true, true,
                     "resultsScreen"},
        DecisionCase{"ServicesDown", Services::Down, false, false, false, false, false, false, "networkErrorScreen"},
        DecisionCase{"ServicesDownIgnored", Services::Down, false, false, false, false, true, true, "resultsScreen"},
        DecisionCase{"MockOnlineNeedsVersionCheck", Services::Down, true, false, false, false, false, true,
                     "networkErrorScreen"},
        DecisionCase{"MockOnlineNeverFailsOnTelemetry", Services::TelemetryFails, true, false, false, false, false,
                     true, "resultsScreen"}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- services without an address

enum ServiceBits : unsigned { kVersionService = 1, kDownloadService = 2, kTelemetryService = 4, kAllServices = 7 };

// One row for a build in which some services have no address. newerPublished and telemetryFails
// describe what the server would answer if asked, so a row can prove that a bad answer has no
// effect once its service is left out.
struct UnconfiguredCase {
    const char* name;
    unsigned configured;  // ServiceBits that have an address
    bool newerPublished;
    bool telemetryFails;
    const char* expectedPage;
    // The services without an address, in the order and with the separators the log line uses.
    const char* loggedAsMissing;  // null: no such log line
};

class UnconfiguredServicesTest : public WindowTest, public ::testing::WithParamInterface<UnconfiguredCase> {};

// Starts a server that could answer for every service, then blanks the addresses the row leaves
// out. A request that still arrives, or a page that reacts to an answer nobody asked for, shows
// that the service was not skipped.
TEST_P(UnconfiguredServicesTest, AMissingAddressSkipsThatServiceOnly)
{
    const UnconfiguredCase c = GetParam();
    MockServices server;
    QJsonObject script;
    if (c.newerPublished)
        script[QStringLiteral("version")] = QJsonObject{
            {QStringLiteral("body_json"),
             QJsonObject{{QStringLiteral("version"), QStringLiteral("514620")},
                         {QStringLiteral("download_url"), QStringLiteral("https://127.0.0.1/get?build=514620")}}}};
    if (c.telemetryFails)
        script[QStringLiteral("telemetry")] = QJsonObject{{QStringLiteral("status"), 500}};
    server.SetScript(script);
    HVX::NetConfig config = HVX::Testing::LocalConfig(server);
    // An empty base address is what marks a service as not configured. For NoTelemetry, configured
    // is 1 | 2 = 3: 3 & 1 and 3 & 2 are non-zero, so those addresses stay, while 3 & 4 is 0 and
    // loggingBase is cleared.
    if (!(c.configured & kVersionService))
        config.productApiBase.clear();
    if (!(c.configured & kDownloadService))
        config.productWebBase.clear();
    if (!(c.configured & kTelemetryService))
        config.loggingBase.clear();
    HVX::SetNetConfigForTesting(config);

    CommandLineOptions options;
    // Asked for in every row, so an unchecked box further down comes from the missing address and
    // not from the option.
    options.useTelemetry = true;
    options.language = QStringLiteral("en");
    // Created before the window, because the log checks below concern what is written during the
    // window's life.
    LogTail log;
    {
        // Lives in its own block so that it is destroyed before the requests and the log are
        // examined; nothing can be added while they are compared.
        CompatWindow window(options);
        const bool offered = c.configured & kTelemetryService;
        // The check box, its text and the privacy link belong together: without a telemetry
        // address there is nothing to consent to, so the three are hidden as a group.
        for (const char* name : {"splashSendMySystemCheckbox", "splashSendMySystemText", "splashPrivacyPolicy"})
            EXPECT_EQ(Widget<QWidget>(window, name)->isHidden(), !offered) << name;
        EXPECT_EQ(Widget<QCheckBox>(window, "splashSendMySystemCheckbox")->isChecked(), offered);

        window.LoadTestingPage();
        FinishTesting(window);
        FinishFade(window);
        EXPECT_EQ(CurrentPage(window), QString::fromLatin1(c.expectedPage));
    }

    // Both sides are negated: no request may have arrived exactly when the service has no address.
    // In NoVersionCheckTelemetryStillCounts the version list is empty while telemetry was posted
    // and failed, which leads to networkErrorScreen.
    EXPECT_EQ(server.Requests(QStringLiteral("version")).empty(), !(c.configured & kVersionService));
    EXPECT_EQ(server.Requests(QStringLiteral("telemetry")).empty(), !(c.configured & kTelemetryService));
    // The download starts after the version check and may be cut short by the run,
    // so its trace is the run's verdict on it rather than a request at the server.
    const QString text = log.Text();
    // Any of the three messages counts, since this test asks whether the download was attempted,
    // not how it went.
    const bool downloadJudged = text.contains(QStringLiteral("Good download")) ||
                                text.contains(QStringLiteral("Bad download")) ||
                                text.contains(QStringLiteral("Could not download"));
    EXPECT_EQ(downloadJudged, bool(c.configured & kDownloadService)) << text.toStdString();
    if (!(c.configured & kDownloadService)) {
        EXPECT_TRUE(server.Requests(QStringLiteral("library")).empty());
    }

    const QString missingLine = QStringLiteral("Services not configured in this build: ");
    // Counting catches a line that is logged twice as well as one that is missing. With a null
    // loggedAsMissing the count has to be 0.
    EXPECT_EQ(text.count(missingLine), c.loggedAsMissing ? 1 : 0);
    if (c.loggedAsMissing) {
        // The line feed at the end makes the match exact. For the expected "version check", a log
        // saying "version check, requirements download" would not match.
        EXPECT_TRUE(text.contains(missingLine + QLatin1String(c.loggedAsMissing) + QLatin1Char('\n')))
            << text.toStdString();
    }
}

// NoneConfigured sets both newerPublished and telemetryFails and still expects the results page,
// since neither service is asked. AllConfiguredAsBefore publishes the same newer version with its
// address present and must reach the update page.
INSTANTIATE_TEST_SUITE_P(
    Services, UnconfiguredServicesTest,
    ::testing::Values(
        // The default build: the first run ends on the results, not on a network error.
        UnconfiguredCase{"NoneConfigured", 0, true, true, "resultsScreen",
                         "version check, requirements download, telemetry"},
        UnconfiguredCase{"NoTelemetry", kVersionService | kDownloadService, false, true, "resultsScreen", "telemetry"},
        UnconfiguredCase{"NoVersionCheckNeverShowsTheUpdatePage", kDownloadService | kTelemetryService, true, false,
                         "resultsScreen", "version check"},
        UnconfiguredCase{"NoVersionCheckTelemetryStillCounts", kDownloadService | kTelemetryService, false, true,
                         "networkErrorScreen", "version check"},
        UnconfiguredCase{"NoDownload", kVersionService | kTelemetryService, false, false, "resultsScreen",
                         "requirements download"},
        UnconfiguredCase{"AllConfiguredAsBefore", kAllServices, true, false, "updateScreen", nullptr}),
    [](const ::testing::TestParamInfo<UnconfiguredCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- animations

// A machine whose policy forbids telemetry and names a database file: the window
// never offers to send, nothing is posted, and nothing is downloaded.
TEST_F(WindowTest, PolicyWithoutTelemetryAndWithADatabaseFileUsesNoService)
{
    // All services are reachable here, so a missing request is the work of the policy and not of a
    // missing address.
    MockServices server;
    server.SetScript(QJsonObject());
    HVX::SetNetConfigForTesting(HVX::Testing::LocalConfig(server));
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("fleet-db.json"));
    // The copy has the same content as the built-in database, so it is valid input. Which of the
    // two was used can be told only from the log, not from the results.
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/CompatWindow/Resources/Compatibility.json"), database));

    CommandLineOptions options;
    options.language = QStringLiteral("en");
    HVX::Deploy::Policy policy;
    policy.Telemetry = false;
    policy.DatabaseFile = database.toStdString();
    LogTail log;
    // Comes after the command line options are filled and before the window is built: the policy
    // has to overwrite the options, and the window reads them when it is constructed.
    HVX::Startup::ApplyMachinePolicy(options, policy);
    {
        CompatWindow window(options);
        EXPECT_TRUE(Widget<QWidget>(window, "splashSendMySystemCheckbox")->isHidden());
        window.LoadTestingPage();
        FinishTesting(window);
        FinishFade(window);
    }
    EXPECT_TRUE(server.Requests(QStringLiteral("telemetry")).empty());
    EXPECT_TRUE(server.Requests(QStringLiteral("library")).empty());
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Using embedded resource"))) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Policy DatabaseFile")));
}

// Checks the three states of a policy value: set to false, left unset and set to true. No window
// is needed, because ApplyMachinePolicy works on the options alone.
TEST(MachinePolicy, WhatItSetsWinsOverTheCommandLine)
{
    CommandLineOptions o;
    o.reportDir = QStringLiteral("mine");
    HVX::Deploy::Policy policy;
    policy.ReportDir = "\\\\server\\vr";
    policy.Telemetry = false;
    // The sense is reversed on the way: UpdateCheck false becomes noUpdateCheck true.
    policy.UpdateCheck = false;
    policy.DatabaseFile = "\\\\server\\vr\\db.json";
    HVX::Startup::ApplyMachinePolicy(o, policy);
    EXPECT_EQ(o.reportDir, QStringLiteral("\\\\server\\vr"));
    EXPECT_FALSE(o.useTelemetry);
    // A ban clears two flags: useTelemetry, so that nothing is sent, and telemetryOffered, so that
    // the user cannot turn it on again in the window.
    EXPECT_FALSE(o.telemetryOffered);
    EXPECT_TRUE(o.noUpdateCheck);
    EXPECT_EQ(o.databaseFile, QStringLiteral("\\\\server\\vr\\db.json"));

    // What it leaves unset stays as the command line said.
    CommandLineOptions plain;
    plain.reportDir = QStringLiteral("mine");
    // Differs from what an allowing policy would give, so the checks below can tell "left alone"
    // from "set". The same object then serves the last step, where the policy turns this value to
    // true.
    plain.useTelemetry = false;
    HVX::Startup::ApplyMachinePolicy(plain, HVX::Deploy::Policy());
    EXPECT_EQ(plain.reportDir, QStringLiteral("mine"));
    EXPECT_FALSE(plain.useTelemetry);
    EXPECT_TRUE(plain.telemetryOffered);
    EXPECT_FALSE(plain.noUpdateCheck);
    EXPECT_TRUE(plain.databaseFile.isEmpty());

    // Telemetry 1 ticks the box the user may still clear.
    HVX::Deploy::Policy allow;
    allow.Telemetry = true;
    HVX::Startup::ApplyMachinePolicy(plain, allow);
    EXPECT_TRUE(plain.useTelemetry);
    EXPECT_TRUE(plain.telemetryOffered);
}

// Steps one window through the testing phase and compares text, colour and progress at chosen
// moments. A tick stands for 8 ms, so the times in the table are multiples of 8.
TEST_F(WindowTest, TestingStatusFadesAndChangesInTheMiddle)
{
    CompatWindow window(MockOptions());
    window.LoadTestingPage();
    auto* status = Widget<QLabel>(window, "testingStatus");
    auto* progress = Widget<QProgressBar>(window, "testingProgress");
    ASSERT_TRUE(status && progress);
    // One step of the bar equals one pixel of its width, which gives the smoothest movement the
    // widget can show.
    EXPECT_EQ(progress->maximum(), progress->width());

    // Times must rise from row to row, because the same window is ticked onward and never back.
    // The pair 1064 and 1072 surrounds a change of text: alpha is 10 in both, so the words are
    // swapped while the label is almost invisible.
    struct Frame {
        int ms;
        const char* text;
        int alpha;
    } frames[] = {{8, "Checking For Updates...", 255},     {664, "Checking For Updates...", 255},
                  {1064, "Checking For Updates...", 10},   {1072, "Checking Memory...", 10},
                  {1464, "Checking Memory...", 255},       {2536, "Checking Processor...", 10},
                  {4000, "Checking Graphics Card...", 10}, {5464, "Checking Operating System...", 10},
                  {6936, "Checking USB Ports...", 10},     {8000, "Checking USB Ports...", 255}};
    for (const Frame& f : frames) {
        TickTestingTo(window, f.ms);
        EXPECT_EQ(status->text(), QString::fromLatin1(f.text)) << f.ms;
        // The alpha value is the last number in the style sheet, so the end of the string is
        // enough to check it, for example ", 10); }" at 1064 ms.
        EXPECT_TRUE(status->styleSheet().endsWith(QStringLiteral(", %1); }").arg(f.alpha)))
            << f.ms << " " << status->styleSheet().toStdString();
        EXPECT_TRUE(status->styleSheet().startsWith(QStringLiteral("#testingStatus { color: rgba(")));
        // Integer division, multiplied first and rounded down. With a bar 400 wide, 664 ms would
        // give 400 * 664 / 8000 = 33.
        EXPECT_EQ(progress->value(), progress->maximum() * f.ms / 8000) << f.ms;
    }
    EXPECT_EQ(CurrentPage(window), QStringLiteral("testingScreen"));
    // At 8000 ms the phase is still running. It takes one tick beyond that to stop the timer, and
    // the report must be there as soon as this call returns.
    window.HandleTestingScreenTimerTick();  // 8008 ms: the end
    EXPECT_FALSE(CompatWindowTestAccess::TestingTimer(window).isActive());
    EXPECT_NE(CompatWindowTestAccess::Report(window), nullptr);
}

// Counts single ticks of 8 ms to find the exact ones at which the page changes and the overlay
// goes away.
TEST_F(WindowTest, FadeChangesThePageHalfwayAndEndsAfterOneSecond)
{
    CompatWindow window(MockOptions());
    auto* overlay = Widget<QWidget>(window, "fadeOverlay");
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isHidden());
    window.LoadNetworkErrorPage();
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_TRUE(CompatWindowTestAccess::FadeTimer(window).isActive());
    // From here only the direct calls below advance the fade. A real timeout would add a tick and
    // shift the counts.
    CompatWindowTestAccess::FadeTimer(window).stop();
    // 62 * 8 = 496 ms, the last tick before the halfway point at 500. The next one reaches 504 and
    // changes the page.
    for (int tick = 1; tick <= 62; ++tick)
        window.HandleFadeTimerTick();
    EXPECT_EQ(CurrentPage(window), QStringLiteral("splashScreen"));  // 496 ms
    window.HandleFadeTimerTick();                                    // 504 ms
    EXPECT_EQ(CurrentPage(window), QStringLiteral("networkErrorScreen"));
    // The overlay is fully opaque at the moment of the change, which hides the switch between the
    // pages.
    EXPECT_TRUE(overlay->styleSheet().endsWith(QStringLiteral(", 255); }"))) << overlay->styleSheet().toStdString();
    // Starts at 64 because the single call above was tick 63. Tick 124 gives 992 ms, and the one
    // after the loop makes it 125 * 8 = 1000.
    for (int tick = 64; tick <= 124; ++tick)
        window.HandleFadeTimerTick();
    EXPECT_FALSE(overlay->isHidden());  // 992 ms
    window.HandleFadeTimerTick();       // 1000 ms
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(CompatWindowTestAccess::FadeElapsedMs(window), 1000);
    EXPECT_TRUE(overlay->styleSheet().endsWith(QStringLiteral(", 10); }")));
}

// ---------------------------------------------------------------- results page

TEST_F(WindowTest, ResultsPageSortsWorstFirstAndKeepsSeparators)
{
    CommandLineOptions options = MockOptions();
    CompatWindow window(options);
    HVX::Compat::CompatReport report;
    using HVX::Compat::CompatResult;
    // A report made by hand, handed to the window without a run. The values are mixed so that the
    // order of the rows has to change, and two parts share PASS to show how a tie comes out.
    report.OverallResult = CompatResult::FAIL;
    report.CpuResult = CompatResult::PASS;
    report.RamResult = CompatResult::FAIL;
    report.VideoCardResult = CompatResult::MINSPEC;
    report.OsResult = CompatResult::PASS;
    report.OsResultSpecific = HVX::Compat::OsSpecificResult::PASS;
    report.UsbResult = CompatResult::UNKNOWN;
    CompatWindowTestAccess::SetReport(window, report);
    window.LoadResultsPage();

    auto* content = Widget<QWidget>(window, "resultsScrollArea");
    ASSERT_TRUE(content && content->layout());
    QStringList order;
    QStringList lineSlots;
    for (int i = 0; i < content->layout()->count(); ++i) {
        // widget() is null for a layout item that holds no widget, such as a spacer. qobject_cast
        // passes the null through and the else branch tests for it, so such items are left out of
        // both lists.
        QWidget* item = content->layout()->itemAt(i)->widget();
        if (auto* row = qobject_cast<ResultBox*>(item))
            order << row->GetTitle();
        else if (item)
            lineSlots << QStringLiteral("%1:%2").arg(i).arg(item->objectName());
    }
    // The order is FAIL, UNKNOWN, MINSPEC, PASS. Operating System and Processor both pass, and
    // Operating System comes first.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Memory"), QStringLiteral("USB"), QStringLiteral("Graphics Card"),
                                  QStringLiteral("Operating System"), QStringLiteral("Processor")}));
    // Rows take the even positions and separators the odd ones. Sorting must move only the rows,
    // so line_2 to line_5 stay at 1, 3, 5 and 7.
    EXPECT_EQ(lineSlots, (QStringList{QStringLiteral("1:line_2"), QStringLiteral("3:line_3"),
                                      QStringLiteral("5:line_4"), QStringLiteral("7:line_5")}));
    EXPECT_EQ(Widget<QLabel>(window, "resultsStatusSummary")->text(),
              QStringLiteral("Your PC is not yet ready for Vesk"));
    EXPECT_EQ(Widget<QStackedWidget>(window, "callToActionStack")->currentWidget()->objectName(),
              QStringLiteral("ctaOrderVeskAndPcPage"));
    EXPECT_EQ(static_cast<int>(Widget<ResultBox>(window, "memoryResult")->GetResult()), 2);

    // Sorting again changes nothing.
    window.SortCompatResults();
    QStringList again;
    for (int i = 0; i < content->layout()->count(); ++i)
        if (auto* row = qobject_cast<ResultBox*>(content->layout()->itemAt(i)->widget()))
            again << row->GetTitle();
    EXPECT_EQ(again, order);
}

TEST_F(WindowTest, ExitWhenDoneClosesOnTheResultsPage)
{
    CommandLineOptions options = MockOptions();
    options.exitWhenDone = true;
    // Starts the run while the window is being set up, so the testing page is current without a
    // call to LoadTestingPage.
    options.autoStart = true;
    CompatWindow window(options);
    window.show();
    EXPECT_EQ(CurrentPage(window), QStringLiteral("testingScreen"));
    FinishTesting(window);
    // The window has closed by the time FinishTesting returns; no FinishFade is needed here.
    EXPECT_FALSE(window.isVisible());
}

// ---------------------------------------------------------------- information page

TEST_F(WindowTest, InformationPageShowsTheSecondsSince2012InBinary)
{
    CompatWindow window(MockOptions());
    const QDateTime fixed = QDateTime::fromSecsSinceEpoch(1343851200 + 5, Qt::UTC);
    // Pinned before the page is loaded, because loading already draws the bits. The clock is 5
    // seconds past the base value, and 5 is 101 in binary, so labels 0 and 2 show a one.
    CompatWindowTestAccess::PinClock(window, fixed);
    window.LoadInfoPage();
    EXPECT_EQ(CurrentPage(window), QStringLiteral("infoScreen"));
    EXPECT_EQ(CompatWindowTestAccess::InfoTimer(window).interval(), 500);
    const QList<QLabel*>& labels = CompatWindowTestAccess::InfoBitLabels(window);
    ASSERT_EQ(labels.size(), 32);
    // Labels run eight to a row, 64 pixels apart across and 46 down, starting at (7, 4). Label 9
    // is row 1, column 1: (7 + 64, 4 + 46) = (71, 50). Label 31 is row 3, column 7: (7 + 448, 4 +
    // 138) = (455, 142).
    EXPECT_EQ(labels[0]->geometry(), QRect(7, 4, 50, 32));
    EXPECT_EQ(labels[9]->geometry(), QRect(71, 50, 50, 32));
    EXPECT_EQ(labels[31]->geometry(), QRect(455, 142, 50, 32));
    const QImage one = QPixmap(QStringLiteral(":/CompatWindow/Resources/logo.png")).toImage();
    const QImage zero = QPixmap(QStringLiteral(":/CompatWindow/Resources/logo2.png")).toImage();
    // If both images failed to load they would be equal, and the loop below would pass without
    // proving anything.
    ASSERT_NE(one, zero);
    for (int i = 0; i < labels.size(); ++i) {
        const QImage shown = labels[i]->pixmap(Qt::ReturnByValue).toImage();
        EXPECT_EQ(shown, (i == 0 || i == 2) ? one : zero) << "bit " << i;
    }
    // A second visit reuses the labels.
    window.LoadSplashPage();
    window.LoadInfoPage();
    EXPECT_EQ(CompatWindowTestAccess::InfoBitLabels(window).size(), 32);
}

// ---------------------------------------------------------------- mouse

void PressOn(CompatWindow& window, QWidget* target)
{
    // The press goes to the window and not to the label, and its position says nothing about the
    // target. The window can tell which label is meant by this attribute, which is what
    // QWidget::underMouse reports.
    target->setAttribute(Qt::WA_UnderMouse, true);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    // sendEvent returns after the handler has run, so the mark can go now. If it stayed, the next
    // press would find two labels under the mouse.
    target->setAttribute(Qt::WA_UnderMouse, false);
}

// Covers the labels that behave like buttons: three presses in a row on the version open the
// information page, the telemetry text toggles its check box, and the back and continue labels
// change pages.
TEST_F(WindowTest, LabelsActThroughTheWindowsMouseHandler)
{
    CompatWindow window(MockOptions());
    auto* version = Widget<QLabel>(window, "splashVersion");
    auto* sendText = Widget<QLabel>(window, "splashSendMySystemText");
    auto* checkbox = Widget<QCheckBox>(window, "splashSendMySystemCheckbox");
    ASSERT_TRUE(version && sendText && checkbox);

    // Two presses, one elsewhere, two more: the count started again.
    PressOn(window, version);
    PressOn(window, version);
    PressOn(window, sendText);
    EXPECT_FALSE(checkbox->isChecked());  // the text toggles the check box
    PressOn(window, version);
    PressOn(window, version);
    EXPECT_EQ(CurrentPage(window), QStringLiteral("splashScreen"));
    // Third press in a row since the one on the other label. Without the restart of the count, the
    // earlier two and the two after it would already have opened the page.
    PressOn(window, version);
    EXPECT_EQ(CurrentPage(window), QStringLiteral("infoScreen"));
    EXPECT_TRUE(CompatWindowTestAccess::InfoTimer(window).isActive());

    PressOn(window, Widget<QLabel>(window, "infoScreenBack"));
    EXPECT_EQ(CurrentPage(window), QStringLiteral("splashScreen"));
    // Leaving the page must stop its timer, otherwise the hidden labels would keep being redrawn.
    EXPECT_FALSE(CompatWindowTestAccess::InfoTimer(window).isActive());

    // The continue labels show the results of the last run.
    window.LoadTestingPage();
    FinishTesting(window);
    FinishFade(window);
    window.LoadNetworkErrorPage();
    // The fade has to finish before the next press, since until halfway the old page is still
    // current.
    FinishFade(window);
    EXPECT_EQ(CurrentPage(window), QStringLiteral("networkErrorScreen"));
    PressOn(window, Widget<QLabel>(window, "networkErrorContinue"));
    FinishFade(window);
    EXPECT_EQ(CurrentPage(window), QStringLiteral("resultsScreen"));
    window.LoadUpdatePage();
    FinishFade(window);
    PressOn(window, Widget<QLabel>(window, "updateContinue"));
    FinishFade(window);
    EXPECT_EQ(CurrentPage(window), QStringLiteral("resultsScreen"));
}

// ---------------------------------------------------------------- links

TEST_F(WindowTest, ButtonsOpenTheirLinksAndTheUpdateLinkOnlyWhenItIsAWebPage)
{
    // Takes the place of the desktop's browser for the four schemes, so links are recorded and
    // nothing is opened. "file" is included so that an unwanted open of a local address would be
    // noticed.
    UrlCatcher catcher;
    for (const char* scheme : {"https", "http", "file", "javascript"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "Open");

    struct Case {
        const char* downloadUrl;
        bool opened;
    } cases[] = {{"https://127.0.0.1/get?build=514620", true}, {"file:///etc/passwd?x=1", false}};
    for (const Case& c : cases) {
        // Declared inside the loop and before the window, so each case gets its own server, which
        // outlives the window that talks to it.
        MockServices server;
        server.SetScript(
            QJsonObject{{QStringLiteral("version"),
                         QJsonObject{{QStringLiteral("body_json"),
                                      QJsonObject{{QStringLiteral("version"), QStringLiteral("514620")},
                                                  {QStringLiteral("download_url"), QLatin1String(c.downloadUrl)}}}}}});
        HVX::SetNetConfigForTesting(HVX::Testing::LocalConfig(server));
        CommandLineOptions options = MockOptions();
        // MockOptions turns the version check off, but here the download address must come from
        // the server's version answer.
        options.noUpdateCheck = false;
        CompatWindow window(options);
        window.LoadTestingPage();
        FinishTesting(window);
        FinishFade(window);
        // The update page appears for both addresses. What the scheme decides is only whether the
        // button opens anything.
        ASSERT_EQ(CurrentPage(window), QStringLiteral("updateScreen")) << c.downloadUrl;
        catcher.urls.clear();
        emit Widget<QPushButton>(window, "updateDownloadButton")->released();
        ASSERT_EQ(catcher.urls.size(), c.opened ? 1 : 0) << c.downloadUrl;
        if (c.opened) {
            // The token is added with "&" because the address already has a query, here
            // "?build=514620".
            EXPECT_TRUE(catcher.urls.first().toString().startsWith(QLatin1String(c.downloadUrl) +
                                                                   QStringLiteral("&access_token=")));
        }
        EXPECT_EQ(CurrentPage(window), QStringLiteral("updateScreen"));

        catcher.urls.clear();
        // The buttons sit on different pages and need not be visible: emitting released runs the
        // connected code directly. The first two must lead to the same address.
        emit Widget<QPushButton>(window, "orderVeskButton")->released();
        emit Widget<QPushButton>(window, "orderVeskBelowSpecButton")->released();
        emit Widget<QPushButton>(window, "orderPcButton")->released();
        ASSERT_EQ(catcher.urls.size(), 3);
        EXPECT_EQ(catcher.urls[0], catcher.urls[1]);
        EXPECT_EQ(catcher.urls[0].path(), QStringLiteral("/"));
        EXPECT_EQ(catcher.urls[2].path(), QStringLiteral("/en-us/halvex-ready-pcs/"));
    }
    // URL handlers are registered for the whole process, so they are taken back before later tests
    // run.
    for (const char* scheme : {"https", "http", "file", "javascript"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

// ---------------------------------------------------------------- teardown

TEST_F(WindowTest, ClosingDuringTestingWaitsForTheRunAndItsJson)
{
    CommandLineOptions options = MockOptions();
    options.jsonOut = scratch.filePath(QStringLiteral("out.json"));
    options.autoStart = true;
    {
        CompatWindow window(options);
        // Makes sure the close below really falls into a run; without a worker the test would
        // prove nothing about waiting.
        EXPECT_TRUE(CompatWindowTestAccess::HasWorker(window));
        window.close();
    }
    // The window is destroyed at the end of the block above, so the file must be finished by now.
    // A run that was abandoned would leave it missing or cut short.
    QFile out(options.jsonOut);
    // As text: Windows line ends are CRLF.
    ASSERT_TRUE(out.open(QIODevice::ReadOnly | QIODevice::Text));
    const QByteArray json = out.readAll();
    // The closing brace and line feed are the last bytes written, so their presence shows that the
    // output was not cut off.
    EXPECT_TRUE(json.endsWith("}\n"));
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    ASSERT_TRUE(doc.isObject());
    EXPECT_FALSE(doc.object().contains(QStringLiteral("DeviceId")));
    // The processor name comes from the mock file, which shows that the output describes the
    // machine that was asked for and not the host.
    EXPECT_EQ(doc.object().value(QStringLiteral("CpuList")).toArray().first().toObject().value(QStringLiteral("Name")),
              QStringLiteral("Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz"));
}

}  // namespace
