/*
 * Drives a CompatWindow through its timed screens without waiting, by stopping its timers and
 * calling the tick handlers directly. Further helpers write a mock machine, show a window that
 * judges it, and read back what was logged. The log helpers share the one output worker:
 * InstallLogOutputInTempDir has to run before a LogTail is made, since LogTail asks the installed
 * plugin for the file's path.
 */
#include "tests/support/WindowTestSupport.h"

#include "app/GuiStartup.h"
#include "logging/FileOutputPlugin.h"
#include "logging/Logging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

QString CurrentPage(const CompatWindow& window)
{
    auto* stack = Widget<QStackedWidget>(window, "contentAreaStack");
    // Without a stack or a current page the name is empty, so a comparison in a test fails instead
    // of crashing.
    return stack && stack->currentWidget() ? stack->currentWidget()->objectName() : QString();
}

void TickTestingTo(CompatWindow& window, int elapsedMs)
{
    // Stopped first, so that a later run of the event loop adds no ticks to those made by hand.
    CompatWindowTestAccess::TestingTimer(window).stop();
    // Ends on the first tick at or past the target; a window already there gets no tick.
    while (CompatWindowTestAccess::TestingElapsedMs(window) < elapsedMs)
        window.HandleTestingScreenTimerTick();
}

void FinishTesting(CompatWindow& window)
{
    CompatWindowTestAccess::TestingTimer(window).stop();
    // The tick count bounds the loop even if the elapsed time stops growing.
    for (int i = 0; i < 1001 && CompatWindowTestAccess::TestingElapsedMs(window) < 8001; ++i)
        window.HandleTestingScreenTimerTick();
}

void FinishFade(CompatWindow& window)
{
    CompatWindowTestAccess::FadeTimer(window).stop();
    for (int i = 0; i < 125; ++i)
        window.HandleFadeTimerTick();
}

QString WritePassingMockMachine(const QString& dir)
{
    const QString path = dir + QStringLiteral("/passing-machine.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(R"({
    "CpuList": [{"Name": "Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz", "Manufacturer": "GenuineIntel",
                 "Level": 6, "Model": 94, "Stepping": 3, "NumberOfCores": 4,
                 "NumberOfLogicalProcessors": 8, "MaxFrequencyMhz": 4001}],
    "VideoCardList": [{"Name": "NVIDIA GeForce GTX 1080", "DriverVersion": "23.21.13.8813",
                       "VendorId": 4318, "ProductId": 7040, "SubsysVendorId": 0, "VRamMb": 8192}],
    "RamMb": 16384,
    "Os": {"Name": "Windows 10 64-bit", "Is64bit": true, "IsServer": false, "IsVistaOrGreater": true,
           "Version": 8},
    "UsbControllerList": [{"Name": "Intel(R) USB 3.0 eXtensible Host Controller", "VendorId": 32902,
                           "ProductId": 41263, "UsbMajorVersion": 3, "ProgIf": 48,
                           "DriverProvider": "Microsoft", "DriverDescription": "USB xHCI Compliant Host Controller",
                           "DriverVersion": "10.0.14393.0"}]
})");
    return path;
}

std::unique_ptr<CompatWindow> ShowOfflineWindow(const QString& mockFile)
{
    CommandLineOptions options;
    options.mockFile = mockFile;
    options.noUpdateCheck = true;
    options.language = QStringLiteral("en");
    auto window = std::make_unique<CompatWindow>(options);
    window->show();
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

QString InstallLogOutputInTempDir()
{
    // Removed with everything in it when the test program ends.
    static QTemporaryDir dir;
    static bool installed = false;
    if (!installed) {
        installed = true;
        // Set before the log starts, so that its file lands in this folder.
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        HVX::Startup::StartLogFile();
    }
    return dir.path();
}

namespace {
QByteArray ReadLog(const QString& path)
{
    QFile file(path);
    // Read as text: on Windows the log's lines end in CRLF.
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
}

QString LogFilePath()
{
    auto plugin = hvxlog::OutputWorker::Instance()->FindPlugin("FileOutputPlugin");
    return QString::fromStdWString(static_cast<FileOutputPlugin*>(plugin.get())->GetLogFilePath());
}
}  // namespace

LogTail::LogTail() : path_(LogFilePath())
{
    // Lines still queued from before (the previous run's) must land before the tail starts,
    // or they would be read as this run's.
    hvxlog::OutputWorker::Instance()->Flush();
    // Counts bytes after CRLF has become LF. Text() reads the file the same way, so the offset
    // cuts at the same place; a file that cannot be opened gives 0.
    start_ = ReadLog(path_).size();
}

QString LogTail::Text() const
{
    // Lines still in the worker's queue are not in the file yet.
    hvxlog::OutputWorker::Instance()->Flush();
    return QString::fromUtf8(ReadLog(path_).mid(start_));
}
