/*
 * Bridges the list and the DownloadQueue: each Report call is posted as a step to the thread this
 * object lives in, updates m_rows there and is passed to the queue, whose answers leave again as
 * signals carrying the entry's address. SetRows has to come before start1 or doWork, which hand
 * the initial rows over. The stop and delete flags are atomic because they are set directly by the
 * caller, while the steps read them through Halted().
 */
#include "WorkThread.h"

#include <QThread>

WorkThread::WorkThread(int count, QListWidget *list, bool stop, QObject *parent)
    : QObject(parent)
    , m_queue(new DownloadQueue(this))
    , m_stop(stop)
{
    Q_UNUSED(count)
    Q_UNUSED(list)
    connect(m_queue, &DownloadQueue::Send2Start, this, &WorkThread::StartEntry);
    // An id no longer in m_rows yields a default Row with a null entry, so nothing is emitted for
    // it.
    connect(m_queue, &DownloadQueue::Send2Stop, this, [this](quint64 id) {
        if (VideoItem *entry = m_rows.value(id).entry)
            emit Video2Stop(entry);
    });
    connect(m_queue, &DownloadQueue::Send2Done, this, [this](quint64 id, int moved) {
        const Row row = m_rows.value(id);
        if (!Halted() && row.entry)
            emit Video2Wan(nullptr, row.entry, moved, row.row);
    });
    connect(m_queue, &DownloadQueue::Send2Ended, this, [this](int downloaded, int failed) {
        if (Halted())
            return;
        emit Send2RunEnded(downloaded, failed);
        emit workFinished();
        emit ThreadNull();
    });
}

void WorkThread::SetRows(const QVector<Row> &topDown)
{
    m_initial = topDown;
}

void WorkThread::start1()
{
    doWork(0);
}

void WorkThread::doWork(int QLW)
{
    Q_UNUSED(QLW)
    // The queue's pause between entries is a timer of this thread: stopped
    // here, on it, when the thread ends, not later from the thread that
    // deletes this object.
    connect(
        QThread::currentThread(), &QThread::finished, m_queue, [this] { m_queue->Delete(); }, Qt::DirectConnection);
    QVector<DownloadQueue::Entry> entries;
    // The rows go into m_rows before Begin, because StartEntry looks up there whatever id the
    // queue picks.
    for (const Row &row : qAsConst(m_initial)) {
        Keep(row);
        entries.append({row.id, row.status});
    }
    m_initial.clear();
    if (Halted())
        return;
    m_queue->Begin(entries);
}

template <typename Step>
void WorkThread::OnRunThread(Step step)
{
    // Queued even for a caller on the same thread, so a step never runs inside another one.
    QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
}

void WorkThread::Keep(const Row &row)
{
    m_rows.insert(row.id, row);
}

void WorkThread::StartEntry(quint64 id)
{
    if (Halted())
        return;
    const Row row = m_rows.value(id);
    if (row.entry) {
        emit Send2DownAll(row.entry);
        return;
    }
    // Only one id is awaited at a time, and 0 means none; ReportBuilt for another id just
    // refreshes its row.
    m_awaitingBuild = id;
    emit Send2Build(id);
}

void WorkThread::ReportAdded(const Row &row)
{
    OnRunThread([this, row] {
        Keep(row);
        m_queue->Added(row.id, row.status);
    });
}

void WorkThread::ReportRemoved(quint64 id)
{
    OnRunThread([this, id] {
        m_rows.remove(id);
        if (m_awaitingBuild == id)
            m_awaitingBuild = 0;
        m_queue->Removed(id);
    });
}

void WorkThread::ReportChanged(const Row &row)
{
    OnRunThread([this, row] {
        // A late report must not bring back a row that ReportRemoved has already taken out.
        if (!m_rows.contains(row.id))
            return;
        Keep(row);
        m_queue->Changed(row.id, row.status);
    });
}

void WorkThread::ReportStarted(const Row &row)
{
    OnRunThread([this, row] {
        if (!m_rows.contains(row.id))
            return;
        Keep(row);
        m_queue->Started(row.id, row.status);
    });
}

void WorkThread::ReportBuilt(const Row &row)
{
    OnRunThread([this, row] {
        if (!m_rows.contains(row.id))
            return;
        Keep(row);
        if (row.id != m_awaitingBuild || !row.entry)
            return;
        m_awaitingBuild = 0;
        if (!Halted())
            emit Send2DownAll(row.entry);
    });
}

void WorkThread::Is_Stop(bool isLock)
{
    if (!isLock)
        return;
    // Set before the step is posted, so steps already waiting ahead of it see Halted() and start
    // nothing more.
    m_stop = true;
    OnRunThread([this] { m_queue->Stop(); });
}

void WorkThread::is_Del(bool isDel)
{
    if (!isDel)
        return;
    m_del = true;
    OnRunThread([this] { m_queue->Delete(); });
}
