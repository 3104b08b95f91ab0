#include "ui/Appearance.h"

#include "ui/FocusStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace HVX {

void InstallInterfaceAppearance()
{
    // A font that cannot be registered falls back to Qt's own choice.
    QFontDatabase::addApplicationFont(QStringLiteral(":/CompatWindow/Resources/HalvexSans-Rg.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/CompatWindow/Resources/HalvexSans-Sm.ttf"));

    // Before the palette: a new application style brings its own.
    InstallSheetFocusStyle();

    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::All, QPalette::Link, Qt::white);
    palette.setColor(QPalette::All, QPalette::LinkVisited, Qt::white);
    QApplication::setPalette(palette);
}

}  // namespace HVX
