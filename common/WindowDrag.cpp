#include "WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

bool WindowDrag::WithinBound(const QPoint &point)
{
    return point.x() <= MaxX && point.y() <= MaxY;
}

void WindowDrag::Press(const QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !WithinBound(event->pos()))
        return;
    pressed = true;
    lastGlobalPos = event->globalPos();
}

void WindowDrag::Move(QWidget *window, const QMouseEvent *event)
{
    if (!pressed || !WithinBound(event->pos()))
        return;
    window->move(window->pos() + event->globalPos() - lastGlobalPos);
    lastGlobalPos = event->globalPos();
}

void WindowDrag::Release(const QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && WithinBound(event->pos()))
        pressed = false;
}
