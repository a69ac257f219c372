#pragma once

#include "Comm.h"

#include <QList>
#include <QWidget>

class MyLabel;
class QDateTimeEdit;
class QLineEdit;

// Filter dialog of a filled result table: minimum counts and a date range,
// sent to the owning page with a mode (1 hide, 2 show again, 3 delete). It
// touches no table itself.
class VideoListOption : public QWidget
{
    Q_OBJECT
public:
    explicit VideoListOption(QWidget *parent = nullptr);

signals:
    void Send2Option(QList<int> option, int ishide);

public slots:
    void closeVidoe();
    void hideButton();
    void revokeButton();
    void removeButton();

private:
    void BuildForm();
    QList<int> CurrentValues() const;

    const Comm m_comm{};
    QWidget *m_panel = nullptr;
    MyLabel *m_closeButton = nullptr;
    QLineEdit *m_plays = nullptr;
    QLineEdit *m_comments = nullptr;
    QLineEdit *m_likes = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    MyLabel *m_hideCrawle = nullptr;
    MyLabel *m_revokeCrawle = nullptr;
    MyLabel *m_delCrawle = nullptr;
};
