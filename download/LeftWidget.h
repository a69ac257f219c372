#pragma once

#include "Comm.h"
#include "DownloadJob.h"
#include "WorkThread.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class AddVideoUrl;
class DownloadListStore;
class LazyEntryList;
class MyLabel;
class QListWidget;
class QListWidgetItem;
class QThread;
class QToolBox;
class VideoItem;

// The main window's left panel: links waiting or downloading ("正在下载"),
// finished downloads ("已完成"), and the buttons that add links and start,
// stop or delete them all. A start-all run is decided on a worker thread
// (WorkThread), which this panel tells of every change of the list.
class LeftWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LeftWidget(QWidget *parent = nullptr);
    ~LeftWidget() override;

    // The spreadsheet import dialog lives in a library above this one;
    // whoever builds it hands it over here so its links and options reach
    // this list. A template, so the signals connect by type without this
    // library knowing the dialog's class.
    template <class Dialog>
    void AttachImportDialog(Dialog *dialog)
    {
        m_importDialog = dialog;
        connect(dialog, &Dialog::Send2VideoUrl, this, &LeftWidget::InsertVideoItem);
        connect(dialog, &Dialog::Send2InsertVideoUrl, this, &LeftWidget::AddVideoUrlSlots);
        connect(dialog, &Dialog::Send2ZiDongStart, this, &LeftWidget::AllVideoDwon);
        connect(dialog, &Dialog::Send2ExcelClearWan, this, &LeftWidget::ExecClearWan);
        connect(dialog, &Dialog::Send2ExcelAutoWanDown, this, &LeftWidget::ExecAutoDownAllWan);
    }
    AddVideoUrl *LinkDialog() const;
    // Brings back the list saved at the end of the last run and keeps saving
    // it from now on. Once, after sign-in; entries added before stay too.
    void RestoreList();
    bool IsRunning() const { return m_running; }
    // Entries that prepare or download right now.
    int ActiveCount() const;

    // Links of one burst (a paste, an import, a restore) whose entries are
    // built at once; the rest wait for their entry until it is first needed.
    static constexpr int BuiltAtOnce = 64;

public slots:
    void AddVideoUrlSlots();
    void InsertVideoItem(QString fileUrl, QString fileCode, QString VideoImage);
    void AllVideoDwon();
    void AllVideoStop();
    void AllVideoDel();
    void SaveAllDown(VideoItem *entry);
    void SaveAllVideoStop(VideoItem *entry);
    void VideoListToWanList(QListWidgetItem *pListWidgetItem1, VideoItem *pDeviceItem1, int row,
                            QListWidgetItem *pOldListWidgetItem1);
    void UpdateListVideo(QString title, QString size, QString picture, QString link, QString folder,
                         QListWidgetItem *row);
    void ThreadDel();
    void ExecImport();
    void ExecClearWan(bool clear);
    void ExecAutoDownAllWan(bool start);

private:
    void BuildForm();
    MyLabel *Button(const char *name, const QString &picture, const QString &toolTip);
    bool ShowEmptyListError();
    bool RunActive() const;
    void AddEntry(const DownloadJob &job);
    WorkThread::Row RunRow(QListWidgetItem *row) const;
    QListWidgetItem *RowOf(const VideoItem *entry) const;
    void BuildForRun(WorkThread *worker, quint64 id);
    QWidget *BuildEntry(QListWidgetItem *row, const DownloadJob &job);
    QWidget *BuildFinishedEntry(QListWidgetItem *row, const DownloadJob &job);
    void AddFinishedEntry(const DownloadJob &job, bool buildNow = true);
    void MoveToFinished(QListWidgetItem *row, VideoItem *entry);
    void Keep(const DownloadJob &job);
    void Forget(qint64 key);
    void RemoveRow(QListWidgetItem *row);
    bool BeginBurst();
    VideoItem *EntryOf(QListWidgetItem *row) const;
    bool HoldsEntry(VideoItem *entry) const;
    void EndRun();
    bool FromCurrentRun() const;

    const Comm m_comm{};
    QPointer<QWidget> m_importDialog;
    QPointer<AddVideoUrl> m_linkDialog;
    QToolBox *m_toolBox = nullptr;
    LazyEntryList *m_videoList = nullptr;
    LazyEntryList *m_videoWanList = nullptr;
    bool m_clearFinished = false;
    QPointer<QThread> m_thread;
    QPointer<WorkThread> m_worker;
    // The entry the current run started last.
    QPointer<VideoItem> m_runEntry;
    bool m_stopArmed = true;
    bool m_schedulerGone = false;
    bool m_running = false;
    // Links that arrived since the last turn of the event loop.
    int m_burstSize = 0;
    // Null until RestoreList(): before sign-in nothing is saved.
    std::unique_ptr<DownloadListStore> m_store;
};
