/*
 * Keeps one QApplication and at most one held translator for the whole test program. The language
 * functions first make sure the application exists, then take out the previous catalogue before a
 * new one goes in. The other helpers give paths and measure colours in an image.
 */
#include "tests/support/UiTestSupport.h"

#include <QApplication>
#include <QTranslator>

#include <cstdlib>
#include <memory>

#include "app/GuiStartup.h"
#include "tests/support/SourceTree.h"

namespace {

// One translator for the program, whichever call installed it last.
std::unique_ptr<QTranslator>& Translator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void RemoveCatalogue()
{
    // Leaves the holder empty, so a caller has to put a new QTranslator in before dereferencing
    // it.
    if (Translator())
        QCoreApplication::removeTranslator(Translator().get());
    Translator().reset();
}

}  // namespace

qreal EnsureUiApplication()
{
    // QApplication refers to argc and argv for as long as it lives, so they must be static.
    static int argc = 1;
    static char name[] = "rigscout_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = nullptr;
    static qreal scale = 1.0;
    if (app)
        return scale;
#ifndef Q_OS_WIN
    // Windows' Qt has no offscreen platform, and Wine hands no QT_ variable on to a
    // Windows program: there the tests show real windows on the virtual display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    HVX::Startup::BeforeApplication();
    // Qt picks its platform plugin in this constructor, so QT_QPA_PLATFORM must be set by now.
    app = new QApplication(argc, argv);
    HVX::Startup::NameApplication();
    scale = HVX::Startup::PrepareInterface();
    return scale;
}

void EnsureApplication(const QString& languageCode)
{
    EnsureUiApplication();
    RemoveCatalogue();
    Translator() = std::make_unique<QTranslator>();
    HVX::Startup::InstallLanguage(*Translator(), languageCode);
}

bool UseCatalogue(const QString& languageCode)
{
    EnsureUiApplication();
    RemoveCatalogue();
    if (languageCode.isEmpty())
        return true;
    Translator() = std::make_unique<QTranslator>();
    // After a failed load the translator stays in the holder uninstalled; the next RemoveCatalogue
    // copes, as removing an unknown translator only returns false.
    if (!Translator()->load(QStringLiteral(":/CompatWindow/rigscoutgui_") + languageCode + QStringLiteral(".qm")))
        return false;
    return QCoreApplication::installTranslator(Translator().get());
}

QString SourceDir()
{
    return QString::fromLocal8Bit(HVX::Testing::SourceDir().c_str());
}

QString ExampleMachine(const QString& fileName)
{
    return SourceDir() + QStringLiteral("/examples/") + fileName;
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
            // Inclusive per channel, alpha ignored: with tolerance 40, a red of 100 matches 60 to
            // 140.
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++hits;
        }
    }
    return double(hits) / (img.width() * img.height());
}
