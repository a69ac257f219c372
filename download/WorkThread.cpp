#include "WorkThread.h"

#include "LazyEntryList.h"
#include "Timing.h"
#include "VideoItem.h"

#include <QListWidget>
#include <QMetaObject>
#include <QMutexLocker>
#include <memory>

namespace {

// How often the walk looks at the entry it waits for. The wait sleeps on a
// condition in between, so a long download costs no processor time.
constexpr int LookIntervalMs = 50;

}

WorkThread::WorkThread(int count, QListWidget *list, bool stop, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_stop(stop)
{
    Q_UNUSED(count)
}

void WorkThread::start1()
{
    doWork(0);
}

void WorkThread::Is_Stop(bool isLock)
{
    if (!isLock)
        return;
    QMutexLocker lock(&m_wakeMutex);
    m_stop = true;
    m_wake.wakeAll();
}

void WorkThread::is_Del(bool isDel)
{
    if (!isDel)
        return;
    QMutexLocker lock(&m_wakeMutex);
    m_del = true;
    m_wake.wakeAll();
}

// Runs `query` on the list's thread and waits for its answer. False when a
// delete request arrives first (the list may be going away).
template <typename Answer, typename Query>
bool WorkThread::AskList(Query query, Answer &answer)
{
    struct Exchange {
        QMutex mutex;
        QWaitCondition done;
        bool ready = false;
        Answer value;
    };
    const auto exchange = std::make_shared<Exchange>();
    QListWidget *const list = m_list;
    QMetaObject::invokeMethod(
        m_list,
        [exchange, query, list] {
            const Answer value = query(list);
            QMutexLocker lock(&exchange->mutex);
            exchange->value = value;
            exchange->ready = true;
            exchange->done.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&exchange->mutex);
    while (!exchange->ready) {
        if (m_del)
            return false;
        exchange->done.wait(&exchange->mutex, LookIntervalMs);
    }
    answer = exchange->value;
    return true;
}

bool WorkThread::LookForNext(const QSet<quint64> &had, RowLook &look)
{
    return AskList(
        [had](QListWidget *list) {
            RowLook seen;
            for (int i = 0; i < list->count() && !seen.entry; ++i) {
                // A row not yet seen gets its entry now: the walk starts it.
                auto *entry = qobject_cast<VideoItem *>(LazyEntryList::EntryOf(list, list->item(i)));
                if (entry && !had.contains(entry->Serial())) {
                    seen.row = list->item(i);
                    seen.entry = entry;
                    seen.serial = entry->Serial();
                }
            }
            return seen;
        },
        look);
}

bool WorkThread::LookAtEntry(const RowLook &at, EntryLook &look)
{
    return AskList(
        [at](QListWidget *list) {
            EntryLook seen;
            // Compares addresses only: a row no longer in the list is not touched.
            for (int i = 0; i < list->count() && !seen.present; ++i) {
                QListWidgetItem *row = list->item(i);
                seen.present = row == at.row && list->itemWidget(row) == at.entry;
            }
            if (seen.present) {
                seen.finished = at.entry->IsFinished();
                seen.failed = at.entry->IsFailed();
                seen.busy = at.entry->IsDownloading() || at.entry->IsPreparing();
            }
            return seen;
        },
        look);
}

WorkThread::Outcome WorkThread::AwaitEntry(const RowLook &at, EntryLook &look)
{
    for (;;) {
        if (m_del)
            return Outcome::Deleted;
        if (m_stop)
            return Outcome::Stopped;
        if (!LookAtEntry(at, look))
            return Outcome::Deleted;
        if (!look.present)
            return Outcome::Gone;
        if (look.finished)
            return Outcome::Finished;
        // The panel started the entry before this look (both requests queue on
        // the list's thread in order), so standing still means paused by hand.
        if (!look.busy)
            return Outcome::Left;
        Pause(LookIntervalMs);
    }
}

void WorkThread::Pause(int ms)
{
    QMutexLocker lock(&m_wakeMutex);
    if (!m_stop && !m_del)
        m_wake.wait(&m_wakeMutex, ms);
}

void WorkThread::doWork(int QLW)
{
    Q_UNUSED(QLW)
    int moved = 0;
    int failed = 0;
    QSet<quint64> had;
    for (;;) {
        // A stop that came during the pause starts nothing more.
        if (m_stop || m_del)
            return;
        RowLook at;
        if (!LookForNext(had, at))
            return;
        if (!at.entry)
            break;
        had.insert(at.serial);
        emit Send2DownAll(at.entry);
        EntryLook look;
        switch (AwaitEntry(at, look)) {
        case Outcome::Deleted:
            return;
        case Outcome::Stopped:
            emit Video2Stop(at.entry);
            return;
        case Outcome::Gone:
            continue;
        case Outcome::Left:
            break;
        case Outcome::Finished:
            if (!look.failed)
                emit Video2Wan(nullptr, at.entry, moved, at.row);
            else
                ++failed;
            ++moved;
            break;
        }
        Pause(Timing::values().pacingMs);
    }
    emit Send2RunEnded(moved - failed, failed);
    emit workFinished();
    emit ThreadNull();
}
