#pragma once

#include "MyLabel.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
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

// A button that shows a pointing hand; with a colour, white text on it.
inline QPushButton *PushButton(const char *name, const QString &text, const QString &colour = QString())
{
    auto *button = Named(new QPushButton(text), name);
    button->setCursor(Qt::PointingHandCursor);
    if (!colour.isEmpty()) {
        button->setMinimumHeight(30);
        button->setStyleSheet(
            QStringLiteral("QPushButton{color:#fff;background-color:%1;border-radius:4px;padding:0 12px;}"
                           "QPushButton:hover{background-color:#0E96FE;}")
                .arg(colour));
    }
    return button;
}

// A day picker: calendar pop-up, shown as 2026-01-31.
inline QDateTimeEdit *DateEdit(const char *name)
{
    auto *edit = Named(new QDateTimeEdit, name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

// The frame of a small tool window: a white panel named "widget" filling
// `window`, and on it a title line, the bold title ("label") centred and the
// close button ("closeButton") on the right, taking `titleStretch` of the
// panel's height. The panel's rows go on below.
struct ToolFrame {
    QWidget *panel = nullptr;
    QVBoxLayout *rows = nullptr;
    MyLabel *closeButton = nullptr;
};

inline ToolFrame ToolWindowFrame(QWidget *window, const QString &title, int titleStretch)
{
    ToolFrame frame;
    auto *outer = new QGridLayout(window);
    frame.panel = Named(new QWidget, "widget");
    frame.panel->setStyleSheet(QStringLiteral("#widget{background-color:#ffffff;}"));
    outer->addWidget(frame.panel);
    frame.rows = new QVBoxLayout(frame.panel);
    auto *titleLine = new QHBoxLayout;
    QLabel *titleLabel = Label("label", title);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    frame.closeButton = Named(new MyLabel, "closeButton");
    frame.closeButton->setFixedSize(30, 30);
    titleLine->addStretch();
    titleLine->addWidget(titleLabel);
    titleLine->addStretch();
    titleLine->addWidget(frame.closeButton);
    frame.rows->addLayout(titleLine, titleStretch);
    return frame;
}

}
