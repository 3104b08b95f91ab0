// Entry of the GUI program: application identity, logging, command line,
// language, fonts and palette, then the main window and its event loop.

#include <QApplication>
#include <QCommandLineParser>
#include <QFontDatabase>
#include <QLocale>
#include <QPalette>
#include <QTranslator>
#include <memory>

#include "ToolVersion.h"
#include "app/CommandLineOptions.h"
#include "logging/FileOutputPlugin.h"
#include "logging/Logging.h"

int main(int argc, char* argv[]) {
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

  QFontDatabase::addApplicationFont(QStringLiteral(":/CompatWindow/Resources/HalvexSans-Rg.ttf"));
  QFontDatabase::addApplicationFont(QStringLiteral(":/CompatWindow/Resources/HalvexSans-Sm.ttf"));

  // Every rich-text link of the window is white.
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::All, QPalette::Link, Qt::white);
  palette.setColor(QPalette::All, QPalette::LinkVisited, Qt::white);
  QApplication::setPalette(palette);

  int result = 0;
  // ---- Main window: created and shown here once CompatWindow exists ----
  //   auto window = std::make_unique<CompatWindow>(options, nullptr);
  //   window->setWindowIcon(QIcon(QStringLiteral(":/CompatWindow/Resources/halvex.png")));
  //   window->show();
  //   result = app.exec();
  // Until then the run ends once the settings are made.
  (void)options;
  // ---- end of the window's spot ----

  hvxlog::OutputWorker::StopIfCreated();
  // window.reset() belongs here: after logging stopped, before the application goes.
  return result;
}
