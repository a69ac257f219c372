#pragma once

#include <QSpacerItem>
#include <QWidget>

// Small pieces the sign-in forms are built from.
namespace FormParts {

inline QWidget *NamedWidget(const QString &name, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
}

inline QSpacerItem *HorizontalSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Shows a parentless notice overlay in the middle of the window it speaks for.
inline void ShowCentred(QWidget *overlay, const QWidget *window)
{
    overlay->move(window->frameGeometry().center() - overlay->rect().center());
    overlay->show();
}

inline QSpacerItem *VerticalSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

}
