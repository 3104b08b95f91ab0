#include "ui/FocusStyle.h"

#include <QApplication>

namespace HVX {

void InstallSheetFocusStyle()
{
    // A base of its own, by name: the application deletes the style it replaces.
    QApplication::setStyle(new SheetFocusStyle(QApplication::style()->objectName()));
}

}  // namespace HVX
