#include "CMyRunnable.h"

#include "DownVideoThread.h"
#include "FailureReason.h"
#include "QuitWatchdog.h"
#include "Timing.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThread>

namespace {

// The poll still looks at the quit flag at least this often.
constexpr int PollLimitMs = 1000;

std::atomic_bool wakeOnDone{true};
std::atomic_bool quittingAll{false};

// Every task not yet destroyed, so a quit reaches those whose batch has let
// go of them (a cover still on its way after the row ended).
QMutex liveMutex;
QSet<CMyRunnable *> &Live()
{
    static QSet<CMyRunnable *> live;
    return live;
}

}

CMyRunnable::CMyRunnable(int row, const QString &title, const QString &saveFolder, const QString &link,
                         const BatchFiles::Options &downloadOptions, const BatchFiles::Options &namePrefixParts,
                         QObject *parent)
    : QObject(parent)
    , row(row)
    , saveFolder(saveFolder)
    , link(link)
    , title(title)
    , downloadOptions(downloadOptions)
    , namePrefixParts(namePrefixParts)
{
    // Destroyed on its own thread by deleteLater() at the end of run().
    setAutoDelete(false);
    QMutexLocker lock(&liveMutex);
    Live().insert(this);
    if (quittingAll)
        quitRequested = true;
}

CMyRunnable::~CMyRunnable()
{
    {
        QMutexLocker lock(&liveMutex);
        Live().remove(this);
    }
    for (QThread *thread : {videoThread, coverThread}) {
        if (!thread)
            continue;
        thread->quit();
        // Bounded: a downloader blocked in a request must not hold up the
        // end of its row, nor the program's quit. One that does not end in
        // time is left to the process's end (deleting a running thread
        // would abort the program); its partial file stays resumable.
        if (!thread->wait(ThreadWaitMs)) {
            qWarning() << "a downloader of row" << row << "did not end in" << ThreadWaitMs << "ms; left running";
            QuitWatchdog::NoteLeftRunning();
            continue;
        }
        delete thread;
    }
    delete analysis;
    // A row that neither arrived whole nor said why has failed: a request
    // that broke off, or a task stopped before it was done.
    if (!downloadComplete && !errorReported)
        emit Send2ThreadRerror(row, QStringLiteral("下载失败，文件未删除"));
}

void CMyRunnable::run()
{
    Body();
    deleteLater();
}

void CMyRunnable::Body()
{
    if (quitRequested)
        return;
    analysis = new AnalysisVideo();
    analysisResult = analysis->AnalyseLink(link);
    if (quitRequested)
        return;

    const int filterOriginal = BatchFiles::OptionValue(downloadOptions, QStringLiteral("filterOriginal"));
    const int filterImage = BatchFiles::OptionValue(downloadOptions, QStringLiteral("filterImage"));
    const QString analysedTitle = analysisResult.value(QStringLiteral("newFileTitle"));
    const QString mediaAddress = analysisResult.value(QStringLiteral("newFileUrl"));
    const QString coverAddress = analysisResult.value(QStringLiteral("newFileImg"));
    const QString originalText = analysisResult.value(QStringLiteral("newFileOriginal"));
    const int original = originalText.isEmpty() ? 0 : originalText.toInt();

    if (mediaAddress.isEmpty()) {
        Skip(Failure::Text(FailureReason::AnalysisFailed));
        return;
    }
    const QString fileTitle = BatchFiles::PrefixedTitle(namePrefixParts, analysedTitle.isEmpty() ? title : analysedTitle);
    if (filterOriginal != 0 && original == 1) {
        Skip(Failure::Text(FailureReason::Original));
        return;
    }

    videoThread = StartDownloader(fileTitle, mediaAddress, 0);
    videoStarted = videoThread != nullptr;
    WaitFor(videoDone);
    if (quitRequested)
        return;
    if (videoSucceeded) {
        downloadComplete = true;
        // The downloader's own last report reaches the page through this
        // task's slot and may come after the row's end (or not at all for a
        // body that arrived in one piece), so the end carries the whole size.
        const qint64 size = videoBytes;
        if (size >= 0)
            emit Save2VideoProInfo(row, size, size);
    }
    emit Send2DownWan();
    // The cover comes once its video is whole, under the video's final
    // name ("T (2).mp4" and "T (2).png"): fetched beside it earlier, it could
    // only guess that name. Without a cover address there is nothing to
    // fetch; an empty request would only leave an empty picture file. The
    // cover is small; letting it end keeps a half-written picture from being
    // cut off when the task goes, and a quit ends the wait at once.
    if (videoSucceeded && filterImage == 1 && !coverAddress.isEmpty() && !quitRequested) {
        const QFileInfo video(videoPath);
        coverThread = StartDownloader(fileTitle, coverAddress, 1,
                                      video.path() + QLatin1Char('/') + video.completeBaseName() + QStringLiteral(".png"));
        coverStarted = coverThread != nullptr;
        if (coverStarted)
            WaitFor(coverDone);
    }
}

