/*
 * Moves the whole window by the pointer's offset from the press position.
 */
#include "ui/TitleBar.h"

#include <QMouseEvent>

TitleBar::TitleBar(QWidget* parent) : QWidget(parent) {}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    pressX = qRound(event->localPos().x());
    pressY = qRound(event->localPos().y());
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    const int x = qRound(event->localPos().x());
    const int y = qRound(event->localPos().y());
    QWidget* top = window();
    // Positions are relative to this widget, which moves along, so the press point stays valid.
    top->move(top->pos() + QPoint(x - pressX, y - pressY));
}
