#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

namespace Ui {
class CompatWindowClass;
}

namespace HVX {

// The window's size at 1x; the form draws on a fixed canvas of this size.
constexpr QSize kWindowSize(514, 770);

// Qt's own high-DPI scaling, with 150 % kept at 1.5 rather than rounded up to 2.
// Must run before the QApplication exists.
void EnableHighDpiScaling();

// The scale the window is shown at: the screen's own when the whole window fits
// the available area at it (both in device pixels), otherwise the largest that fits.
qreal FittingScale(QSize logicalWindow, QSize availableDevicePixels, qreal screenScale);

// Lowers the scale of the screen the window opens on to FittingScale, so the
// fixed window fits and is still drawn natively, not stretched. Call after the
// QApplication and before the window exists. Returns the scale in effect.
qreal FitScreenToWindow();

// The image at a resource path, or its name@2x copy where the widget is drawn
// at more than 1x (as Qt does for icons and style sheets).
QPixmap SharpPixmap(const QString& path, const QWidget* widget);

// The form's own images again, from their @2x copies where the screen wants them.
void UseSharpFormImages(::Ui::CompatWindowClass& ui);

}  // namespace HVX
