/*
 * Builds a small frameless box with one centred line of text, hidden at first. ShowMessage sets
 * the text and starts a single-shot timer, whose timeout runs LoginDisappear to discard that timer
 * and close the box. Neither SetMessage nor ShowMessage makes the box visible, so the caller has
 * to show it.
 */
#include "Loading.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

Loading::Loading(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Loading"));
    resize(150, 54);
    setWindowTitle(QStringLiteral("Loading"));
    setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint
                   | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("widget"));
    panel->setStyleSheet(QStringLiteral("background-color: rgb(102, 102, 102);"));
    grid->addWidget(panel, 0, 0);

    auto *innerGrid = new QGridLayout(panel);
    innerGrid->setObjectName(QStringLiteral("gridLayout_2"));
    innerGrid->setSpacing(6);
    innerGrid->setContentsMargins(11, 11, 11, 11);
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(6);
    innerGrid->addLayout(row, 0, 0);

    label = new QLabel(panel);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    label->setAlignment(Qt::AlignCenter);
    label->setText(QStringLiteral("Loading"));
    row->addWidget(label);

    hide();
}

void Loading::SetMessage(const QString &text)
{
    label->setText(text);
}

QString Loading::Message() const
{
    return label->text();
}

void Loading::ShowMessage(const QString &text, int milliseconds)
{
    label->setText(text);
    // Each notice arms its own timer, so every notice closes the overlay once.
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &Loading::LoginDisappear);
    timer->start(milliseconds);
}

void Loading::LoginDisappear()
{
    // There is no sender when this is called directly; it then just closes the box and leaves
    // pending timers running.
    if (auto *fired = qobject_cast<QTimer *>(sender())) {
        disconnect(fired, &QTimer::timeout, this, &Loading::LoginDisappear);
        // The timer is still delivering its signal at this point, so it is deleted later from the
        // event loop, not here.
        fired->deleteLater();
        // The field holds the newest timer only. When an older one fires first, the field must go
        // on pointing at the newer one.
        if (fired == timer)
            timer = nullptr;
    }
    close();
}

void Loading::AutoClose()
{
    close();
}
