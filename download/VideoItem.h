#pragma once

#include "Comm.h"
#include "DownloadRunner.h"

#include <QListWidgetItem>
#include <QMetaType>
#include <QString>
#include <QWidget>

class httpfile;
class MyLabel;
class QAction;
class QContextMenuEvent;
class QLabel;
class QMenu;
class QProgressBar;

// One link of the download list on screen: starts, pauses and resumes its
// DownloadJob, which its DownloadRunner runs (resolve the link, probe the
// size, transfer into the chosen folder), and shows the job's progress,
// sizes, speed and state. It does no network work itself.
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

    void SetVideoUrl(const QString &link) { m_runner->Job().setLink(link); }
    void SetSaveDir(const QString &folder) { m_runner->Job().setFolder(folder); }
    void SetVideoImage(const QString &picture);
    void SetTitleText(const QString &text);
    void SetProgress(int value);
    void SetListItem(QListWidgetItem *row) { m_row = row; }
    void SetJobKey(qint64 key) { m_runner->Job().setKey(key); }

    QString GetTitle() const { return Job().title(); }
    QString GetSizeText() const { return Job().sizeText(); }
    QString GetVideoImage() const { return Job().picture(); }
    QString GetVideoUrl() const { return Job().link(); }
    QString GetSaveDir() const { return Job().folder() + QLatin1Char('/'); }
    bool IsFinished() const { return Job().isSettled(); }
    bool IsFailed() const { return Job().isFailed(); }
    bool IsDownloading() const { return Job().isDownloading(); }
    // Resolving the link or probing the size, before the transfer starts.
    bool IsPreparing() const { return Job().isPreparing(); }
    // Unique among all entries of the process, unlike an address, which a
    // later entry may reuse after this one is deleted.
    quint64 Serial() const { return m_serial; }

    const DownloadJob &Job() const { return m_runner->Job(); }
    // Shows a job brought back from the saved list; nothing starts.
    void ShowJob(const DownloadJob &job);

signals:
    void Update2List(QString, QString, QString, QString, QString, QListWidgetItem *);
    // The job reached a point worth keeping: analysed, started, paused,
    // finished or failed.
    void Send2JobChanged();

public slots:
    void click_video();
    void on_finished();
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
    void ShowTitle(const QString &title);
    void ShowTransferring();
    void ShowFailure(const QString &text);
    void ShowPaused();
    void ShowSizes(qint64 received, qint64 total);
    void ShowStoppedLook();
    void EmitUpdate2List();
    void ShowRetry(int tryNumber);

    const Comm m_comm{};
    const quint64 m_serial;
    // Null until the first transfer.
    httpfile *m_meter = nullptr;
    DownloadRunner *m_runner = nullptr;
    QListWidgetItem *m_row = nullptr;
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
