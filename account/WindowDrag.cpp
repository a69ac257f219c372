/*
 * Moves a window along with the mouse: Press stores the global cursor position, Move shifts the
 * window by the distance covered since then and stores the new position for the next step, and
 * Release ends the drag.
 */
#include "WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

namespace {

bool inDragRegion(const QPoint &point)
{
    return point.x() <= 1000 && point.y() <= 500;
}

}

void WindowDrag::Press(const QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !inDragRegion(event->pos()))
        return;
    pressed = true;
    lastGlobalPos = event->globalPos();
}

void WindowDrag::Move(QWidget *window, const QMouseEvent *event)
{
    if (!pressed || !inDragRegion(event->pos()))
        return;
    // Global positions are needed because event->pos() is relative to a widget that moves along; a
    // cursor going from 300 to 310 shifts the window by 10.
    window->move(window->pos() + event->globalPos() - lastGlobalPos);
    lastGlobalPos = event->globalPos();
}

void WindowDrag::Release(const QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && inDragRegion(event->pos()))
        pressed = false;
}
