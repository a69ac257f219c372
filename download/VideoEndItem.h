#pragma once

#include "Comm.h"

#include <QString>
#include <QWidget>

class MyLabel;
class QLabel;

// A finished (or deleted) link in the list "已完成": title, size, time, and a
// button that opens the folder the file went to.
class VideoEndItem : public QWidget
{
    Q_OBJECT
public:
    explicit VideoEndItem(QWidget *parent = nullptr);

    void SetTitle(const QString &title);
    void SetSizeText(const QString &size);
    void SetImage(const QString &picture);
    void SetVideoUrl(const QString &link) { m_link = link; }
    void SetSaveDir(const QString &folder) { m_folder = folder; }
    void SetTime(const QString &time);
    void SetIcon(const QString &picture);
    // The downloaded (or partial) file, when the entry got that far; a file
    // that is gone shows "文件已删除" instead of the folder button.
    void SetFilePath(const QString &path);
    // The saved list's key of this entry.
    void SetKey(qint64 key) { m_key = key; }

    QString GetVideoUrl() const { return m_link; }
    QString GetSaveDir() const { return m_folder; }
    QString GetFilePath() const { return m_filePath; }
    qint64 Key() const { return m_key; }
    bool IsFileGone() const { return m_fileGone; }

public slots:
    void OpenVideoCodeDir();

private:
    void BuildForm();
    void ShowFileGone();

    const Comm m_comm{};
    QString m_link;
    QString m_folder;
    QString m_filePath;
    qint64 m_key = 0;
    bool m_fileGone = false;
    QLabel *m_videoImg = nullptr;
    QLabel *m_videoTitle = nullptr;
    MyLabel *m_videoDown = nullptr;
    QLabel *m_fileSize = nullptr;
    QLabel *m_downTime = nullptr;
};
