/*
 * Turns title bar presses and moves into window offsets: Press stores the global position, and
 * each Move inside the bound measures from the last one and stores its own.
 */
#include "TitleBarDrag.h"

#include "WindowDrag.h"

bool TitleBarDrag::Press(const QPoint &pos, const QPoint &globalPos)
{
    pressed = WindowDrag::WithinBound(pos);
    if (!pressed)
        return true;
    lastGlobalPos = globalPos;
    return false;
}

bool TitleBarDrag::Move(const QPoint &pos, const QPoint &globalPos, QPoint *offset)
{
    *offset = QPoint();
    if (!pressed)
        return false;
    if (!WindowDrag::WithinBound(pos)) {
        // Leaving the bound ends the drag; coming back needs a new press.
        pressed = false;
        return true;
    }
    *offset = globalPos - lastGlobalPos;
    lastGlobalPos = globalPos;
    return false;
}

bool TitleBarDrag::Release(bool leftButton, const QPoint &pos)
{
    pressed = false;
    return leftButton && !WindowDrag::WithinBound(pos);
}
