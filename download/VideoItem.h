#pragma once

#include "AnalysisVideo.h"
#include "Comm.h"

#include <QListWidgetItem>
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <atomic>

class httpfile;
class MediaTransfer;
class MyLabel;
class QAction;
class QContextMenuEvent;
class QLabel;
class QMenu;
class QProgressBar;

// One link of the download list: resolves it through the analysis service,
// downloads the media file into the chosen folder with pause and resume, and
// shows progress, sizes, speed and state.
class VideoItem : public QWidget
{
    Q_OBJECT
public:
    explicit VideoItem(QWidget *parent = nullptr);

    // The look of every entry, set once on the list that holds them: a style
    // sheet on each entry (and on its children) would be parsed and polished
    // again for every one of thousands of entries.
    static QString ListStyle();

    void StartDownload();
    void ScheduledStart();
    void StopDownload();
    void SetError(const QString &text);

    void SetVideoUrl(const QString &link) { m_link = link; }
    void SetSaveDir(const QString &folder);
    void SetVideoImage(const QString &picture);
    void SetTitleText(const QString &text);
    void SetProgress(int value);
    void SetListItem(QListWidgetItem *row) { m_row = row; }

    QString GetTitle() const { return m_title; }
    QString GetSizeText() const { return m_sizeText; }
    QString GetVideoImage() const { return m_picture; }
    QString GetVideoUrl() const { return m_link; }
    QString GetSaveDir() const { return m_folder; }
    bool IsFinished() const { return m_finished; }
    bool IsFailed() const { return m_failed; }
    bool IsDownloading() const { return m_downloading; }
    // Resolving the link or probing the size, before the transfer starts.
    bool IsPreparing() const { return m_preparing; }
    // Unique among all entries of the process, unlike an address, which a
    // later entry may reuse after this one is deleted.
    quint64 Serial() const { return m_serial; }

signals:
    void Update2List(QString, QString, QString, QString, QString, QListWidgetItem *);

public slots:
    void click_video();
    void on_finished(bool ok);
    void on_downloadProgress(qlonglong received, qlonglong total);
    void onTaskBoxContextMenuEvent();
    void onStopTaskBoxContextMenuEvent();
    void onDelTaskBoxContextMenuEvent();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void BuildForm();
    void BuildMenu();
    void ShowButton(const QString &picture);
    void TakeAnalysis(const AnalysisVideo::Result &analysis);
    void BeginTransfer();
    void ShowStoppedLook();
    void EmitUpdate2List();

    const Comm m_comm{};
    const quint64 m_serial;
    httpfile *m_meter = nullptr;
    MediaTransfer *m_transfer = nullptr;
    QString m_mediaUrl;
    QListWidgetItem *m_row = nullptr;
    QString m_link;
    QString m_folderAsEntered;
    QString m_folder;
    QString m_picture;
    QString m_title;
    // The file this entry downloads into, once it has one.
    QString m_filePath;
    QString m_sizeText;
    qint64 m_resumeOffset = 0;
    bool m_downloading = false;
    bool m_paused = false;
    // The analysis and the size probe wait in nested event loops; a second
    // click meanwhile must not start a second round.
    bool m_preparing = false;
    // Read by the scheduler's thread.
    std::atomic_bool m_finished{false};
    std::atomic_bool m_failed{false};
    bool m_scheduled = false;

    QMenu *m_menu = nullptr;
    QAction *m_startAction = nullptr;
    QAction *m_pauseAction = nullptr;
    QAction *m_deleteAction = nullptr;

    QLabel *m_videoImg = nullptr;
    QLabel *m_videoTitle = nullptr;
    MyLabel *m_videoDown = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_received = nullptr;
    QLabel *m_slash = nullptr;
    QLabel *m_countSize = nullptr;
    QLabel *m_percent = nullptr;
    QLabel *m_state = nullptr;
};

// Rows travel in queued signals between the scheduler and the panel.
Q_DECLARE_METATYPE(QListWidgetItem *)
