#pragma once

#include "BatchJob.h"

#include <QObject>
#include <QVector>

class httpfile;

// The row side of a batch download, shared by every batch page: keeps one
// BatchJob per row from the tasks' reports, the page's speed meter and the
// count of rows that have ended. Reports carry the id of the batch they
// belong to; those of an earlier batch (rows of a table that has since been
// refilled or cleared) are dropped. Pages turn RowChanged into cells.
class BatchProgress : public QObject
{
    Q_OBJECT
public:
    explicit BatchProgress(QObject *parent = nullptr);

    // A new batch of `rowCount` rows, all queued ("开始解析").
    void Begin(quint64 batchId, int rowCount);
    // The batch is stopped for good: later errors are not shown, the meter rests.
    void StopAll();
    void Pause(bool paused);

    quint64 BatchId() const { return m_batchId; }
    bool IsStopped() const { return m_stopAll; }
    int FinishedRows() const { return m_finishedRows; }
    int RowCount() const { return m_jobs.size(); }
    const BatchJob &Job(int row) const;
    BatchJob::View View(int row) const;
    httpfile *Meter() const { return m_meter; }

public slots:
    void SaveVideoProInfo(quint64 batchId, int row, qlonglong bytesRead, qlonglong totalBytes);
    void SaveVideoDownError(quint64 batchId, int row, const QString &text);
    void DownWan(quint64 batchId, int row);
    void SaveVideoRetry(quint64 batchId, int row, int tryNumber);
    // Where the row's bytes are; kept after a stop, so a stopped row knows
    // its partial file.
    void SaveVideoFile(quint64 batchId, int row, const QString &path);

signals:
    void RowChanged(int row);
    // Every row of the batch has ended (once per batch).
    void Send2AllRowsDone();

private:
    bool IsCurrent(quint64 batchId, int row) const;

    httpfile *m_meter = nullptr;
    QVector<BatchJob> m_jobs;
    quint64 m_batchId = 0;
    bool m_stopAll = false;
    int m_finishedRows = 0;
    qint64 m_received = 0;
};
