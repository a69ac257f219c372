/*
 * Moves one window by its own mouse events: the constructor installs the object as the window's
 * event filter, a left press within bounds arms the drag, and later moves shift the window.
 */
#include "WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

bool WindowDrag::WithinBound(const QPoint &point)
{
    return point.x() <= MaxX && point.y() <= MaxY;
}

WindowDrag::WindowDrag(QWidget *window)
    : QObject(window)
    , window(window)
{
    window->installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window)
        return false;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton && WithinBound(mouse->pos())) {
            pressed = true;
            lastGlobalPos = mouse->globalPos();
        }
        break;
    case QEvent::MouseMove:
        if (pressed && WithinBound(mouse->pos())) {
            // Global positions are compared because local ones shift with the window: from (400,
            // 300) to (410, 305) it moves by (10, 5).
            window->move(window->pos() + mouse->globalPos() - lastGlobalPos);
            lastGlobalPos = mouse->globalPos();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton && WithinBound(mouse->pos()))
            pressed = false;
        break;
    default:
        break;
    }
    // False lets the window still handle the event itself.
    return false;
}
