#pragma once

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

#include "reports/Remediation.h"
#include "ui/CommandLineOptions.h"

class QLabel;
class QMouseEvent;

namespace Ui {
class CompatWindowClass;
}
namespace HVX {
class VersionChecker;
namespace Compat {
struct CompatReport;
}
}  // namespace HVX

struct CompatWindowTestAccess;

// The program's only window and the conductor of a run: splash page, testing
// animation with the background run on a worker thread, then the update,
// network-error or results page.
class CompatWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit CompatWindow(const CommandLineOptions& options, QWidget* parent = nullptr);
    ~CompatWindow() override;

public slots:
    void DownloadLatestVersion();
    void HandleCloseButton();
    void HandleMinimizeButton();
    void HandleTestingScreenTimerTick();
    void HandleFadeTimerTick();
    void HandleInfoTimerTick();
    void LoadSplashPage();
    void LoadTestingPage();
    void LoadResultsPage();
    void LoadNetworkErrorPage();
    void LoadUpdatePage();
    void LoadInfoPage();
    void SortCompatResults();
    void SaveResults();
    void OrderVesk();
    void OrderPc();
    // After the window has closed: waits a while for a download the unattended run
    // left running and keeps it for the next run. Once; the destructor calls it too.
    void KeepLateDownload();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend struct CompatWindowTestAccess;

    void FadeToPage(QWidget* target);
    QString GenerateResultsHtml() const;
    static void VersionBody(CompatWindow* window);
    static void WorkerBody(CompatWindow* window, bool telemetryAllowed);

    std::unique_ptr<HVX::Compat::CompatReport> report;
    HVX::Reports::CategoryRemediations remediation;  // written with `report`
    bool telemetrySent = false;
    bool downloadPending = false;  // written by the worker, read once it is joined
    std::unique_ptr<std::thread> workerThread;
    std::unique_ptr<std::thread> versionThread;
    std::unique_ptr<HVX::VersionChecker> versionChecker;
    std::unique_ptr<Ui::CompatWindowClass> ui;
    QTimer infoTimer;
    QList<QLabel*> infoBitLabels;
    QTimer testingTimer;
    int testingElapsedMs = 0;
    QTimer fadeTimer;
    int fadeElapsedMs = 0;
    QWidget* fadeTarget = nullptr;
    CommandLineOptions options;
    // The information page's clock; tests pin it to a fixed instant.
    std::function<QDateTime()> currentDateTime = &QDateTime::currentDateTime;
};
