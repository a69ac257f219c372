#pragma once

#include "DownloadJob.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QVector>

class QTimer;

// The start-all run of the download list as a decision on events: one entry
// at a time from the top, a pause of Timing's pacing between two entries,
// each entry one turn per run (an entry added on top meanwhile gets its
// turn, one that already had it is not tried again). Nothing polls: the list
// tells it what changed and it answers with what to start, stop or move.
// Entries are plain numbers here, so the same object runs on the list's
// side of a thread boundary or in a test with made-up jobs.
class DownloadQueue : public QObject
{
    Q_OBJECT
public:
    // What the run needs to know of an entry's job.
    enum class Status {
        Idle,     // waiting or paused: a start begins or resumes it
        Busy,     // preparing or transferring (retries included)
        Finished, // the file is whole
        Failed,   // ended with a reason; a start tries again
    };
    struct Entry {
        quint64 id = 0;
        Status status = Status::Idle;
    };

    explicit DownloadQueue(QObject *parent = nullptr);

    static Status StatusOf(const DownloadJob &job);

    // A run over the list as it is now, top first.
    void Begin(const QVector<Entry> &topDown);
    // A new entry on top of the list.
    void Added(quint64 id, Status status);
    void Removed(quint64 id);
    // An entry's job moved on; reports about the entry this run waits for
    // count only once the list has answered its start (Started), so a report
    // sent before the start, still on its way, cannot end the entry's turn.
    void Changed(quint64 id, Status status);
    // The list's answer to Send2Start: the entry's status right after it.
    void Started(quint64 id, Status status);
    // Stop all: the entry on its way is stopped, nothing more starts.
    void Stop();
    // Delete all: the run ends without a word.
    void Delete();

    bool IsRunning() const { return m_phase != Phase::Idle && m_phase != Phase::Over; }
    // Between two entries, holding the next start back.
    bool IsPacing() const { return m_phase == Phase::Pacing; }
    // The entry whose turn it is, 0 between two entries.
    quint64 Current() const { return m_current; }

signals:
    void Send2Start(quint64 id);
    void Send2Stop(quint64 id);
    // Finished well in its turn: the list moves it to "已完成". `moved` counts
    // the entries that ended their turn before it.
    void Send2Done(quint64 id, int moved);
    // The run reached the end of the list by itself.
    void Send2Ended(int downloaded, int failed);

private:
    enum class Phase { Idle, Starting, Awaiting, Pacing, Over };

    void Next();
    void Settle(Status status);
    void Pace();
    void End();

    Phase m_phase = Phase::Idle;
    // Top first.
    QVector<quint64> m_order;
    QHash<quint64, Status> m_status;
    QSet<quint64> m_had;
    quint64 m_current = 0;
    int m_moved = 0;
    int m_failed = 0;
    QTimer *m_pacer = nullptr;
};
