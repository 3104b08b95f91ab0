// The floor of the start-up benchmark under Wine: the least a static Qt Widgets
// program does to show a window, with the same platform plugin and style.
#include <QApplication>
#include <QLabel>
#include <QtPlugin>

Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("A bare Qt Widgets window"));
    label.setWindowTitle(QStringLiteral("Bare Qt window"));
    label.resize(514, 770);
    label.show();
    return app.exec();
}
