#include "ui/HighDpi.h"

#include "ui_CompatWindow.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>

#include <cmath>

namespace HVX {

void EnableHighDpiScaling()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

qreal FittingScale(QSize logicalWindow, QSize availableDevicePixels, qreal screenScale)
{
    if (logicalWindow.isEmpty() || availableDevicePixels.isEmpty())
        return screenScale;
    const qreal widthScale = qreal(availableDevicePixels.width()) / logicalWindow.width();
    const qreal heightScale = qreal(availableDevicePixels.height()) / logicalWindow.height();
    const qreal fit = std::min(widthScale, heightScale);
    if (screenScale <= fit)
        return screenScale;
    // Whole hundredths, rounded down: Qt rounds the window's device size, which must not outgrow the area.
    return std::floor(fit * 100) / 100;
}

namespace {

// Qt consults a screen's own factor only once one other than 1 has been set.
void SetScreenScale(QScreen* screen, qreal factor)
{
    QHighDpiScaling::setScreenFactor(screen, 2.0);
    QHighDpiScaling::setScreenFactor(screen, factor);
}

// QT_SCALE_FACTOR as Qt applies it (Qt does not report it): the screen's factor multiplies it.
qreal GlobalScale(QScreen* screen)
{
    QHighDpiScaling::setScreenFactor(screen, 2.0);
    return QHighDpiScaling::factor(screen) / 2.0;
}

}  // namespace

qreal FitScreenToWindow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->handle())
        return 1.0;
    // Offscreen and minimal have a placeholder screen that nobody looks at: its
    // made-up density must not scale it, only QT_SCALE_FACTOR does.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        SetScreenScale(screen, 1.0);
        return QHighDpiScaling::factor(screen);
    }
    const qreal scale = QHighDpiScaling::factor(screen);
    const qreal fit = FittingScale(kWindowSize, screen->handle()->availableGeometry().size(), scale);
    if (fit >= scale)
        return scale;
    SetScreenScale(screen, fit / GlobalScale(screen));
    return QHighDpiScaling::factor(screen);
}

QPixmap SharpPixmap(const QString& path, const QWidget* widget)
{
    if (widget && widget->devicePixelRatioF() > 1.0) {
        QString sharp = path;
        sharp.insert(sharp.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        QPixmap pixmap(sharp);
        if (!pixmap.isNull()) {
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    return QPixmap(path);
}

void UseSharpFormImages(::Ui::CompatWindowClass& ui)
{
    const std::pair<QLabel*, const char*> images[] = {
        {ui.splashLogo, ":/CompatWindow/Resources/logo_wordmark.png"},
        {ui.resultsStatusIcon, ":/CompatWindow/Resources/result-unknown-symbol.png"},
        {ui.netErrorStatusIcon, ":/CompatWindow/Resources/no_wi_fi_updated_grey.png"},
        {ui.dInfo, ":/CompatWindow/Resources/di.png"},
    };
    for (const auto& [label, path] : images) {
        if (label->devicePixelRatioF() > 1.0)
            label->setPixmap(SharpPixmap(QString::fromLatin1(path), label));
    }
}

}  // namespace HVX
