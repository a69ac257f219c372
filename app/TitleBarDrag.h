#pragma once

#include <QPoint>

// Dragging a frameless window by its title bar. Only points within
// MaxX x MaxY of the title bar's top-left corner take part, so a press on a
// very wide title bar far to the right does not move the window.
//
// Each step returns true when the mouse event should be consumed.
class TitleBarDrag
{
public:
    // Left-button press at `pos` (title bar coordinates).
    bool Press(const QPoint &pos, const QPoint &globalPos);
    // Mouse move; `offset` receives how far to move the window (null when it stays).
    bool Move(const QPoint &pos, const QPoint &globalPos, QPoint *offset);
    // Mouse release of `leftButton` or another button.
    bool Release(bool leftButton, const QPoint &pos);

    bool IsDragging() const { return pressed; }

private:
    QPoint lastGlobalPos;
    bool pressed = false;
};
