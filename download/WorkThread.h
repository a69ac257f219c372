#pragma once

#include "DownloadQueue.h"

#include <QHash>
#include <QObject>
#include <QVector>
#include <atomic>

class QListWidget;
class QListWidgetItem;
class VideoItem;

// The start-all run of the download list, on a thread of its own for each
// run. The decisions are DownloadQueue's: it hears of every change of the
// list (entries added, removed, started, finished, paused) as the list
// reports it and answers with the entry to start, stop or move. Nothing
// polls and nothing here reads the list: rows and entries are carried to
// and from the list's thread as addresses, never followed on this one.
class WorkThread : public QObject
{
    Q_OBJECT
public:
    WorkThread(int count, QListWidget *list, bool stop, QObject *parent = nullptr);

    // One row as the list sees it; `entry` is null while the row waits for
    // its entry widget.
    struct Row {
        quint64 id = 0;
        DownloadQueue::Status status = DownloadQueue::Status::Idle;
        QListWidgetItem *row = nullptr;
        VideoItem *entry = nullptr;
    };
    // The list as it is when the run begins, top first; before the thread starts.
    void SetRows(const QVector<Row> &topDown);
    // From the list's thread, while the run goes on; each is carried out on
    // the run's thread in the order the list sent them.
    void ReportAdded(const Row &row);
    void ReportRemoved(quint64 id);
    void ReportChanged(const Row &row);
    // The answer to Send2DownAll: the entry's status right after its start.
    void ReportStarted(const Row &row);
    // The answer to Send2Build: the row's entry now exists.
    void ReportBuilt(const Row &row);

signals:
    void workFinished();
    void ThreadNull();
    void Send2DownAll(VideoItem *entry);
    void Video2Stop(VideoItem *entry);
    void Video2Wan(QListWidgetItem *newRow, VideoItem *entry, int moved, QListWidgetItem *oldRow);
    // The walk reached the end of the list by itself (not stopped or deleted):
    // how many entries it saw finish well and how many failed.
    void Send2RunEnded(int downloaded, int failed);
    // The run's next row has no entry widget yet; the list builds it and
    // answers with ReportBuilt.
    void Send2Build(quint64 id);

public slots:
    void start1();
    void doWork(int QLW);
    // Both are called from the GUI thread while the run goes on.
    void Is_Stop(bool isLock);
    void is_Del(bool isDel);

private:
    template <typename Step>
    void OnRunThread(Step step);
    void Keep(const Row &row);
    void StartEntry(quint64 id);
    bool Halted() const { return m_stop || m_del; }

    DownloadQueue *const m_queue;
    QVector<Row> m_initial;
    QHash<quint64, Row> m_rows;
    // The row the run wants to start once its entry exists.
    quint64 m_awaitingBuild = 0;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_del{false};
};
