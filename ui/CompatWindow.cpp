/*
 * Conducts a compatibility test from the splash page to the saved report. Loading the splash page
 * launches the version check on one thread; starting the test launches the background run on a
 * second, while a timer drives the animation on the GUI thread. At the end of the animation both
 * threads are joined, and their results decide whether the update, network error or results page
 * fades in. The threads share plain members with the window and no lock, so their results may be
 * read only after the join.
 */
#include "ui/CompatWindow.h"

#include "ui_CompatWindow.h"

#include "ToolVersion.h"
#include "ui/UiBuildSettings.h"
#include "compat/ReportJson.h"
#include "deploy/StateFolder.h"
#include "logging/Logging.h"
#include "machine/CompatReport.h"
#include "machine/DeviceId.h"
#include "net/CompatibilityDownloader.h"
#include "net/HttpsTransport.h"
#include "net/NetConfig.h"
#include "net/VersionChecker.h"
#include "ui/BackgroundRun.h"
#include "ui/FileManager.h"
#include "ui/HighDpi.h"
#include "ui/KeyboardAccess.h"
#include "ui/ResultBox.h"
#include "ui/ResultsPresentation.h"
#include "ui/SavedResults.h"
#include "ui/TestingAnimation.h"
#include "ui/UpdateLink.h"

#include <QBitmap>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPixmap>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {
hvxlog::Channel g_windowChannel("CompatWindow");

// Consecutive presses on the version label; three open the information page.
int versionLabelPressCount = 0;

// Half of the counter's one-second step, so the page lags the clock by about half a second at
// most.
constexpr int kInfoTimerIntervalMs = 500;
constexpr qint64 kInfoEpochSecs = 1343851200;  // 2012-08-01 20:00:00 UTC

// "<selector> { <property>: rgba(r, g, b, alpha); }"
QString RgbaStyleSheet(const QString& selector, const QString& property, const QColor& colour, int alpha)
{
    // The selector keeps the sheet to the named widget and the alpha carries the fade. For
    // #testingStatus, color, white and 128 the result is "#testingStatus { color: rgba(255, 255,
    // 255, 128); }".
    return QStringLiteral("%1 { %2: rgba(%3, %4, %5, %6); }")
        .arg(selector, property)
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(alpha);
}
}  // namespace

