/*
 * Applies task reports to the jobs of the current batch and announces changed rows. Begin sets the
 * batch id and fresh jobs, and each report is first checked against that id and the row range.
 * After StopAll, errors, retries and row ends are ignored, while byte counts and file paths are
 * still recorded.
 */
#include "BatchProgress.h"

#include "httpfile.h"

BatchProgress::BatchProgress(QObject *parent)
    : QObject(parent)
    , m_meter(new httpfile(this))
{
    m_meter->StopMeter();
}

void BatchProgress::Begin(quint64 batchId, int rowCount)
{
    m_batchId = batchId;
    m_stopAll = false;
    m_finishedRows = 0;
    m_jobs = QVector<BatchJob>(rowCount);
    for (BatchJob &job : m_jobs)
        job.Queue();
    m_meter->StartMeter();
}

void BatchProgress::StopAll()
{
    m_stopAll = true;
    m_meter->StopMeter();
}

void BatchProgress::Pause(bool paused)
{
    if (m_stopAll)
        return;
    for (int row = 0; row < m_jobs.size(); ++row) {
        const BatchJob::State before = m_jobs.at(row).state();
        m_jobs[row].Pause(paused);
        // Rows whose state the pause leaves alone, such as ended ones, need no repaint.
        if (m_jobs.at(row).state() != before)
            emit RowChanged(row);
    }
}

// A row out of range gets a shared default job instead of failing. The reference points into the
// job list, so it must not be kept across Begin.
const BatchJob &BatchProgress::Job(int row) const
{
    static const BatchJob none;
    return row >= 0 && row < m_jobs.size() ? m_jobs.at(row) : none;
}

BatchJob::View BatchProgress::View(int row) const
{
    return Job(row).view(m_meter->SpeedText().isEmpty() ? QStringLiteral("0kb/s") : m_meter->SpeedText());
}

bool BatchProgress::IsCurrent(quint64 batchId, int row) const
{
    return batchId == m_batchId && row >= 0 && row < m_jobs.size();
}

void BatchProgress::SaveVideoProInfo(quint64 batchId, int row, qlonglong bytesRead, qlonglong totalBytes)
{
    if (!IsCurrent(batchId, row))
        return;
    // The meter measures the whole page: it is fed the bytes of all rows
    // together, counting only what each row gained since its last report.
    const qint64 before = m_jobs.at(row).bytes();
    // From 500 to 800 bytes adds 300. A drop from 500 to 200 means the row started over, so the
    // 200 count as new; a negative count adds nothing.
    m_received += bytesRead >= before ? bytesRead - before : qMax<qint64>(0, bytesRead);
    m_meter->UpdateProgress(m_received, -1);
    m_jobs[row].Progress(bytesRead, totalBytes);
    emit RowChanged(row);
}

void BatchProgress::SaveVideoDownError(quint64 batchId, int row, const QString &text)
{
    if (!IsCurrent(batchId, row) || m_stopAll)
        return;
    m_jobs[row].Fail(text);
    emit RowChanged(row);
}

void BatchProgress::SaveVideoRetry(quint64 batchId, int row, int tryNumber)
{
    if (!IsCurrent(batchId, row) || m_stopAll)
        return;
    m_jobs[row].Retry(tryNumber);
    emit RowChanged(row);
}

void BatchProgress::SaveVideoFile(quint64 batchId, int row, const QString &path)
{
    if (!IsCurrent(batchId, row))
        return;
    // No cell shows the path: the row is not painted again for it.
    m_jobs[row].setFilePath(path);
}

// Counts reports, not distinct rows, so each task must report its end once.
void BatchProgress::DownWan(quint64 batchId, int row)
{
    if (!IsCurrent(batchId, row) || m_stopAll)
        return;
    ++m_finishedRows;
    if (m_finishedRows == m_jobs.size()) {
        // Stopping comes before the signal: listeners then find the batch stopped, and a further
        // end report is ignored, so the signal cannot repeat for this batch.
        StopAll();
        emit Send2AllRowsDone();
    }
}