void CMyRunnable::Skip(const QString &text)
{
    errorReported = true;
    emit Send2ThreadRerror(row, text);
    emit Send2DownWan();
}

QThread *CMyRunnable::StartDownloader(const QString &fileTitle, const QString &address, int isCover,
                                      const QString &targetPath)
{
    auto *thread = new QThread();
    auto *downloader = new DownVideoThread(row, saveFolder, fileTitle, address, downloadOptions, isCover);
    downloader->SetSource(link);
    downloader->SetTargetPath(targetPath);
    downloader->SetFolderNames(folderNames);
    downloader->moveToThread(thread);
    connect(thread, &QThread::started, downloader, &DownVideoThread::start1);
    // QThread::quit is safe from any thread; the thread object itself belongs
    // to this pool thread, which runs no event loop to deliver a queued call.
    connect(downloader, &DownVideoThread::workFinished, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, downloader, &QObject::deleteLater);
    connect(downloader, &DownVideoThread::Send2Error, this, &CMyRunnable::on_Error);
    connect(downloader, &DownVideoThread::workFinished, downloader, [this, downloader, isCover] {
        if (isCover) {
            coverDone = true;
        } else {
            videoSucceeded = downloader->IsSucceeded();
            if (videoSucceeded) {
                // Read by the pool thread only after videoDone is set below.
                videoPath = downloader->FilePath();
                videoBytes = QFileInfo(videoPath).size();
            }
            videoDone = true;
        }
        if (wakeOnDone)
            wake.release();
    }, Qt::DirectConnection);
    if (!isCover) {
        connect(downloader, &DownVideoThread::Send2TableWidgetInfo, this, &CMyRunnable::SaveVideoProInfo);
        connect(downloader, &DownVideoThread::Send2Retry, this, &CMyRunnable::SaveVideoRetry);
        connect(downloader, &DownVideoThread::Send2FilePath, this, &CMyRunnable::Save2VideoFile);
        connect(this, &CMyRunnable::Send2StopVideoDown, downloader, &DownVideoThread::SendThreadStop);
    }
    connect(this, &CMyRunnable::Send2CloseVideoDown, downloader, &DownVideoThread::SendThreadQuit);
    // Checked after the wiring: a pause or quit from now on reaches the
    // downloader by signal. A pause that came before holds this row too, not
    // only the rows that were already transferring.
    if (!isCover)
        downloader->SetPaused(pauseRequested);
    if (quitRequested) {
        delete downloader;
        delete thread;
        return nullptr;
    }
    thread->start();
    return thread;
}

void CMyRunnable::SetWakeOnDone(bool on)
{
    wakeOnDone = on;
}

void CMyRunnable::QuitAll()
{
    quittingAll = true;
    QList<CMyRunnable *> tasks;
    {
        QMutexLocker lock(&liveMutex);
        tasks = Live().values();
    }
    // Tasks are destroyed on this thread only, so none goes meanwhile.
    for (CMyRunnable *task : tasks)
        task->SendThreadQuit(true);
}

int CMyRunnable::LiveCount()
{
    QMutexLocker lock(&liveMutex);
    return Live().size();
}

void CMyRunnable::WaitFor(const std::atomic_bool &done)
{
    while (!quitRequested && !done)
        wake.tryAcquire(1, PollLimitMs);
}

void CMyRunnable::SaveVideoProInfo(int row, qlonglong bytesRead, qlonglong totalBytes)
{
    if (quitRequested)
        return;
    if (bytesRead == totalBytes)
        downloadComplete = true;
    emit Save2VideoProInfo(row, bytesRead, totalBytes);
}

void CMyRunnable::SaveVideoRetry(int row, int tryNumber)
{
    if (!quitRequested)
        emit Save2VideoRetry(row, tryNumber);
}

void CMyRunnable::SendThreadStop(bool isLock)
{
    pauseRequested = isLock;
    if (!quitRequested)
        emit Send2StopVideoDown(isLock);
}

void CMyRunnable::SendThreadQuit(bool isQuit)
{
    if (!isQuit)
        return;
    quitRequested = true;
    emit Send2CloseVideoDown(true);
    wake.release();
}

void CMyRunnable::on_Error(QString text)
{
    errorReported = true;
    emit Send2ThreadRerror(row, text);
}