// Wires the form and applies the options before loading a page, because LoadSplashPage may start a
// thread that uses versionChecker and options. With autoStart the test follows at once, so the
// checkbox state set here is the telemetry choice for that run.
CompatWindow::CompatWindow(const CommandLineOptions& opts, QWidget* parent) : QMainWindow(parent), options(opts)
{
    // Must precede LoadSplashPage, which may start the thread that goes to the network. The
    // destructor makes the matching clean-up call.
    HVX::InitNetworkLibrary();
    // Animation time is counted in intervals: a coarse timer would stretch the 8 s by its slack.
    testingTimer.setTimerType(Qt::PreciseTimer);
    fadeTimer.setTimerType(Qt::PreciseTimer);
    ui = std::make_unique<Ui::CompatWindowClass>();
    ui->setupUi(this);
    HVX::UseSharpFormImages(*ui);
    // Without a system frame, the form's own close and minimize buttons take over the window
    // controls.
    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);

    connect(ui->closeButton, &QPushButton::released, this, &CompatWindow::HandleCloseButton);
    connect(ui->minimizeButton, &QPushButton::released, this, &CompatWindow::HandleMinimizeButton);
    connect(ui->splashStartButton, &QPushButton::released, this, &CompatWindow::LoadTestingPage);
    connect(ui->titleBarGoBackButton, &QPushButton::released, this, &CompatWindow::LoadSplashPage);
    connect(ui->retryButton, &QPushButton::released, this, &CompatWindow::LoadSplashPage);
    connect(ui->saveResultButton, &QPushButton::released, this, &CompatWindow::SaveResults);
    connect(&testingTimer, &QTimer::timeout, this, &CompatWindow::HandleTestingScreenTimerTick);
    connect(&fadeTimer, &QTimer::timeout, this, &CompatWindow::HandleFadeTimerTick);
    connect(&infoTimer, &QTimer::timeout, this, &CompatWindow::HandleInfoTimerTick);
    connect(ui->orderVeskButton, &QPushButton::released, this, &CompatWindow::OrderVesk);
    connect(ui->orderVeskBelowSpecButton, &QPushButton::released, this, &CompatWindow::OrderVesk);
    connect(ui->orderPcButton, &QPushButton::released, this, &CompatWindow::OrderPc);
    connect(ui->networkErrorTryAgainButton, &QPushButton::released, this, &CompatWindow::LoadSplashPage);
    connect(ui->updateDownloadButton, &QPushButton::released, this, &CompatWindow::DownloadLatestVersion);

    ui->processorResult->SetTitle(tr("Processor"));
    ui->memoryResult->SetTitle(tr("Memory"));
    ui->graphicsCardResult->SetTitle(tr("Graphics Card"));
    ui->operatingSystemResult->SetTitle(tr("Operating System"));
    ui->usbResult->SetTitle(tr("USB"));

    ui->fadeOverlay->hide();
    ui->splashVersion->setText(tr("Version %1").arg(QLatin1String(HVX::ToolVersion)));
    versionChecker = std::make_unique<HVX::VersionChecker>();
    ui->splashSendMySystemCheckbox->setChecked(options.useTelemetry);
    ui->splashPrivacyPolicy->setText(
        tr("HalvexPrivacyPolicyLabel").arg(QLatin1String(HVX::Ui::Settings::PrivacyPolicyUrl)));
    const auto services = HVX::CurrentNetConfig();
    // A build without a telemetry service, or a machine whose policy forbids it, must not offer to send anything.
    if (!services->HasTelemetry() || !options.telemetryOffered) {
        // Unticking matters as well as hiding: the end of the animation reads this box, and a
        // ticked box with nothing sent leads to the network error page.
        ui->splashSendMySystemCheckbox->setChecked(false);
        ui->splashSendMySystemCheckbox->hide();
        ui->splashSendMySystemText->hide();
        ui->splashPrivacyPolicy->hide();
    }
    if (const std::string missing = services->UnconfiguredServices(); !missing.empty())
        hvxlog::LogDebug(g_windowChannel, "Services not configured in this build: ", missing);
    // The configure step refuses such a key; should one get through anyway, every
    // database but the compiled-in one is refused, and the log says why.
    if (services->databaseKey.Required() && !services->databaseKey.Usable())
        hvxlog::LogError(g_windowChannel, "The database key of this build is not an Ed25519 public key: "
                                          "downloaded and local databases will be refused");

    // The same three actions as for a mouse press in mousePressEvent; a change to one place
    // belongs in the other too.
    HVX::InstallKeyboardAccess(this, *ui,
                               {{ui->networkErrorContinue, [this] { LoadResultsPage(); }},
                                {ui->updateContinue, [this] { LoadResultsPage(); }},
                                {ui->infoScreenBack, [this] {
                                     infoTimer.stop();
                                     LoadSplashPage();
                                 }}});

    LoadSplashPage();
    if (options.autoStart)
        LoadTestingPage();
}

// Takes things down in order of dependence: first the threads that use this object, then the
// download, last the network library. Both joins are also needed because destroying a std::thread
// that is still joinable terminates the program.
CompatWindow::~CompatWindow()
{
    // The keyboard set-up's page handler reads the form, which goes before the widgets do.
    disconnect(ui->contentAreaStack, nullptr, this, nullptr);
    // Closing during testing waits for the run, so a requested JSON file is complete.
    if (workerThread && workerThread->joinable())
        workerThread->join();
    // This thread may start the download as its last step, so it is joined before the download is
    // stopped; otherwise a start could follow the stop.
    if (versionThread && versionThread->joinable())
        versionThread->join();
    // Has to come before the stop below, since it waits for a pending download to finish.
    KeepLateDownload();
    HVX::CompatibilityDownloader::Stop(0);
    // libcurl is cleaned up below: the download thread must have left it by then.
    HVX::CompatibilityDownloader::WaitForThreadExit(5000);
    report.reset();
    HVX::CleanupNetworkLibrary();
}

