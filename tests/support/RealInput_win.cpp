/*
 * Feeds mouse and keyboard input through SendInput, so that it reaches Qt as native messages.
 * Mouse functions convert the widget point with DevicePoint, move the cursor there and then send
 * the button or wheel event. Send ends with Settle, which runs the event loop so that the messages
 * are handled before the caller continues.
 */
#include "RealInput.h"

#include <windows.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <vector>

namespace RealInput {
namespace {

// The system delivers what SendInput queues as the program's own messages; this lets the
// event loop take them.
void Settle()
{
    QElapsedTimer timer;
    timer.start();
    // Runs for the full 150 ms even when the queue is empty, since the messages may arrive a
    // little later.
    while (timer.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The point's device pixels on the screen: the native window's place plus the point
// within the window times the window's scale.
POINT DevicePoint(QWidget* widget, QPoint local)
{
    QWidget* top = widget->window();
    const QPlatformWindow* native = top->windowHandle()->handle();
    // At a scale of 1.5, the point (10, 20) in the window becomes (15, 30) device pixels, which
    // are then added to the native origin.
    const QPointF inWindow = QPointF(widget->mapTo(top, local)) * top->devicePixelRatioF();
    const QPoint origin = native->mapToGlobal(QPoint(0, 0));
    return POINT{origin.x() + qRound(inWindow.x()), origin.y() + qRound(inWindow.y())};
}

void Send(std::vector<INPUT> inputs)
{
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Settle();
}

INPUT Mouse(DWORD flags, DWORD data = 0)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.mouseData = data;
    return in;
}

INPUT Keyboard(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

WORD VirtualKey(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Tab: return VK_TAB;
    // Backtab is the Tab key with Shift held; Key adds the Shift.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: return VK_RETURN;
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Escape: return VK_ESCAPE;
    default: return 0;
    }
}

}  // namespace

bool Activate(QWidget* window)
{
    window->activateWindow();
    window->raise();
    SetForegroundWindow(reinterpret_cast<HWND>(window->winId()));
    QElapsedTimer timer;
    timer.start();
    // Activation reaches Qt as an event, so the loop keeps processing until the window is active
    // or 5 seconds have passed.
    while (QApplication::activeWindow() != window && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return QApplication::activeWindow() == window;
}

void Click(QWidget* widget, QPoint local)
{
    const POINT at = DevicePoint(widget, local);
    SetCursorPos(at.x, at.y);
    // Lets the cursor move be handled before the button goes down.
    Settle();
    Send({Mouse(MOUSEEVENTF_LEFTDOWN), Mouse(MOUSEEVENTF_LEFTUP)});
}

void Wheel(QWidget* widget, QPoint local, int steps)
{
    const POINT at = DevicePoint(widget, local);
    SetCursorPos(at.x, at.y);
    Settle();
    // WHEEL_DELTA is 120, so -2 steps give -240; the cast to the unsigned field keeps the bit
    // pattern of the negative value.
    Send({Mouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(WHEEL_DELTA * steps))});
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    const WORD vk = VirtualKey(key);
    // A key missing from the table maps to 0 and sends nothing.
    if (!vk)
        return;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier) || key == Qt::Key_Backtab;
    std::vector<INPUT> inputs;
    if (shift)
        inputs.push_back(Keyboard(VK_SHIFT, false));
    inputs.push_back(Keyboard(vk, false));
    inputs.push_back(Keyboard(vk, true));
    // Shift goes up last, so that it encloses the whole key press and does not stay held for later
    // input.
    if (shift)
        inputs.push_back(Keyboard(VK_SHIFT, true));
    Send(inputs);
}

}  // namespace RealInput
