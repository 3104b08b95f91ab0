#pragma once

#include <QWidget>

class QMouseEvent;

// The strip at the top of the frameless window. Dragging it moves the window so
// that the grabbed point stays under the pointer.
class TitleBar : public QWidget {
    Q_OBJECT

public:
    explicit TitleBar(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int pressX = 0;
    int pressY = 0;
};
