#pragma once

#include "ui/CompatWindow.h"

#include "machine/CompatReport.h"

#include <QLabel>
#include <QList>
#include <QObject>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

#include <memory>

// Reaches the window's members that the tests must observe or pin; the tests
// address widgets by object name like a user's eye would.
struct CompatWindowTestAccess {
    static const HVX::Compat::CompatReport* Report(const CompatWindow& w) { return w.report.get(); }
    static void SetReport(CompatWindow& w, const HVX::Compat::CompatReport& r)
    {
        w.report = std::make_unique<HVX::Compat::CompatReport>(r);
    }
    static void SetRemediation(CompatWindow& w, const HVX::Reports::CategoryRemediations& classes)
    {
        w.remediation = classes;
    }
    static bool TelemetrySent(const CompatWindow& w) { return w.telemetrySent; }
    static int TestingElapsedMs(const CompatWindow& w) { return w.testingElapsedMs; }
    static int FadeElapsedMs(const CompatWindow& w) { return w.fadeElapsedMs; }
    static QTimer& TestingTimer(CompatWindow& w) { return w.testingTimer; }
    static QTimer& FadeTimer(CompatWindow& w) { return w.fadeTimer; }
    static QTimer& InfoTimer(CompatWindow& w) { return w.infoTimer; }
    static const QList<QLabel*>& InfoBitLabels(const CompatWindow& w) { return w.infoBitLabels; }
    static void PinClock(CompatWindow& w, const QDateTime& now)
    {
        w.currentDateTime = [now] { return now; };
    }
    static QString GenerateResultsHtml(const CompatWindow& w) { return w.GenerateResultsHtml(); }
    static bool HasWorker(const CompatWindow& w) { return w.workerThread && w.workerThread->joinable(); }
};

template <typename T>
T* Widget(const CompatWindow& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}

// Name of the page the content stack shows.
QString CurrentPage(const CompatWindow& window);

// Ticks the testing timer by hand until the animation has ended (1001 ticks),
// which joins the threads and starts the next page's fade.
void FinishTesting(CompatWindow& window);
// Ticks the testing timer by hand up to the given elapsed time.
void TickTestingTo(CompatWindow& window, int elapsedMs);
// Ticks the fade to its end (125 ticks).
void FinishFade(CompatWindow& window);

// Writes a sample mock machine that passes every category into dir and returns its path.
QString WritePassingMockMachine(const QString& dir);
// A window without version check, in English, shown on its splash page (the test
// fails if it is never exposed); it judges `mockFile` when one is given.
std::unique_ptr<CompatWindow> ShowOfflineWindow(const QString& mockFile = QString());
// Installs the log file output with its directory in a private temporary
// folder, as the entry point does, and returns that folder.
QString InstallLogOutputInTempDir();

// Takes the place of the browser and the file manager: register it with
// QDesktopServices::setUrlHandler(scheme, &catcher, "Open").
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

// Log lines written since construction; the log file output must be installed.
class LogTail {
public:
    LogTail();
    QString Text() const;

private:
    QString path_;
    int start_;
};