// Runs on versionThread, so it touches no widget. The download starts only after the check has
// returned, and since LoadSplashPage skips this thread under noUpdateCheck, that option leaves out
// this download as well.
void CompatWindow::VersionBody(CompatWindow* window)
{
    window->versionChecker->CheckVersion(static_cast<int32_t>(window->options.tcid));
    // A machine-wide database file replaces the download.
    if (window->options.mockFile.isEmpty() && window->options.databaseFile.isEmpty())
        HVX::CompatibilityDownloader::Start(&HVX::InstallTrustedCertificates);
}

// Runs on workerThread. The settings are filled from the options, which do not change during the
// run, and the checkbox state arrives as an argument because widgets may be used only on the GUI
// thread.
void CompatWindow::WorkerBody(CompatWindow* window, bool telemetryAllowed)
{
    BackgroundRunSettings settings;
    settings.logDirectory = CurrentLogDirectory();
    settings.stateFolder = HVX::Deploy::AccountStateFolder();
    settings.mockFile = window->options.mockFile;
    settings.noUpdateCheck = window->options.noUpdateCheck;
    settings.jsonOut = window->options.jsonOut;
    settings.reportDir = window->options.reportDir;
    settings.policyDatabase = window->options.databaseFile;
    settings.keepLateDownload = window->options.autoStart;
    // Both the user's tick and the policy must allow it; either one alone can turn telemetry off.
    settings.telemetryAllowed = telemetryAllowed && window->options.telemetryOffered;
    const auto services = HVX::CurrentNetConfig();
    settings.downloadService = services->HasDownload();
    settings.telemetryService = services->HasTelemetry();
    settings.databaseKey = services->databaseKey;
    BackgroundRunResult result = RunBackgroundTest(settings);
    // Written without a lock: the GUI thread uses these results only once it has joined this
    // thread.
    window->report = std::move(result.report);
    window->remediation = result.remediation;
    window->telemetrySent = result.telemetrySent;
    window->downloadPending = result.downloadPending;
}

// The worker writes downloadPending, so it is joined before the flag is read. Clearing the flag
// before the wait makes a second call, such as the destructor's, return at once. The free function
// needs its leading :: because this member hides its name.
void CompatWindow::KeepLateDownload()
{
    if (workerThread && workerThread->joinable())
        workerThread->join();
    if (!downloadPending)
        return;
    downloadPending = false;
    BackgroundRunSettings settings;
    settings.logDirectory = CurrentLogDirectory();
    settings.stateFolder = HVX::Deploy::AccountStateFolder();
    settings.databaseKey = HVX::CurrentNetConfig()->databaseKey;
    // Long enough for a slow link to finish a database of a few hundred KB.
    constexpr std::int64_t kLateDownloadWaitMs = 30000;
    ::KeepLateDownload(settings, kLateDownloadWaitMs);
}

void CompatWindow::DownloadLatestVersion()
{
    HVX::Ui::OpenUpdateLink(versionChecker->GetDownloadUrl());
}

void CompatWindow::HandleCloseButton()
{
    close();
}

void CompatWindow::HandleMinimizeButton()
{
    showMinimized();
}

