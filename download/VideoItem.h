#pragma once

#include "AnalysisVideo.h"
#include "Comm.h"
#include "DownloadJob.h"

#include <QListWidgetItem>
#include <QMetaType>
#include <QString>
#include <QWidget>

class httpfile;
class RetryingTransfer;
class MyLabel;
class QAction;
class QContextMenuEvent;
class QLabel;
class QMenu;
class QProgressBar;

// One link of the download list on screen: starts, pauses and resumes its
// DownloadJob (resolve the link, probe the size, transfer into the chosen
// folder) and shows the job's progress, sizes, speed and state.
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

    void SetVideoUrl(const QString &link) { m_job.setLink(link); }
    void SetSaveDir(const QString &folder) { m_job.setFolder(folder); }
    void SetVideoImage(const QString &picture);
    void SetTitleText(const QString &text);
    void SetProgress(int value);
    void SetListItem(QListWidgetItem *row) { m_row = row; }
    void SetJobKey(qint64 key) { m_job.setKey(key); }

    QString GetTitle() const { return m_job.title(); }
    QString GetSizeText() const { return m_job.sizeText(); }
    QString GetVideoImage() const { return m_job.picture(); }
    QString GetVideoUrl() const { return m_job.link(); }
    QString GetSaveDir() const { return m_job.folder() + QLatin1Char('/'); }
    bool IsFinished() const { return m_job.isSettled(); }
    bool IsFailed() const { return m_job.isFailed(); }
    bool IsDownloading() const { return m_job.isDownloading(); }
    // Resolving the link or probing the size, before the transfer starts.
    bool IsPreparing() const { return m_preparing; }
    // Unique among all entries of the process, unlike an address, which a
    // later entry may reuse after this one is deleted.
    quint64 Serial() const { return m_serial; }

    const DownloadJob &Job() const { return m_job; }
    // Shows a job brought back from the saved list; nothing starts.
    void ShowJob(const DownloadJob &job);

signals:
    void Update2List(QString, QString, QString, QString, QString, QListWidgetItem *);
    // The job reached a point worth keeping: analysed, started, paused,
    // finished or failed.
    void Send2JobChanged();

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
    httpfile *Meter();
    void ShowButton(const QString &picture);
    void TakeAnalysis(const AnalysisVideo::Result &analysis);
    void BeginTransfer();
    void ShowStoppedLook();
    bool KeepValidator();
    void EmitUpdate2List();
    void ShowRetry(int tryNumber);

    const Comm m_comm{};
    const quint64 m_serial;
    // Null until the first transfer.
    httpfile *m_meter = nullptr;
    RetryingTransfer *m_transfer = nullptr;
    QListWidgetItem *m_row = nullptr;
    DownloadJob m_job;
    // The analysis and the size probe wait in nested event loops; a second
    // click meanwhile must not start a second round, even after a pause.
    bool m_preparing = false;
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
