// The floor of the start-up benchmark under Wine: the least a static Qt Widgets
// program does to show a window. Qt's CMake package links the same default plugins
// (platform, styles, image formats) into it as into rigscoutgui.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("A bare Qt Widgets window"));
    label.setWindowTitle(QStringLiteral("Bare Qt window"));
    label.resize(514, 770);
    label.show();
    return app.exec();
}
