/*
 * Turns typed words into a row of removable chips placed before an inner line edit. Enter in
 * tagEdit reaches eventFilter, which creates a chip and passes it to addLabel; the chip's
 * closeWidget signal leads back to childClose. The layout and m_chips hold the chips in the same
 * order, so both have to change together.
 */
#include "VideoLineEditWidget.h"

#include "VideoLabelClose.h"

#include <QHBoxLayout>
#include <QKeyEvent>

VideoLineEditWidget::VideoLineEditWidget(QWidget *parent)
    : QLineEdit(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(32);
    setStyleSheet(QStringLiteral("VideoLineEditWidget{background:#ffffff;}"));

    tagEdit = new QLineEdit(this);
    tagEdit->setObjectName(QStringLiteral("tagEdit"));
    tagEdit->setPlaceholderText(QStringLiteral("可以输入多个关键词，输入完后记得按回车"));
    tagEdit->setMinimumWidth(150);
    tagEdit->setStyleSheet(QStringLiteral("border: none; font-family:Microsoft YaHei; font-size:13px;"));
    tagEdit->installEventFilter(this);
    // Clicking or tabbing into the field lands where words are typed.
    setFocusProxy(tagEdit);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(3, 3, 3, 3);
    m_layout->addWidget(tagEdit, 1);
}

QStringList VideoLineEditWidget::TagTexts() const
{
    QStringList texts;
    texts.reserve(m_chips.size());
    for (const VideoLabelClose *chip : m_chips)
        texts.append(chip->Text());
    return texts;
}

void VideoLineEditWidget::addLabel(VideoLabelClose *p)
{
    m_chips.append(p);
    // The list already counts the new chip, so size minus one is the place behind the older chips
    // and before tagEdit: a third chip goes to index 2.
    m_layout->insertWidget(m_chips.size() - 1, p);
    connect(p, &VideoLabelClose::closeWidget, this, &VideoLineEditWidget::childClose);
}

void VideoLineEditWidget::childClose(QWidget *chip)
{
    m_layout->removeWidget(chip);
    m_chips.removeAll(static_cast<VideoLabelClose *>(chip));
    // The call arrives from inside the chip's own click handler, which still hides the chip
    // afterwards. Deleting it at once would leave that handler running on a destroyed object.
    chip->deleteLater();
}

bool VideoLineEditWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tagEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !tagEdit->text().isEmpty()) {
            addLabel(new VideoLabelClose(this, tagEdit->text()));
            tagEdit->clear();
        }
    }
    return QLineEdit::eventFilter(watched, event);
}
