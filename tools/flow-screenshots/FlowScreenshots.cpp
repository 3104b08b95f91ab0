// Screenshots of the real window going through a run: splash, testing, the
// results of a passing and of a failing sample machine, the network-error and
// update pages, and the saved results page (written here, rendered by the
// script with Chromium). Timers are ticked by hand, so a run takes no time.
//
//   rigscout_flow_screenshots <output directory> <examples directory>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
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
        const bool ok = w.grab().save(path);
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
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output directory> <examples directory>\n", argv[0]);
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

    Flow flow{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])};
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
    {
        auto w = flow.Window(QStringLiteral("old-machine.json"));
        Flow::Run(*w);
        // The worst row first, opened to show its detail text.
        if (auto* row = w->findChild<ResultBox*>(QStringLiteral("memoryResult")))
            row->ToggleExpand();
        ok &= flow.Save(*w, "flow-4-results-fail.png");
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
    hvxlog::OutputWorker::StopIfCreated();
    return ok ? 0 : 1;
}

#include "FlowScreenshots.moc"
