/*
 * Starts the GUI program as a chain of small steps that can also be called one by one. RunGui
 * holds the order: scaling is set before the QApplication exists, the name and the log file come
 * before parsing, the machine policy is laid over the parsed options, and language and appearance
 * are settled before the window is built from the final record. On the way out, logging stops
 * before the window is destroyed.
 */
#include "app/GuiStartup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include "ToolVersion.h"
#include "app/CommandLineParser.h"
#include "deploy/Policy.h"
#include "logging/FileOutputPlugin.h"
#include "logging/Logging.h"
#include "ui/Appearance.h"
#include "ui/CompatWindow.h"
#include "ui/HighDpi.h"

namespace HVX::Startup {

void BeforeApplication()
{
    HVX::EnableHighDpiScaling();
}

void NameApplication()
{
    // Both setters are static and must run before parsing, since --version prints these values and
    // ends the process there.
    QCoreApplication::setApplicationName(QStringLiteral("RigscoutGui"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(HVX::ToolVersion));
}

void StartLogFile()
{
    // The first Instance() builds and starts the worker.
    hvxlog::OutputWorker::Instance()->AddPlugin(std::make_shared<FileOutputPlugin>());
}

QString InstallLanguage(QTranslator& translator, const QString& code)
{
    const QString used = LoadCatalogue(translator, code);
    // Qt keeps the pointer and not a copy, so the translator stays the caller's to keep alive.
    QCoreApplication::installTranslator(&translator);
    return used;
}

qreal PrepareInterface()
{
    HVX::InstallInterfaceAppearance();
    return HVX::FitScreenToWindow();
}

void ApplyMachinePolicy(CommandLineOptions& options, const HVX::Deploy::Policy& policy)
{
    static const hvxlog::Channel channel("Policy");
    // Problems are logged before the Empty() test, so a policy that yielded nothing but problems
    // still shows up in the log.
    for (const std::string& problem : policy.Problems)
        hvxlog::LogWarning(channel, "Policy ", policy.Source, ": ", problem);
    if (policy.Empty())
        return;
    hvxlog::LogInfo(channel, "Machine-wide policy from ", policy.Source);
    if (policy.ReportDir) {
        const QString dir = QString::fromStdString(*policy.ReportDir);
        // Logged just when the command line named a different folder; an equal or absent one loses
        // nothing.
        if (!options.reportDir.isEmpty() && options.reportDir != dir)
            hvxlog::LogInfo(channel, "Policy ReportDir \"", *policy.ReportDir, "\" is used in place of --reportdir \"",
                            options.reportDir.toStdString(), "\"");
        options.reportDir = dir;
    }
    if (policy.UpdateCheck) {
        if (!*policy.UpdateCheck && !options.noUpdateCheck)
            hvxlog::LogInfo(channel, "Policy UpdateCheck 0: no update check");
        // The sense flips: UpdateCheck 1 clears noUpdateCheck even if --noupdatecheck was given.
        options.noUpdateCheck = !*policy.UpdateCheck;
    }
    if (policy.Telemetry) {
        hvxlog::LogInfo(channel, "Policy Telemetry ", *policy.Telemetry ? 1 : 0);
        // 1 sets where the check box starts; the user may still clear it.
        options.useTelemetry = *policy.Telemetry;
        // Telemetry 0 clears both fields, whatever --usetelemetry said.
        options.telemetryOffered = *policy.Telemetry;
    }
    if (policy.DatabaseFile) {
        hvxlog::LogInfo(channel, "Policy DatabaseFile \"", *policy.DatabaseFile, "\" in place of the download");
        options.databaseFile = QString::fromStdString(*policy.DatabaseFile);
    }
}

std::unique_ptr<CompatWindow> MakeWindow(const CommandLineOptions& options)
{
    auto window = std::make_unique<CompatWindow>(options, nullptr);
    window->setWindowIcon(QIcon(QStringLiteral(":/CompatWindow/Resources/halvex.png")));
    return window;
}

int RunGui(int argc, char* argv[], const std::function<void(CompatWindow&)>& beforeShow)
{
    BeforeApplication();
    QApplication app(argc, argv);
    NameApplication();
    StartLogFile();

    // Kept in this scope because the language option is read from it again below.
    QCommandLineParser parser;
    CommandLineOptions options = ParseCommandLine(parser, app);
    ApplyMachinePolicy(options, HVX::Deploy::ReadMachinePolicy(RIGSCOUT_POLICY_FILE));
    // Declared before the window, so it is destroyed after it.
    QTranslator translator;
    options.language =
        InstallLanguage(translator, ChooseLanguage(parser.isSet(QStringLiteral("language")),
                                                   parser.value(QStringLiteral("language")), QLocale::system().name()));
    PrepareInterface();

    auto window = MakeWindow(options);
    if (beforeShow)
        beforeShow(*window);
    window->show();
    const int result = app.exec();
    // An unattended run may have closed before its download landed; keeping it
    // is logged, so it comes before logging stops.
    window->KeepLateDownload();

    // The window goes after logging has stopped, as its destructor joins the run's threads.
    hvxlog::OutputWorker::StopIfCreated();
    window.reset();
    return result;
}

}  // namespace HVX::Startup
