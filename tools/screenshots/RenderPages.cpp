// Renders every page of the main window form at its real size (514 x 770) into PNG
// files, with representative texts from the catalogue of the chosen language, so the
// documentation shows the product as a user sees it. Runs on the offscreen platform.
//
//   rigscout_screenshots <output directory> <language code>...

#include <QApplication>
#include <QBitmap>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTranslator>

#include <cstdio>
#include <algorithm>

#include "ToolVersion.h"
#include "machine/CompatReport.h"
#include "ui/Appearance.h"
#include "ui/ResultBox.h"
#include "ui/UiBuildSettings.h"
#include "ui_CompatWindow.h"

namespace {

using HVX::Compat::CompatResult;

// Looks the key up when called, so a text is in the right language only if the translator was
// installed before. Without a match Qt returns the key itself, which then shows in the picture.
QString Tr(const char* key)
{
    return QCoreApplication::translate("CompatWindow", key);
}

// A form filled once with the current language. Nothing here translates it again, so each language
// needs its own instance, built after its translator is installed.
struct Window {
    QMainWindow window;
    Ui::CompatWindowClass ui;

    Window()
    {
        ui.setupUi(&window);
        window.setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
        // The 512 x 768 canvas sits inside a one-pixel frame of the window colour.
        window.setContentsMargins(1, 1, 1, 1);
        // The grab takes the window with its visible children, so the overlay must be hidden to
        // stay out of the pictures.
        ui.fadeOverlay->hide();
        ui.processorResult->SetTitle(Tr("Processor"));
        ui.memoryResult->SetTitle(Tr("Memory"));
        ui.graphicsCardResult->SetTitle(Tr("Graphics Card"));
        ui.operatingSystemResult->SetTitle(Tr("Operating System"));
        ui.usbResult->SetTitle(Tr("USB"));
        ui.splashVersion->setText(Tr("Version %1").arg(QString::fromLatin1(HVX::ToolVersion)));
        ui.splashPrivacyPolicy->setText(
            Tr("HalvexPrivacyPolicyLabel").arg(QString::fromLatin1(HVX::Ui::Settings::PrivacyPolicyUrl)));
    }

