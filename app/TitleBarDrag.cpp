#include "TitleBarDrag.h"

#include "WindowDrag.h"

namespace {

bool WithinBound(const QPoint &pos)
{
    return WindowDrag::WithinBound(pos);
}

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
