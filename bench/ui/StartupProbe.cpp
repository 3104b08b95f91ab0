// Start-up probe: the entry point's steps up to the first painted splash page,
// then an immediate exit, so the process's wall time (hyperfine) is the time
// from process start to the splash page on screen.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "ToolVersion.h"
#include "app/CommandLineParser.h"
#include "logging/FileOutputPlugin.h"
#include "logging/Logging.h"
#include "ui/Appearance.h"
#include "ui/CompatWindow.h"

namespace {
// Ends the process once the splash page has been painted.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      // After the paint event has been delivered and flushed to the backing store.
      QMetaObject::invokeMethod(
          this, [] { _exit(0); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }
};
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("RigscoutGui"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(HVX::ToolVersion));
  hvxlog::OutputWorker::Instance()->AddPlugin(std::make_shared<FileOutputPlugin>());
  QCommandLineParser parser;
  CommandLineOptions options = ParseCommandLine(parser, app);
  QTranslator translator;
  options.language = LoadCatalogue(translator, ChooseLanguage(parser.isSet(QStringLiteral("language")),
                                                              parser.value(QStringLiteral("language")),
                                                              QLocale::system().name()));
  app.installTranslator(&translator);
  HVX::InstallInterfaceAppearance();

  auto window = std::make_unique<CompatWindow>(options, nullptr);
  FirstPaint probe;
  window->findChild<QWidget*>(QStringLiteral("splashScreen"))->installEventFilter(&probe);
  window->setWindowIcon(QIcon(QStringLiteral(":/CompatWindow/Resources/halvex.png")));
  window->show();
  return app.exec();
}
