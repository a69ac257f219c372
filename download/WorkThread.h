#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QWaitCondition>
#include <atomic>

class QListWidget;
class QListWidgetItem;
class VideoItem;

// Walks the download list from the top on a thread of its own and has the
// panel download one entry at a time. Every look at the list is carried out
// on the list's own (GUI) thread, so a row deleted there is never read here.
// The walk remembers the entries it had by serial, not by row: rows move
// when entries are added on top or leave, and each entry gets one turn.
class WorkThread : public QObject
{
    Q_OBJECT
public:
    WorkThread(int count, QListWidget *list, bool stop, QObject *parent = nullptr);

signals:
    void workFinished();
    void ThreadNull();
    void Send2DownAll(VideoItem *entry);
    void Video2Stop(VideoItem *entry);
    void Video2Wan(QListWidgetItem *newRow, VideoItem *entry, int moved, QListWidgetItem *oldRow);
    // The walk reached the end of the list by itself (not stopped or deleted):
    // how many entries it saw finish well and how many failed.
    void Send2RunEnded(int downloaded, int failed);

public slots:
    void start1();
    void doWork(int QLW);
    // Both are called from the GUI thread while the walk runs.
    void Is_Stop(bool isLock);
    void is_Del(bool isDel);

private:
    struct RowLook {
        QListWidgetItem *row = nullptr;
        VideoItem *entry = nullptr;
        quint64 serial = 0;
    };
    struct EntryLook {
        bool present = false;
        bool finished = false;
        bool failed = false;
        bool busy = false;
    };
    // Left: the entry stands still though it was started (paused by hand).
    enum class Outcome { Finished, Gone, Left, Stopped, Deleted };

    template <typename Answer, typename Query>
    bool AskList(Query query, Answer &answer);
    // The topmost entry this run has not had yet; none when every one had its turn.
    bool LookForNext(const QSet<quint64> &had, RowLook &look);
    bool LookAtEntry(const RowLook &at, EntryLook &look);
    Outcome AwaitEntry(const RowLook &at, EntryLook &look);
    void Pause(int ms);

    QListWidget *const m_list;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_del{false};
    QMutex m_wakeMutex;
    QWaitCondition m_wake;
};