// Draws one animation frame from the elapsed time and, at the end, waits for both threads and
// picks the next page. The joins block the GUI thread if the work outlasts the animation.
void CompatWindow::HandleTestingScreenTimerTick()
{
    // Adds the nominal interval, not measured time: with a 20 ms interval, 50 ticks count as 1000
    // ms even if they came late. A busy machine therefore slows the animation instead of making it
    // jump.
    testingElapsedMs += testingTimer.interval();

    // The position is the statusIndex: 0 shows the update text, 5 the USB text. Texts and indices
    // must be changed together.
    const QString statusTexts[kTestingStatusCount] = {
        tr("Checking For Updates..."),   tr("Checking Memory..."),           tr("Checking Processor..."),
        tr("Checking Graphics Card..."), tr("Checking Operating System..."), tr("Checking USB Ports..."),
    };
    const TestingFrame frame = ComputeTestingFrame(testingElapsedMs);
    // A negative index means no new status: the label keeps its text and nothing is announced.
    if (frame.statusIndex >= 0) {
        ui->testingStatus->setText(statusTexts[frame.statusIndex]);
        HVX::AnnounceTestingStatus(*ui, statusTexts[frame.statusIndex]);
    }

    // Only red, green and blue are taken from the palette; the alpha comes from the fade position.
    const QColor colour = ui->testingStatus->palette().color(QPalette::Current, QPalette::Text);
    // Most ticks keep the same sheet; re-polishing for nothing costs a frame on a busy machine.
    const QString statusSheet = RgbaStyleSheet(QStringLiteral("#testingStatus"), QStringLiteral("color"), colour,
                                               FadeAlpha(FadeCurve(frame.fadePosition)));
    if (ui->testingStatus->styleSheet() != statusSheet)
        ui->testingStatus->setStyleSheet(statusSheet);

    // Truncating integer arithmetic: the bar reaches its maximum only once the run's time is
    // fully up, never a tick early; a value past the maximum is ignored by the bar.
    ui->testingProgress->setValue(ui->testingProgress->maximum() * testingElapsedMs / kTestingDurationMs);
    update();

    if (testingElapsedMs < kTestingEndMs)
        return;
    // Stopped before the joins, so no further tick can choose a page a second time.
    testingTimer.stop();
    if (workerThread && workerThread->joinable())
        workerThread->join();
    // With noUpdateCheck no version thread was ever started. Otherwise the join makes the outcome
    // of the check final before it is read below.
    if (!options.noUpdateCheck && versionThread && versionThread->joinable())
        versionThread->join();

    const bool checkDone = versionChecker->IsCheckDone();
    // A build without a version service never checks, as if --noupdatecheck were given for it.
    const bool checkSkipped = options.noUpdateCheck || !HVX::CurrentNetConfig()->HasVersionCheck();
    // The forcing options win over the real outcome, then comes an available update. Results need
    // the check done or skipped and, if the box is ticked, telemetry sent: check done, no update,
    // box ticked and telemetrySent false gives the network error page, unless ignoreNetError is
    // set.
    if (options.forceUpdatePage)
        LoadUpdatePage();
    else if (options.forceNetError)
        LoadNetworkErrorPage();
    else if (checkDone && versionChecker->IsUpdateAvailable())
        LoadUpdatePage();
    else if ((checkDone || checkSkipped) && (!ui->splashSendMySystemCheckbox->isChecked() || telemetrySent))
        LoadResultsPage();
    else if (options.ignoreNetError)
        LoadResultsPage();
    else
        LoadNetworkErrorPage();
}

// Recolours the overlay above the page stack on each tick and swaps the page beneath it halfway
// through. FadeToPage sets the target and the starting state.
void CompatWindow::HandleFadeTimerTick()
{
    fadeElapsedMs += fadeTimer.interval();
    const float t = static_cast<float>(fadeElapsedMs) / static_cast<float>(kFadeDurationMs);
    const QColor colour = ui->contentAreaStack->palette().color(QPalette::Current, QPalette::Window);
    const QString overlaySheet = RgbaStyleSheet(QStringLiteral("#fadeOverlay"), QStringLiteral("background-color"),
                                                colour, FadeAlpha(1.0f - FadeCurve(t)));
    if (ui->fadeOverlay->styleSheet() != overlaySheet)
        ui->fadeOverlay->setStyleSheet(overlaySheet);
    // Compares with the target rather than testing for an exact midpoint, so the swap happens
    // once, and still happens if a single tick jumps from below half to the end.
    if (t >= 0.5f && ui->contentAreaStack->currentWidget() != fadeTarget)
        ui->contentAreaStack->setCurrentWidget(fadeTarget);
    if (t >= 1.0f) {
        fadeTimer.stop();
        // Taken off the top and hidden, so that the overlay no longer covers the new page.
        ui->fadeOverlay->lower();
        ui->fadeOverlay->hide();
    }
    update();
}

