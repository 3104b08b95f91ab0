/*
 * Gives the interface tests one QApplication per process, swaps its translation on every call, and
 * builds paths below the source tree.
 */
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTranslator>

#include <cstdlib>

void EnsureApplication(const QString& languageCode) {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // static.
  static int argc = 1;
  static char name[] = "uiflow_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = nullptr;
  static QTranslator* translator = nullptr;
  if (!app) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RigscoutGui"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/CompatWindow/Resources/HalvexSans-Rg.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/CompatWindow/Resources/HalvexSans-Sm.ttf"));
  }
  // The previous catalogue goes first, so a test that asks for another language never sees texts
  // from two.
  if (translator) {
    QApplication::removeTranslator(translator);
    delete translator;
  }
  translator = new QTranslator;
  translator->load(QStringLiteral(":/CompatWindow/rigscoutgui_") + languageCode + QStringLiteral(".qm"));
  QApplication::installTranslator(translator);
}

QString SourceDir() {
  const QByteArray dir = qgetenv("RIGSCOUT_SOURCE_DIR");
  // Unset and empty are treated alike.
  return dir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(dir);
}

QString ExampleMachine(const QString& fileName) { return SourceDir() + QStringLiteral("/examples/") + fileName; }
