#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

// Creates the one QApplication of the test program (offscreen) on first use and
// registers the interface fonts.
void EnsureUiApplication();

// Installs the compiled-in catalogue of the language ("en", "fr", "de"), replacing
// the previous one; an empty code removes it. Returns false when it does not load.
bool UseCatalogue(const QString& languageCode);

// The source tree (ctest passes RIGSCOUT_SOURCE_DIR).
QString SourceDir();

// Share of the pixels of the image whose colour lies within the tolerance of the
// given one; used to tell which icon a label draws.
double ColourShare(const QImage& image, const QColor& colour, int tolerance = 40);
