// Start-up probe: the program's own start-up (HVX::Startup::RunGui) up to the
// first painted splash page, then an immediate exit, so the process's wall time
// (hyperfine) is the time from process start to the splash page on screen.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <unistd.h>

#include "app/GuiStartup.h"
#include "ui/CompatWindow.h"

namespace {
// Ends the process once the splash page has been painted.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // After the paint event has been delivered and flushed to the backing store.
            QMetaObject::invokeMethod(
                this, [] { _exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

int main(int argc, char* argv[])
{
    FirstPaint probe;
    return HVX::Startup::RunGui(argc, argv, [&probe](CompatWindow& window) {
        window.findChild<QWidget*>(QStringLiteral("splashScreen"))->installEventFilter(&probe);
    });
}
