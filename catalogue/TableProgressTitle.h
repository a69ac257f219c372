#pragma once

#include "Comm.h"

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

// Title cell of a result table: the title, an icon for original videos and a
// progress strip for the row's download. The table owns it with the row.
class TableProgressTitle : public QWidget
{
    Q_OBJECT
public:
    explicit TableProgressTitle(QWidget *parent = nullptr);

    void ShowOriginalIcon();
    // A full red bar: the row's download failed.
    void SetFailedBar();
    void SetTitleText(const QString &text);
    QString TitleText() const;

public slots:
    void SetProgressValue(qlonglong my_downRead, qlonglong my_totalBytes);

private:
    void ShowStrip();

    const Comm m_comm{};
    QLabel *m_origiLabel = nullptr;
    QLabel *m_tableTitle = nullptr;
    QWidget *m_strip = nullptr;
    QProgressBar *m_progressBar = nullptr;
};
