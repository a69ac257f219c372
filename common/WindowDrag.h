#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves a frameless window with the left mouse button. Only points within
// 1000 x 500 pixels of the window's top-left corner take part.
class WindowDrag
{
public:
    static constexpr int MaxX = 1000;
    static constexpr int MaxY = 500;
    // Points farther right or lower than this (window coordinates) never drag.
    static bool WithinBound(const QPoint &point);

    void Press(const QMouseEvent *event);
    void Move(QWidget *window, const QMouseEvent *event);
    void Release(const QMouseEvent *event);

private:
    QPoint lastGlobalPos;
    bool pressed = false;
};