    // Brings one page to the front and grabs the whole window. A failed write is reported and
    // returned but stops nothing, so the remaining pages are still tried.
    bool Save(QWidget* page, const QString& path)
    {
        ui.contentAreaStack->setCurrentWidget(page);
        window.show();
        // Lets Qt handle the show and layout events still pending from new texts, moved rows or
        // the page change, so the grab sees the final geometry.
        QApplication::processEvents();
        const bool ok = window.grab().save(path);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
        return ok;
    }
};

// Moves a row to the given position of the results list (the window sorts them
// worst first; the screenshot shows that order).
void FillResults(Ui::CompatWindowClass& ui)
{
    const QString help = QStringLiteral("https://go.halvex.example/10001");
    ui.resultsStatusIcon->setPixmap(QPixmap(QStringLiteral(":/CompatWindow/Resources/result-pass-minspec-symbol.png")));
    ui.resultsStatusSummary->setText(Tr("Result Summary Pass Minspec"));
    ui.resultsDescription->setText(Tr("Result Description Pass Minspec"));
    ui.callToActionStack->setCurrentIndex(0);

    ui.processorResult->SetResult(CompatResult::PASS);
    ui.processorResult->SetDetailText(Tr("Processor Pass").arg(QStringLiteral("Intel Core i7-12700K")));
    ui.memoryResult->SetResult(CompatResult::PASS);
    ui.memoryResult->SetDetailText(Tr("RAM Pass").arg(16));
    ui.graphicsCardResult->SetResult(CompatResult::MINSPEC);
    ui.graphicsCardResult->SetDetailText(
        Tr("Video Card Pass Minspec").arg(QStringLiteral("NVIDIA GeForce GTX 1060 6GB")));
    ui.operatingSystemResult->SetResult(CompatResult::PASS);
    ui.operatingSystemResult->SetDetailText(Tr("OS Pass").arg(QStringLiteral("Windows 10 Pro 64-bit")));
    ui.usbResult->SetResult(CompatResult::UNKNOWN);
    ui.usbResult->SetDetailText(Tr("USB Could Not Test").arg(help));

    // Worst first, as the results page orders them.
    auto* layout = qobject_cast<QVBoxLayout*>(ui.resultsScrollArea->layout());
    const QList<ResultBox*> order = {ui.usbResult, ui.graphicsCardResult, ui.memoryResult, ui.operatingSystemResult,
                                     ui.processorResult};
    // The slots the five rows hold now, whichever they are, so other items in the layout keep
    // their places. With rows at 1 to 5 in the form, the list might read 5, 3, 2, 4, 1 and sorts
    // to 1, 2, 3, 4, 5.
    QList<int> positions;
    for (ResultBox* row : order)
        positions.append(layout->indexOf(row));
    std::sort(positions.begin(), positions.end());
    // All rows leave before any returns; otherwise each removal would shift the slots just
    // recorded. The widgets stay children of their parent meanwhile.
    for (ResultBox* row : order)
        layout->removeWidget(row);
    // Ascending slots mean that everything before an index is already back in place when a row is
    // inserted there.
    for (int i = 0; i < order.size(); ++i)
        layout->insertWidget(positions[i], order[i]);
    ui.usbResult->ToggleExpand();
}

// Expects a fresh window: it neither restores the row order nor undoes the toggle that FillResults
// leaves behind.
void FillFailResults(Ui::CompatWindowClass& ui)
{
    const QString help = QStringLiteral("https://go.halvex.example/10002");
    ui.resultsStatusIcon->setPixmap(QPixmap(QStringLiteral(":/CompatWindow/Resources/result-fail-symbol.png")));
    ui.resultsStatusSummary->setText(Tr("Result Summary Fail"));
    ui.resultsDescription->setText(Tr("Result Description Fail").arg(Tr("Find out more link")));
    ui.callToActionStack->setCurrentIndex(1);
    ui.processorResult->SetResult(CompatResult::FAIL);
    ui.processorResult->SetDetailText(Tr("Processor Fail").arg(help, QStringLiteral("Intel Core i3-2100")));
    ui.memoryResult->SetResult(CompatResult::FAIL);
    // The number cannot share one call with the string, so the calls are chained: the first fills
    // the lowest placeholder, the second the next. This works because the address contains no
    // placeholder of its own.
    ui.memoryResult->SetDetailText(Tr("RAM Fail").arg(help).arg(4));
    ui.graphicsCardResult->SetResult(CompatResult::FAIL);
    ui.graphicsCardResult->SetDetailText(Tr("Video Card Fail").arg(help, QStringLiteral("Intel HD Graphics 2000")));
    ui.operatingSystemResult->SetResult(CompatResult::PASS);
    ui.operatingSystemResult->SetDetailText(Tr("OS Pass").arg(QStringLiteral("Windows 10 Home 64-bit")));
    ui.usbResult->SetResult(CompatResult::MINSPEC);
    ui.usbResult->SetDetailText(Tr("USB Pass Minspec"));
    ui.processorResult->ToggleExpand();
}

// The information page's 32 bit lamps, as the window lays them out, showing a fixed value.
void AddInfoBits(Ui::CompatWindowClass& ui)
{
    const QPixmap one(QStringLiteral(":/CompatWindow/Resources/logo.png"));
    const QPixmap zero(QStringLiteral(":/CompatWindow/Resources/logo2.png"));
    // Shown lowest bit first, left to right and top to bottom. The low byte 0x4d is 01001101 in
    // binary, so the first row reads 1, 0, 1, 1, 0, 0, 1, 0. Four rows of eight use up all 32
    // bits.
    quint32 value = 0x1a2b3c4du;
    for (int y : {4, 50, 96, 142}) {
        for (int x : {7, 71, 135, 199, 263, 327, 391, 455}) {
            // The page owns the label, which goes away with the window.
            auto* label = new QLabel(ui.infoScreen);
            label->setGeometry(x, y, 50, 32);
            const QPixmap& image = (value & 1u) ? one : zero;
            label->setPixmap(image);
            // Limits the label to the opaque pixels of its image, so the page shows around it.
            label->setMask(image.mask());
            label->show();
            value >>= 1;
        }
    }
}

// Renders all pages for one language; a missing catalogue returns false before any window is
// built. The translator is a local that Qt does not own, so it must outlive both windows.
bool RenderLanguage(const QString& outDir, const QString& lang)
{
    QTranslator translator;
    if (!translator.load(QStringLiteral(":/CompatWindow/rigscoutgui_") + lang + QStringLiteral(".qm"))) {
        std::fprintf(stderr, "no catalogue for %s\n", qPrintable(lang));
        return false;
    }
    QCoreApplication::installTranslator(&translator);
    bool ok = true;
    const QString prefix = outDir + QStringLiteral("/") + lang + QStringLiteral("-");
    {
        Window w;
        // Unlike &&, this operator always evaluates the right side, so a failed page does not skip
        // the later ones.
        ok &= w.Save(w.ui.splashScreen, prefix + QStringLiteral("1-splash.png"));
        // One step per pixel of width. The value multiplies before dividing to keep integer
        // precision: a width of 400 gives 400 * 3 / 8 = 150.
        w.ui.testingProgress->setMaximum(w.ui.testingProgress->width());
        w.ui.testingProgress->setValue(w.ui.testingProgress->width() * 3 / 8);
        w.ui.testingStatus->setText(Tr("Checking Processor..."));
        ok &= w.Save(w.ui.testingScreen, prefix + QStringLiteral("2-testing.png"));
        FillResults(w.ui);
        ok &= w.Save(w.ui.resultsScreen, prefix + QStringLiteral("3-results.png"));
        ok &= w.Save(w.ui.networkErrorScreen, prefix + QStringLiteral("5-network-error.png"));
        ok &= w.Save(w.ui.updateScreen, prefix + QStringLiteral("6-update.png"));
        AddInfoBits(w.ui);
        ok &= w.Save(w.ui.infoScreen, prefix + QStringLiteral("7-info.png"));
    }
    {
        // A second window, because the first one's rows are already reordered and toggled.
        Window w;
        FillFailResults(w.ui);
        ok &= w.Save(w.ui.resultsScreen, prefix + QStringLiteral("4-results-minimum.png"));
    }
    QCoreApplication::removeTranslator(&translator);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must precede any widget or font work. Qt also removes its own options from argc, so the
    // count below sees only this tool's arguments.
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output directory> <language>...\n", argv[0]);
        return 2;
    }
    HVX::InstallInterfaceAppearance();

    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    bool ok = true;
    // Every language is tried even after a failure; a single failure makes the exit code 1, while
    // 2 is kept for wrong usage.
    for (int i = 2; i < argc; ++i)
        ok &= RenderLanguage(outDir, QString::fromLocal8Bit(argv[i]));
    return ok ? 0 : 1;
}
