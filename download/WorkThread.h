#pragma once

#include <QMutex>
#include <QObject>
#include <QWaitCondition>
#include <atomic>

class QListWidget;
class QListWidgetItem;
class VideoItem;

// Walks the download list from the top on a thread of its own and has the
// panel download one entry at a time. Every look at the list is carried out
// on the list's own (GUI) thread, so a row deleted there is never read here.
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

public slots:
    void start1();
    void doWork(int QLW);
    // Both are called from the GUI thread while the walk runs.
    void Is_Stop(bool isLock);
    void is_Del(bool isDel);

private:
    struct RowLook {
        int count = 0;
        QListWidgetItem *row = nullptr;
        VideoItem *entry = nullptr;
    };
    struct EntryLook {
        bool present = false;
        bool finished = false;
        bool failed = false;
    };
    enum class Outcome { Finished, Gone, Stopped, Deleted };

    template <typename Answer, typename Query>
    bool AskList(Query query, Answer &answer);
    bool LookAtRow(int row, RowLook &look);
    bool LookAtEntry(const RowLook &at, EntryLook &look);
    Outcome AwaitEntry(const RowLook &at, EntryLook &look);
    void Pause(int ms);

    QListWidget *const m_list;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_del{false};
    QMutex m_wakeMutex;
    QWaitCondition m_wake;
};
