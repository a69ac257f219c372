#include "BatchDownload.h"

#include <QDebug>

#include "CMyRunnable.h"
#include "RunSummary.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

BatchDownload::BatchDownload(QObject *parent)
    : QObject(parent)
    , m_progress(new BatchProgress(this))
{
    // Every row has reported its end, so nothing is stopped here: a cover
    // still on its way is let finish instead of being cut off.
    connect(m_progress, &BatchProgress::Send2AllRowsDone, this, [this] {
        int downloaded = 0;
        int skipped = 0;
        for (int row = 0; row < m_progress->RowCount(); ++row) {
            downloaded += m_progress->Job(row).isFinished() ? 1 : 0;
            skipped += m_progress->Job(row).isSkipped() ? 1 : 0;
        }
        RunSummary::Report(downloaded, m_progress->RowCount() - downloaded - skipped);
        ReleaseRun();
        emit Send2BatchDone();
    });
}

BatchDownload::~BatchDownload()
{
    EndRun();
}

void BatchDownload::Start(const QList<Row> &rows, const Settings &settings)
{
    StopAll();
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(qBound(1, settings.threads, MaxThreads));
    pool->setExpiryTimeout(PoolExpiryMs);

    m_paused = false;
    m_run = new BatchRun(++m_lastId, this);
    m_progress->Begin(m_run->Id(), rows.size());
    // Listed afresh for every run: what a stop, the user or another program
    // changed in the folder since the last run is seen.
    const auto folderNames = std::make_shared<PartialFile::FolderNames>();
    for (int row = 0; row < rows.size(); ++row) {
        const Row &entry = rows.at(row);
        auto *task = new CMyRunnable(row, entry.title, entry.folder.isEmpty() ? settings.saveFolder : entry.folder, entry.link,
                                     settings.downloadOptions,
                                     entry.namePrefixParts.isEmpty() ? settings.namePrefixParts : entry.namePrefixParts);
        task->SetFolderNames(folderNames);
        ConnectTask(task, row);
        pool->start(task, 0);
    }
}

void BatchDownload::ConnectTask(CMyRunnable *task, int row)
{
    BatchRun *run = m_run;
    const quint64 id = run->Id();
    BatchProgress *progress = m_progress;
    // The run object is the context: once it is gone, so are these.
    connect(task, &CMyRunnable::Send2ThreadRerror, run,
            [progress, id](int taskRow, const QString &text) { progress->SaveVideoDownError(id, taskRow, text); });
    connect(task, &CMyRunnable::Save2VideoProInfo, run,
            [progress, id](int taskRow, qlonglong bytesRead, qlonglong totalBytes) {
                progress->SaveVideoProInfo(id, taskRow, bytesRead, totalBytes);
            });
    connect(task, &CMyRunnable::Save2VideoRetry, run,
            [progress, id](int taskRow, int tryNumber) { progress->SaveVideoRetry(id, taskRow, tryNumber); });
    connect(task, &CMyRunnable::Save2VideoFile, run,
            [progress, id](int taskRow, const QString &path) { progress->SaveVideoFile(id, taskRow, path); });
    connect(task, &CMyRunnable::Send2DownWan, run, [progress, id, row] { progress->DownWan(id, row); });
    connect(run, &BatchRun::Send2StopVideoDown, task, &CMyRunnable::SendThreadStop);
    connect(run, &BatchRun::Send2CloseVideoDown, task, &CMyRunnable::SendThreadQuit);
}

void BatchDownload::Pause(bool isLock)
{
    if (!IsRunning())
        return;
    m_paused = isLock;
    m_progress->Pause(isLock);
    emit m_run->Send2StopVideoDown(isLock);
}

void BatchDownload::StopAll()
{
    m_progress->StopAll();
    EndRun();
}

void BatchDownload::EndRun()
{
    if (m_run)
        emit m_run->Send2CloseVideoDown(true);
    ReleaseRun();
}

void BatchDownload::ReleaseRun()
{
    m_paused = false;
    if (!m_run)
        return;
    m_run->deleteLater();
    m_run = nullptr;
}

bool BatchDownload::QuitAll(int limitMs)
{
    CMyRunnable::QuitAll();
    QThreadPool *pool = QThreadPool::globalInstance();
    QDeadlineTimer deadline(limitMs);
    // A task ends by going back to this thread to be destroyed (which waits,
    // bounded, for its downloaders); the event loop no longer runs, so its
    // deletion and its last queued reports are handled here.
    while (!deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (CMyRunnable::LiveCount() == 0 && pool->activeThreadCount() == 0)
            return true;
        QThread::msleep(10);
    }
    qWarning() << CMyRunnable::LiveCount() << "batch tasks did not end in" << limitMs << "ms";
    return false;
}