// Shows the seconds since the epoch as binary digits, lowest bit in the first label. Five seconds
// after it, n is 5, binary 101, so the first and third labels get logo.png and the others
// logo2.png. Bits beyond the number of labels are not shown.
void CompatWindow::HandleInfoTimerTick()
{
    qint64 n = QDateTime::fromSecsSinceEpoch(kInfoEpochSecs).secsTo(currentDateTime());
    const QPixmap one(QStringLiteral(":/CompatWindow/Resources/logo.png"));
    const QPixmap zero(QStringLiteral(":/CompatWindow/Resources/logo2.png"));
    // The mask stays that of the 1x image: a widget mask is in logical pixels.
    const QPixmap sharpOne = HVX::SharpPixmap(QStringLiteral(":/CompatWindow/Resources/logo.png"), ui->infoScreen);
    const QPixmap sharpZero = HVX::SharpPixmap(QStringLiteral(":/CompatWindow/Resources/logo2.png"), ui->infoScreen);
    for (QLabel* label : infoBitLabels) {
        // Compared with 0, not 1, because the remainder of a negative odd number is -1 in C++; a
        // clock set before the epoch thus shows the digits of the absolute value.
        const bool bit = n % 2 != 0;
        const QPixmap& image = bit ? one : zero;
        label->setPixmap(bit ? sharpOne : sharpZero);
        label->setMask(image.mask());
        n /= 2;
    }
}

// Switches without a fade and begins a new version check on each visit, so returning here from the
// network error page also repeats the check.
void CompatWindow::LoadSplashPage()
{
    ui->contentAreaStack->setCurrentWidget(ui->splashScreen);
    ui->titleBarStack->setCurrentWidget(ui->titleBarEmptyPage);
    if (options.noUpdateCheck)
        return;
    // Blocks when an earlier check is still running; the new check must not overlap it.
    if (versionThread && versionThread->joinable())
        versionThread->join();
    // The old thread must have been joined by now: assigning over a joinable std::thread
    // terminates the program.
    versionThread = std::make_unique<std::thread>(&CompatWindow::VersionBody, this);
}

// Clears the previous run's results and starts the animation and the worker together. The timer
// cannot tick before this method has returned to the event loop, so the first tick finds the
// worker already started.
void CompatWindow::LoadTestingPage()
{
    telemetrySent = false;
    testingElapsedMs = 0;
    testingTimer.setInterval(kAnimationTickMs);
    testingTimer.setSingleShot(false);
    testingTimer.start();
    // One step per pixel of width, so the bar moves as smoothly as the screen allows.
    ui->testingProgress->setMaximum(ui->testingProgress->width());
    ui->testingProgress->setValue(0);
    report.reset();
    remediation = {};
    // A testing page is only entered after the previous one joined its worker.
    if (workerThread && workerThread->joinable())
        workerThread->join();
    workerThread =
        std::make_unique<std::thread>(&CompatWindow::WorkerBody, this, ui->splashSendMySystemCheckbox->isChecked());
    ui->contentAreaStack->setCurrentWidget(ui->testingScreen);
}

// Fills the boxes from the report, orders them and fades the page in. Without a report the boxes
// keep their contents and the page is still shown. With exitWhenDone the window closes at once,
// without waiting for the fade.
void CompatWindow::LoadResultsPage()
{
    if (report) {
        const ResultsPageContent page = ResultsPresentation::Compute(*report, remediation);
        // The pointers refer into the local `page`, so the table must not outlive this block.
        const std::pair<ResultBox*, const ResultsPageContent::Row*> rows[] = {
            {ui->processorResult, &page.processor},
            {ui->memoryResult, &page.memory},
            {ui->graphicsCardResult, &page.graphicsCard},
            {ui->operatingSystemResult, &page.operatingSystem},
            {ui->usbResult, &page.usb},
        };
        for (const auto& row : rows)
            row.first->SetResult(row.second->result);
        // GenerateResultsHtml reads this choice back to decide whether the saved page offers the
        // PC order.
        ui->callToActionStack->setCurrentWidget(page.belowSpecification ? ui->ctaOrderVeskAndPcPage
                                                                        : ui->ctaOrderVeskPage);
        if (page.hasOverall) {
            ui->resultsStatusSummary->setText(page.summary);
            ui->resultsDescription->setText(page.description);
            ui->resultsStatusIcon->setPixmap(HVX::SharpPixmap(page.iconPath, ui->resultsStatusIcon));
        }
        for (const auto& row : rows) {
            if (!row.second->detailText.isEmpty())
                row.first->SetDetailText(row.second->detailText);
            // Set even when empty, unlike the detail text above, so that a remedy from an earlier
            // run does not remain.
            row.first->SetRemediationText(row.second->remediationText);
        }
    }
    SortCompatResults();
    FadeToPage(ui->resultsScreen);
    if (options.exitWhenDone)
        HandleCloseButton();
}

