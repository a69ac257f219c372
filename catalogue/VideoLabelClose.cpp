#include "VideoLabelClose.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

VideoLabelClose::VideoLabelClose(QWidget *parent, QString text)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_owner(parent)
{
    setObjectName(QStringLiteral("VideoLabelClose"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("VideoLabelClose{border-radius: 5px;background: #479DF3;}"));

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(3, 0, 0, 0);
    auto *label = new QLabel(m_text, this);
    label->setObjectName(QStringLiteral("chipText"));
    // The word as typed, never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setToolTip(m_text);
    label->setStyleSheet(QStringLiteral("font-family:Microsoft YaHei; font-size:12px;background: #479DF3;color:#fff"));
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("chipClose"));
    button->setFixedSize(20, 20);
    button->setIcon(QIcon(QStringLiteral(":/images/closeFFF.png")));
    button->setIconSize(QSize(10, 10));
    button->setStyleSheet(QStringLiteral("border: none;background: #479DF3;"));
    button->setCursor(Qt::PointingHandCursor);
    line->addWidget(label);
    line->addWidget(button);

    connect(button, &QToolButton::clicked, this, [this] {
        emit closeWidget(this);
        // hide(), not close(): close() skips a chip whose first show is
        // still queued by the layout, which would then show it again.
        hide();
    });
}
