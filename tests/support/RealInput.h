#pragma once

#include <QPoint>
#include <Qt>

class QWidget;

// Input as a user gives it. On Windows the events enter through the system (SendInput,
// at the point's device pixels on the screen), so they cross the same high-DPI mapping a
// mouse and a keyboard cross; elsewhere they are handed to the widget under the point.
// Each call returns once the events have been delivered.
namespace RealInput {

// Makes the widget's window the active one, as a click on it would (true when it is).
bool Activate(QWidget* window);
void Click(QWidget* widget, QPoint local);
// One notch of the wheel per step; positive steps turn it away from the user (up).
void Wheel(QWidget* widget, QPoint local, int steps);
// A key pressed and released on the focused widget of the active window.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace RealInput