void CompatWindow::LoadNetworkErrorPage()
{
    FadeToPage(ui->networkErrorScreen);
}

void CompatWindow::LoadUpdatePage()
{
    FadeToPage(ui->updateScreen);
}

// Creates the labels on the first visit only and reuses them afterwards; the info screen, as their
// parent, owns them.
void CompatWindow::LoadInfoPage()
{
    infoTimer.setInterval(kInfoTimerIntervalMs);
    infoTimer.setSingleShot(false);
    infoTimer.start();
    ui->contentAreaStack->setCurrentWidget(ui->infoScreen);
    if (infoBitLabels.isEmpty()) {
        // Rows outside, columns inside: four rows of eight give 32 labels, and bit 8 starts the
        // second row. Swapping the loops would change which label shows which bit.
        for (int y : {4, 50, 96, 142}) {
            for (int x : {7, 71, 135, 199, 263, 327, 391, 455}) {
                auto* label = new QLabel(ui->infoScreen);
                label->setGeometry(x, y, 50, 32);
                // Needed because a child added to a widget that is already visible stays hidden
                // until shown.
                label->show();
                infoBitLabels.append(label);
            }
        }
    }
    // Fills the labels now rather than after the first timer interval.
    HandleInfoTimerTick();
}

// Reorders the boxes by LessThan while everything else in the layout stays where it is. Does
// nothing if the content has no vertical box layout.
void CompatWindow::SortCompatResults()
{
    QWidget* content = ui->resultsScrollArea;
    auto* layout = qobject_cast<QVBoxLayout*>(content->layout());
    if (!layout)
        return;
    QList<ResultBox*> rows = content->findChildren<ResultBox*>();
    std::vector<int> indices;
    for (ResultBox* row : rows) {
        const int index = layout->indexOf(row);
        if (index < 0)
            continue;
        // Recorded before any box is removed, since each removal shifts the items behind it.
        indices.push_back(index);
    }
    // Drops the boxes skipped above, so that rows and indices have the same length for the
    // insertion loop.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [layout](ResultBox* r) { return layout->indexOf(r) < 0; }),
               rows.end());
    for (ResultBox* row : rows)
        layout->removeWidget(row);
    // Insertion relies on ascending slots. With boxes at 0, 2 and 4, two separators remain after
    // removal; inserting at 0, then 2, then 4 puts a box before, between and after them again.
    std::sort(indices.begin(), indices.end());
    std::sort(rows.begin(), rows.end(), [](const ResultBox* a, const ResultBox* b) { return a->LessThan(*b); });
    // Back into the slots they came from: separators and spacers keep their places.
    for (int i = 0; i < rows.size(); ++i)
        layout->insertWidget(indices[static_cast<size_t>(i)], rows[i], 0);
}

