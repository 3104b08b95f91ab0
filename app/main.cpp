// Entry of the GUI program: application identity, logging, command line,
// language, fonts and palette, then the main window and its event loop.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "ToolVersion.h"
#include "app/CommandLineParser.h"
#include "logging/FileOutputPlugin.h"
#include "logging/Logging.h"
#include "ui/Appearance.h"
#include "ui/CompatWindow.h"
#include "ui/HighDpi.h"

int main(int argc, char* argv[]) {
  HVX::EnableHighDpiScaling();
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("RigscoutGui"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(HVX::ToolVersion));

  // The first Instance() builds and starts the worker; from here on lines also reach the log file.
  hvxlog::OutputWorker::Instance()->AddPlugin(std::make_shared<FileOutputPlugin>());

  QCommandLineParser parser;
  CommandLineOptions options = ParseCommandLine(parser, app);

  const QString code = ChooseLanguage(parser.isSet(QStringLiteral("language")),
                                      parser.value(QStringLiteral("language")), QLocale::system().name());
  QTranslator translator;
  options.language = LoadCatalogue(translator, code);
  app.installTranslator(&translator);

  HVX::InstallInterfaceAppearance();

  HVX::FitScreenToWindow();
  // The window goes after logging has stopped, as its destructor joins the run's threads.
  auto window = std::make_unique<CompatWindow>(options, nullptr);
  window->setWindowIcon(QIcon(QStringLiteral(":/CompatWindow/Resources/halvex.png")));
  window->show();
  const int result = app.exec();

  hvxlog::OutputWorker::StopIfCreated();
  window.reset();
  return result;
}
