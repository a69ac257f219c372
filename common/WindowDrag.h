#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Moves a frameless window with the left mouse button. Only points within
// 1000 x 500 pixels of the window's top-left corner take part. Created with
// the window as parent, it watches the window's own mouse events.
class WindowDrag : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxX = 1000;
    static constexpr int MaxY = 500;
    // Points farther right or lower than this (window coordinates) never drag.
    static bool WithinBound(const QPoint &point);

    explicit WindowDrag(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window;
    QPoint lastGlobalPos;
    bool pressed = false;
};
