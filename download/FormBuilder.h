#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

// Small helpers for forms built in code: every widget and layout carries the
// object name that tests and style sheets address it by.
namespace FormBuilder {

template <typename T>
T *Named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// A child widget named `name` inside `grid`, with a grid layout of its own.
inline QGridLayout *Panel(QGridLayout *outer, const char *name, const char *gridName, int row = 0, int column = 0)
{
    auto *panel = Named(new QWidget, name);
    outer->addWidget(panel, row, column);
    return Named(new QGridLayout(panel), gridName);
}

inline QLabel *Label(const char *name, const QString &text, int pointSize = 0)
{
    auto *label = Named(new QLabel(text), name);
    if (pointSize > 0) {
        QFont font = label->font();
        font.setPointSize(pointSize);
        label->setFont(font);
    }
    return label;
}

}
