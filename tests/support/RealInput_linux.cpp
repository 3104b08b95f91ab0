/*
 * Hands simulated input straight to Qt widgets, without going through the window system. Each
 * function processes pending events before it returns, so follow-up work such as queued signals
 * has run too.
 */
#include "RealInput.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

namespace RealInput {

bool Activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    return QApplication::activeWindow() == window;
}

void Click(QWidget* widget, QPoint local)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, local);
    QCoreApplication::processEvents();
}

void Wheel(QWidget* widget, QPoint local, int steps)
{
    // Qt counts 120 units per wheel notch, so 3 steps give 360 and -1 gives -120.
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    QCoreApplication::processEvents();
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

}  // namespace RealInput
