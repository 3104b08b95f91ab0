#include "UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTranslator>

#include <cstdlib>
#include <memory>

void EnsureUiApplication()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = nullptr;
    if (app)
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(argc, argv);
    QFontDatabase::addApplicationFont(QStringLiteral(":/CompatWindow/Resources/HalvexSans-Rg.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/CompatWindow/Resources/HalvexSans-Sm.ttf"));
}

bool UseCatalogue(const QString& languageCode)
{
    EnsureUiApplication();
    static std::unique_ptr<QTranslator> translator;
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    translator.reset();
    if (languageCode.isEmpty())
        return true;
    translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/CompatWindow/rigscoutgui_") + languageCode + QStringLiteral(".qm")))
        return false;
    return QCoreApplication::installTranslator(translator.get());
}

QString SourceDir()
{
    const QByteArray dir = qgetenv("RIGSCOUT_SOURCE_DIR");
    return dir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(dir);
}

double ColourShare(const QImage& image, const QColor& colour, int tolerance)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    if (img.width() == 0 || img.height() == 0)
        return 0.0;
    int hits = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = QColor::fromRgba(img.pixel(x, y));
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance
                && std::abs(c.blue() - colour.blue()) <= tolerance)
                ++hits;
        }
    }
    return double(hits) / (img.width() * img.height());
}
