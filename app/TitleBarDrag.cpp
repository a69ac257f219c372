#include "TitleBarDrag.h"

bool TitleBarDrag::WithinBound(const QPoint &pos)
{
    return pos.x() <= MaxX && pos.y() <= MaxY;
}

bool TitleBarDrag::Press(const QPoint &pos, const QPoint &globalPos)
{
    pressed = WithinBound(pos);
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
    if (!WithinBound(pos)) {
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
    return leftButton && !WithinBound(pos);
}
