#include "app/GuiStartup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include "ToolVersion.h"
#include "app/CommandLineParser.h"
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
    QCoreApplication::installTranslator(&translator);
    return used;
}

qreal PrepareInterface()
{
    HVX::InstallInterfaceAppearance();
    return HVX::FitScreenToWindow();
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

    QCommandLineParser parser;
    CommandLineOptions options = ParseCommandLine(parser, app);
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

    // The window goes after logging has stopped, as its destructor joins the run's threads.
    hvxlog::OutputWorker::StopIfCreated();
    window.reset();
    return result;
}

}  // namespace HVX::Startup