// Builds the saved page from what the widgets show now, plus the report as JSON. Without a report
// the JSON is empty.
QString CompatWindow::GenerateResultsHtml() const
{
    const QString page = LoadSavedResultsTemplate(options.language);
    std::string json;
    if (report)
        json = EscapeJsonForHtmlComment(HVX::Compat::WriteReportJson(*report, HVX::Compat::GetDeviceId()));
    const bool pcOffered = ui->callToActionStack->currentWidget() != ui->ctaOrderVeskPage;
    // The row's detail, then what it would take as a paragraph of its own.
    const auto detail = [](const ResultBox* row) {
        const QString remedy = row->GetRemediationText();
        return remedy.isEmpty() ? row->GetDetailText()
                                : row->GetDetailText() + QStringLiteral("<p class=\"remediation\">") +
                                      remedy.toHtmlEscaped() + QStringLiteral("</p>");
    };
    // The values carry no names, so their order has to match the template. The graphics card comes
    // before memory here, unlike on the results page.
    const QStringList values = {
        ui->resultsStatusSummary->text(),
        ui->resultsDescription->text(),
        QLatin1String(HVX::Ui::Settings::OrderVeskUrl),
        QLatin1String(HVX::Ui::Settings::OrderPcUrl),
        pcOffered ? QStringLiteral("inline-block") : QStringLiteral("none"),
        SavedResultSymbol(static_cast<int>(ui->processorResult->GetResult())),
        detail(ui->processorResult),
        SavedResultSymbol(static_cast<int>(ui->graphicsCardResult->GetResult())),
        detail(ui->graphicsCardResult),
        SavedResultSymbol(static_cast<int>(ui->memoryResult->GetResult())),
        detail(ui->memoryResult),
        SavedResultSymbol(static_cast<int>(ui->operatingSystemResult->GetResult())),
        detail(ui->operatingSystemResult),
        SavedResultSymbol(static_cast<int>(ui->usbResult->GetResult())),
        detail(ui->usbResult),
        QLatin1String(HVX::ToolVersion),
        QString::fromUtf8(json.data(), static_cast<int>(json.size())),
        QStringLiteral("inline-block"),
    };
    return FillPlaceholders(page, values);
}

// Runs a modal dialog that proposes a file name on the desktop; cancelling it writes nothing.
void CompatWindow::SaveResults()
{
    QFileDialog dialog(this, QString(), QString(), QString());
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    dialog.setNameFilter(tr("HTML (*.html *.htm)"));
    dialog.selectFile(QStringLiteral("HalvexCompatibilityResults.html"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    QFile file(path);
    // Truncate replaces an existing file's contents, and Text turns line ends into the platform's
    // own.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        file.write(GenerateResultsHtml().toUtf8());
        file.write("\n");
        file.flush();
        file.close();
    }
    // Gives the file system a moment before the file manager looks for the file.
    QThread::msleep(1000);
    ShowFileInFileManager(path);
}

void CompatWindow::OrderVesk()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(HVX::Ui::Settings::OrderVeskUrl)));
}

void CompatWindow::OrderPc()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(HVX::Ui::Settings::OrderPcUrl)));
}

// Only prepares the fade; HandleFadeTimerTick changes the page. A call during a running fade
// starts again from zero with the new target.
void CompatWindow::FadeToPage(QWidget* target)
{
    fadeElapsedMs = 0;
    fadeTarget = target;
    // Starts fully transparent, so raising the overlay does not blot out the old page before the
    // first tick.
    ui->fadeOverlay->setStyleSheet(QStringLiteral("#fadeOverlay { background-color: rgba(0, 0, 0, 0); }"));
    ui->fadeOverlay->raise();
    ui->fadeOverlay->show();
    fadeTimer.setInterval(kAnimationTickMs);
    fadeTimer.setSingleShot(false);
    fadeTimer.start();
}

// Serves the labels that act as buttons: a plain label does not accept a press, so it travels up
// to the window, and underMouse tells which one was hit.
void CompatWindow::mousePressEvent(QMouseEvent* /*event*/)
{
    if (ui->splashVersion->underMouse()) {
        // A press elsewhere sets the count back to 0, so two presses, one beside the label and one
        // more on it leave the count at 1.
        ++versionLabelPressCount;
        if (versionLabelPressCount >= 3)
            LoadInfoPage();
    } else {
        versionLabelPressCount = 0;
    }
    if (ui->infoScreenBack->underMouse()) {
        // Stops the half-second redraw, which would otherwise go on behind the splash page.
        infoTimer.stop();
        LoadSplashPage();
    }
    // Lets a press on the text toggle the box, as if it were the box's own label.
    if (ui->splashSendMySystemText->underMouse())
        ui->splashSendMySystemCheckbox->click();
    // The worker was joined before this page was chosen, so the results page can use its report.
    if (ui->networkErrorContinue->underMouse())
        LoadResultsPage();
    if (ui->updateContinue->underMouse())
        LoadResultsPage();
}
