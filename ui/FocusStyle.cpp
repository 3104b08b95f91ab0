/*
 * Suppresses the focus rectangle by returning before anything is painted; other primitives go on
 * to the base style.
 */
#include "ui/FocusStyle.h"

namespace HVX {

void SheetFocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    if (element == PE_FrameFocusRect)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

}  // namespace HVX
