/*
 * Gives the entries of a list their turns one at a time, top to bottom, with a pause between
 * turns. Next() picks an entry and emits Send2Start; Started() answers it, and Changed() follows
 * the entry until Settle() sees it is no longer busy. The phase goes from Pacing to Starting to
 * Awaiting and back, until it is Over, and calls that do not fit the phase do not advance the run.
 */
#include "DownloadQueue.h"

#include "Timing.h"

#include <QTimer>

DownloadQueue::DownloadQueue(QObject *parent)
    : QObject(parent)
    , m_pacer(new QTimer(this))
{
    m_pacer->setSingleShot(true);
    connect(m_pacer, &QTimer::timeout, this, &DownloadQueue::Next);
}

DownloadQueue::Status DownloadQueue::StatusOf(const DownloadJob &job)
{
    switch (job.state()) {
    case DownloadJob::State::Preparing:
    case DownloadJob::State::Downloading:
        return Status::Busy;
    case DownloadJob::State::Finished:
        return Status::Finished;
    case DownloadJob::State::Failed:
        return Status::Failed;
    case DownloadJob::State::Waiting:
    case DownloadJob::State::Paused:
        break;
    }
    return Status::Idle;
}

void DownloadQueue::Begin(const QVector<Entry> &topDown)
{
    m_pacer->stop();
    m_order.clear();
    m_status.clear();
    for (const Entry &entry : topDown) {
        m_order.append(entry.id);
        m_status.insert(entry.id, entry.status);
    }
    m_had.clear();
    m_current = 0;
    m_moved = 0;
    m_failed = 0;
    m_phase = Phase::Pacing;
    Next();
}

void DownloadQueue::Added(quint64 id, Status status)
{
    if (m_status.contains(id))
        return;
    // Next() searches from the front, so an entry added during a run gets its turn before the
    // older ones still waiting.
    m_order.prepend(id);
    m_status.insert(id, status);
}

void DownloadQueue::Removed(quint64 id)
{
    m_order.removeOne(id);
    m_status.remove(id);
    // The entry this run waited for is gone (deleted, or moved by hand): the
    // next one takes its place at once, without the pause.
    if (id == m_current && (m_phase == Phase::Starting || m_phase == Phase::Awaiting)) {
        m_current = 0;
        m_phase = Phase::Pacing;
        Next();
    }
}

void DownloadQueue::Changed(quint64 id, Status status)
{
    if (!m_status.contains(id))
        return;
    m_status[id] = status;
    if (id == m_current && m_phase == Phase::Awaiting)
        Settle(status);
}

void DownloadQueue::Started(quint64 id, Status status)
{
    if (id != m_current || m_phase != Phase::Starting)
        return; // an answer for a turn that is already over
    m_status[id] = status;
    m_phase = Phase::Awaiting;
    Settle(status);
}

void DownloadQueue::Stop()
{
    if (!IsRunning())
        return;
    // Read before End(), which clears both the phase and the current id.
    const quint64 onItsWay = m_phase == Phase::Starting || m_phase == Phase::Awaiting ? m_current : 0;
    End();
    if (onItsWay)
        emit Send2Stop(onItsWay);
}

void DownloadQueue::Delete()
{
    End();
}

void DownloadQueue::End()
{
    m_pacer->stop();
    m_phase = Phase::Over;
    m_current = 0;
}

void DownloadQueue::Next()
{
    if (m_phase != Phase::Pacing)
        return;
    for (const quint64 id : qAsConst(m_order)) {
        if (m_had.contains(id))
            continue;
        m_had.insert(id);
        m_current = id;
        // Phase and id are set before the signal, because a directly connected slot may call
        // Started() before emit returns.
        m_phase = Phase::Starting;
        emit Send2Start(id);
        return;
    }
    End();
    // With 5 moved and 2 of them failed, this reports 3 and 2.
    emit Send2Ended(m_moved - m_failed, m_failed);
}

void DownloadQueue::Settle(Status status)
{
    const quint64 id = m_current;
    switch (status) {
    case Status::Busy:
        return; // its turn goes on (a retry's wait too)
    case Status::Finished:
        // Comes before the signal: if a slot removes the finished entry, Removed() no longer sees
        // it as current and the pause is kept.
        Pace();
        // Passes the count before this entry, failures included: after one failure, the first
        // success gets 1.
        emit Send2Done(id, m_moved++);
        return;
    case Status::Failed:
        ++m_failed;
        ++m_moved;
        break;
    case Status::Idle:
        break; // paused by hand: it does not hold up the run
    }
    Pace();
}

void DownloadQueue::Pace()
{
    m_current = 0;
    m_phase = Phase::Pacing;
    m_pacer->start(Timing::values().pacingMs);
}
