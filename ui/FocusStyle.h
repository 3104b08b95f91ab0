#pragma once

#include <QProxyStyle>

namespace HVX {

// The window's style sheet marks keyboard focus itself, with a cyan outline on every
// control that can take it. A platform style that also draws its own focus frame
// (Windows' dotted rectangle) puts a second mark inside that outline; this style
// leaves the frame out and draws everything else as its base style does.
class SheetFocusStyle : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

// Makes SheetFocusStyle the application's style over the current one on platforms
// whose style draws a focus frame inside the outline; elsewhere it changes nothing.
// Call after the application object exists and before any window is created.
void InstallSheetFocusStyle();

}  // namespace HVX
