// Screenshots of the real window going through a run: splash, testing, the
// results of a passing, a failing and a just-sufficient sample machine, the
// network-error, update and information pages, and the saved results page (written
// here, rendered by the script with Chromium). Timers are ticked by hand, so a run
// takes no time.
//
//   rigscout_flow_screenshots [--screen] [--no-saved-page] <output directory> <examples directory>
//
// --screen takes each picture from the screen, as the platform shows the window,
// instead of letting the window draw itself into an image. --no-saved-page leaves the
// saved page out: where the save dialog is the system's own (Windows), nothing here
// can answer it.

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QFileDialog>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

#include "app/GuiStartup.h"
#include "logging/Logging.h"
#include "ui/CompatWindow.h"
#include "ui/ResultBox.h"

namespace {

// Keeps the saved page's "show in file manager" step away from the desktop.
class Swallow : public QObject {
    Q_OBJECT
public slots:
    void Open(const QUrl&) {}
};

struct Flow {
    QString outDir;
    QString examples;
    bool fromScreen = false;

    std::unique_ptr<CompatWindow> Window(const QString& mock, bool forceNetError = false, bool forceUpdate = false)
    {
        CommandLineOptions options;
        options.mockFile = examples + QLatin1Char('/') + mock;
        options.noUpdateCheck = true;
        options.forceNetError = forceNetError;
        options.forceUpdatePage = forceUpdate;
        options.language = QStringLiteral("en");
        auto window = HVX::Startup::MakeWindow(options);
        window->resize(514, 770);
        window->show();
        return window;
    }

    static void TickTesting(CompatWindow& w, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            w.HandleTestingScreenTimerTick();
    }
    static void FinishFade(CompatWindow& w)
    {
        for (int i = 0; i < 125; ++i)
            w.HandleFadeTimerTick();
    }
    // The whole run: 1001 testing ticks, then the fade to the chosen page.
    static void Run(CompatWindow& w)
    {
        w.LoadTestingPage();
        TickTesting(w, 1001);
        FinishFade(w);
    }

    bool Save(CompatWindow& w, const char* name)
    {
        QApplication::processEvents();
        const QString path = outDir + QLatin1Char('/') + QLatin1String(name);
        QPixmap picture;
        if (fromScreen) {
            w.raise();
            w.activateWindow();
            // The platform draws asynchronously: let it catch up before reading the screen.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 500)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            picture = w.screen()->grabWindow(w.winId());
        } else {
            picture = w.grab();
        }
        const bool ok = picture.save(path);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
        return ok;
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    // The program's start-up; QT_SCALE_FACTOR=2 then gives the pictures at 2x.
    HVX::Startup::BeforeApplication();
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    const bool fromScreen = args.removeAll(QStringLiteral("--screen")) > 0;
    const bool savedPage = args.removeAll(QStringLiteral("--no-saved-page")) == 0;
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s [--screen] [--no-saved-page] <output directory> <examples directory>\n",
                     argv[0]);
        return 64;
    }
    HVX::Startup::NameApplication();
    HVX::Startup::StartLogFile();
    QTranslator translator;
    HVX::Startup::InstallLanguage(translator, QStringLiteral("en"));
    HVX::Startup::PrepareInterface();
    Swallow swallow;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &swallow, "Open");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    Flow flow{args[1], args[2], fromScreen};
    QDir().mkpath(flow.outDir);
    bool ok = true;

    {
        auto w = flow.Window(QStringLiteral("recommended-desktop.json"));
        ok &= flow.Save(*w, "flow-1-splash.png");
        w->LoadTestingPage();
        Flow::TickTesting(*w, 350);  // 2.8 s: "Checking Processor...", fully visible
        ok &= flow.Save(*w, "flow-2-testing.png");
        Flow::TickTesting(*w, 651);
        Flow::FinishFade(*w);
        ok &= flow.Save(*w, "flow-3-results-pass.png");

        if (savedPage) {
            // The saved page of the passing machine, answered like a user would.
            const QString page = flow.outDir + QStringLiteral("/flow-saved-page.html");
            QTimer::singleShot(0, [page] {
                if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    dialog->selectFile(page);
                    QMetaObject::invokeMethod(dialog, "accept");
                }
            });
            w->SaveResults();
        }
    }
    {
        auto w = flow.Window(QStringLiteral("old-machine.json"));
        Flow::Run(*w);
        // The worst row first, opened to show its detail text.
        if (auto* row = w->findChild<ResultBox*>(QStringLiteral("memoryResult")))
            row->ToggleExpand();
        ok &= flow.Save(*w, "flow-4-results-fail.png");
    }
    {
        auto w = flow.Window(QStringLiteral("minimum-desktop.json"));
        Flow::Run(*w);
        ok &= flow.Save(*w, "flow-4-results-minimum.png");
    }
    {
        auto w = flow.Window(QStringLiteral("recommended-desktop.json"), true, false);
        Flow::Run(*w);
        ok &= flow.Save(*w, "flow-5-network-error.png");
    }
    {
        auto w = flow.Window(QStringLiteral("recommended-desktop.json"), false, true);
        Flow::Run(*w);
        ok &= flow.Save(*w, "flow-6-update.png");
    }
    {
        // The hidden page a support person opens with three presses on the version.
        auto w = flow.Window(QStringLiteral("recommended-desktop.json"));
        w->LoadInfoPage();
        w->HandleInfoTimerTick();
        ok &= flow.Save(*w, "flow-8-info.png");
    }
    hvxlog::OutputWorker::StopIfCreated();
    return ok ? 0 : 1;
}

#include "FlowScreenshots.moc"
