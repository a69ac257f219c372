#pragma once

#include "BatchFiles.h"
#include "BatchProgress.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CMyRunnable;

// The tasks of one batch run listen to this object; a new run gets a new
// one, so a pause or stop of a later run never reaches an earlier run's tasks
// and an earlier run's late reports have nowhere to go.
class BatchRun : public QObject
{
    Q_OBJECT
public:
    BatchRun(quint64 id, QObject *parent) : QObject(parent), m_id(id) {}
    quint64 Id() const { return m_id; }

signals:
    void Send2StopVideoDown(bool isLock);
    void Send2CloseVideoDown(bool isLock);

private:
    const quint64 m_id;
};

// The batch download of a result table, for any page: queues one CMyRunnable
// per row in the global thread pool, forwards pause and stop to them and
// feeds their reports, tagged with the run they belong to, into the shared
// BatchProgress. A page gives it its rows and settings and shows
// Progress()->RowChanged in its own cells.
class BatchDownload : public QObject
{
    Q_OBJECT
public:
    struct Row {
        QString title;
        QString link;
        // Pages whose rows differ in folder (per author) or name prefix set
        // these; empty takes the settings' values.
        QString folder;
        BatchFiles::Options namePrefixParts;
    };
    struct Settings {
        QString saveFolder;
        int threads = DefaultThreads;
        BatchFiles::Options downloadOptions;
        BatchFiles::Options namePrefixParts;
    };
    static constexpr int DefaultThreads = 4;
    static constexpr int MaxThreads = 5;
    static constexpr int PoolExpiryMs = 3000;

    explicit BatchDownload(QObject *parent = nullptr);
    ~BatchDownload() override;

    // Stops a running batch first, then queues one task per row (row i of
    // the list is table row i).
    void Start(const QList<Row> &rows, const Settings &settings);
    // Stops every task of the running batch for good; partial files stay.
    void StopAll();

    bool IsRunning() const { return m_run && !m_progress->IsStopped(); }
    bool IsPaused() const { return m_paused; }
    quint64 BatchId() const { return m_run ? m_run->Id() : 0; }
    BatchProgress *Progress() const { return m_progress; }

    // The program quits: stops every task of every batch (an ended batch's
    // covers too) and waits for them at most `limitMs`, handling their last
    // events. True when all have ended. GUI thread, after the event loop.
    static bool QuitAll(int limitMs);

public slots:
    // True pauses, false resumes the running batch.
    void Pause(bool isLock);

signals:
    // Every row has ended (the page plays the finish sound).
    void Send2BatchDone();

private:
    void ConnectTask(CMyRunnable *task, int row);
    // Stops the tasks of the run, then lets go of it.
    void EndRun();
    void ReleaseRun();

    BatchProgress *m_progress = nullptr;
    QPointer<BatchRun> m_run;
    quint64 m_lastId = 0;
    bool m_paused = false;
};
