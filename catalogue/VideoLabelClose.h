#pragma once

#include <QString>
#include <QWidget>

// One word of the tag editor: a blue chip with its own close button.
class VideoLabelClose : public QWidget
{
    Q_OBJECT
public:
    VideoLabelClose(QWidget *parent, QString text);

    QString Text() const { return m_text; }

signals:
    void closeWidget(QWidget *self);

private:
    const QString m_text;
    QWidget *const m_owner;
};
