#pragma once

#include "MyLabel.h"

#include <QObject>

// Headless tests find a window's parts by object name. A name the window
// does not have ends the run at once, instead of a crash on a null pointer.
template <typename T>
T *NamedChild(const QObject *parent, const char *name)
{
    T *child = parent->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no %s", name);
    return child;
}

// A click on one of the window's clickable labels.
inline void ClickLabel(const QObject *parent, const char *name)
{
    emit NamedChild<MyLabel>(parent, name)->clicked();
}
