#pragma once
// The application object of a window test program, started as rigscoutgui starts
// (app/GuiStartup.h), and the small helpers the window tests share.

#include <QColor>
#include <QImage>
#include <QString>

// Creates the one QApplication of the test program on first use, on the offscreen
// platform unless QT_QPA_PLATFORM names another, with the program's start-up steps:
// high-DPI scaling, name and version, fonts and link colours, the screen fitted to
// the window. Returns the screen's scale in effect after the fitting.
qreal EnsureUiApplication();

// The application, then the catalogue of the language installed as the entry
// point does (the English one when there is none).
void EnsureApplication(const QString& languageCode = QStringLiteral("en"));

// Installs the compiled-in catalogue of the language ("en", "fr", "de"), replacing
// the previous one; an empty code removes it. Returns false when it does not load.
bool UseCatalogue(const QString& languageCode);

// The source tree (ctest passes RIGSCOUT_SOURCE_DIR).
QString SourceDir();

// A path to one of the sample machines in examples/.
QString ExampleMachine(const QString& fileName);

// Share of the pixels of the image whose colour lies within the tolerance of the
// given one; used to tell which icon a label draws.
double ColourShare(const QImage& image, const QColor& colour, int tolerance = 40);
