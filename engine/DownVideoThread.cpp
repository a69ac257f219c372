#include "DownVideoThread.h"

#include "AnalysisVideo.h"
#include "FailureReason.h"
#include "PartialFile.h"
#include "RetryingTransfer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>


DownVideoThread::DownVideoThread(int row, const QString &saveFolder, const QString &title,
                                 const QString &mediaAddress, const BatchFiles::Options &downloadOptions, int isCover,
                                 QObject *parent)
    : QObject(parent)
    , transfer(new RetryingTransfer(this))
    , heldWait(new QTimer(this))
    , saveFolder(saveFolder)
    , title(title)
    , mediaAddress(mediaAddress)
    , row(row)
    , downloadOptions(downloadOptions)
    , isCover(isCover)
{
    // Five of these run at once, each on a thread and heap of its own: a
    // smaller buffer cut the batch's peak memory by a quarter (56 to 42 MiB
    // for 200 files of 2 MiB) and did not slow it.
    transfer->SetReadBufferBytes(256 << 10);
    heldWait->setSingleShot(true);
    connect(heldWait, &QTimer::timeout, this, &DownVideoThread::doWork);
    connect(transfer, &RetryingTransfer::Send2Finished, this, &DownVideoThread::on_finished);
    if (!isCover) {
        transfer->SetSizeLimit(BatchFiles::SizeLimitBytes(downloadOptions));
        connect(transfer, &RetryingTransfer::Send2Progress, this, &DownVideoThread::on_downloadProgress);
        connect(transfer, &RetryingTransfer::Send2Retrying, this, [this](int tryNumber) {
            if (!writeBlocked)
                emit Send2Retry(this->row, tryNumber);
        });
    }
}

QString DownVideoThread::FilePath() const
{
    return filePath;
}

void DownVideoThread::start1()
{
    doWork();
}

void DownVideoThread::doWork()
{
    // A finished or stopped file is not started again by a late resume.
    if (workDone || quitRequested)
        return;
    if (pauseRequested) {
        writeBlocked = true;
        heldWait->stop();
        StopTransfer();
        return;
    }
    writeBlocked = false;
    if (transfer->IsRunning() || heldWait->isActive())
        return;
    BeginTransfer();
}

// A stopped run's downloader lets go of its partial file when it hears the
// stop, on its own thread; a run started again at once may look before that.
// Started beside it instead, the row would fetch the video again from zero
// and leave the stopped bytes behind for a later run to finish as a copy.
bool DownVideoThread::WaitForHeldFile()
{
    if (!heldSince.isValid())
        heldSince.start();
    if (heldSince.elapsed() >= HeldFileWaitMs) {
        qDebug() << "the partial file of" << sourceLink << "stays held; starting a file of its own";
        return false;
    }
    heldWait->start(HeldFilePollMs);
    return true;
}

void DownVideoThread::BeginTransfer()
{
    const QUrl url(mediaAddress, QUrl::TolerantMode);
    transfer->SetSource(sourceLink);
    if (!sourceLink.isEmpty() && !isCover) {
        // Every further try asks for a fresh address: the one the task got
        // may have expired by then. Blocks this downloader's own thread.
        const QString link = sourceLink;
        transfer->SetAddressSource([link] {
            return QUrl(AnalysisVideo().AnalyseLink(link).value(QStringLiteral("newFileUrl")), QUrl::TolerantMode);
        });
    }
    // Once this downloader has a file, a resume continues that file, even one
    // paused before its first byte (a fresh start would leave it behind).
    if (!filePath.isEmpty()) {
        if (!transfer->Start(url, filePath, true)) {
            EndWork(OpenFailureText());
            return;
        }
        SetFilePath(transfer->FilePath());
        return;
    }
    BatchFiles::Target target = BatchFiles::FileTarget(saveFolder, title, downloadOptions, isCover != 0);
    if (!targetPath.isEmpty())
        target = {QFileInfo(targetPath).path(), targetPath};
    if (!QDir().mkpath(target.folder)) {
        EndWork(Failure::Text(FailureReason::CannotCreate));
        return;
    }
    // A partial file this link left (a stopped or failed row, a quit) is
    // continued, whatever the repeat filter says: it is not the video yet.
    bool held = false;
    const QString partial = isCover ? QString() : PartialFile::FindResumable(target.path, sourceLink, &held, folderNames.get());
    if (partial.isEmpty() && held && WaitForHeldFile())
        return;
    if (!partial.isEmpty()) {
        if (!transfer->Start(url, partial, true)) {
            EndWork(OpenFailureText());
            return;
        }
        SetFilePath(transfer->FilePath());
        return;
    }
    // This link's video is here already, whole (a rerun into the same
    // folder): it is skipped, never fetched again as "T (2).mp4".
    const QString whole = isCover ? QString() : PartialFile::FindComplete(target.path, sourceLink, folderNames.get());
    if (!whole.isEmpty()) {
        SetFilePath(whole);
        EndWork(Failure::Text(FailureReason::AlreadyExists));
        return;
    }
    if (!isCover && QFileInfo::exists(target.path)
        && BatchFiles::OptionValue(downloadOptions, QStringLiteral("filterRepeat")) != 0) {
        EndWork(Failure::Text(FailureReason::AlreadyExists));
        return;
    }
    // A file already there that the repeat filter lets through is kept: the
    // download takes the next free name ("T (2).mp4") instead of deleting it.
    if (!transfer->Start(url, target.path, false)) {
        EndWork(OpenFailureText());
        return;
    }
    SetFilePath(transfer->FilePath());
}

QString DownVideoThread::OpenFailureText() const
{
    const FailureReason reason = transfer->LastFailure().reason;
    return Failure::Text(reason == FailureReason::Interrupted ? FailureReason::CannotCreate : reason);
}

void DownVideoThread::on_downloadProgress(qlonglong bytesRead, qlonglong totalBytes)
{
    // MediaTransfer counts the whole file, a resumed part included.
    if (!writeBlocked)
        emit Send2TableWidgetInfo(row, bytesRead, totalBytes);
}

void DownVideoThread::on_finished(bool ok)
{
    // The final name, or the partial file that a later run resumes.
    SetFilePath(transfer->FilePath());
    if (ok) {
        succeeded = true;
        EndWork(QString());
        return;
    }
    // A failed cover does not make the video row a failure; its file is left
    // to the next run.
    if (isCover) {
        qDebug() << "cover download failed:" << filePath;
        EndWork(QString());
        return;
    }
    const RetryRule::Failure failure = transfer->LastFailure();
    EndWork(Failure::Text(failure.reason, failure.status));
}

// The error goes out before the done flag: the task's end-of-row report then
// always reaches the page after the row's message.
void DownVideoThread::EndWork(const QString &error)
{
    if (!error.isEmpty())
        emit Send2Error(error);
    workDone = true;
    emit workFinished();
}

void DownVideoThread::SendThreadStop(bool isLock)
{
    pauseRequested = isLock;
    doWork();
}

void DownVideoThread::SendThreadQuit(bool isQuit)
{
    if (!isQuit)
        return;
    writeBlocked = true;
    heldWait->stop();
    StopTransfer();
    // This row's downloader is done with its file: the next run may take it
    // on before this object has gone.
    transfer->Abandon();
    quitRequested = true;
}

void DownVideoThread::SetFilePath(const QString &path)
{
    if (path == filePath)
        return;
    filePath = path;
    if (folderNames && !filePath.isEmpty())
        folderNames->Add(filePath);
    if (!isCover && !filePath.isEmpty())
        emit Send2FilePath(row, filePath);
}

void DownVideoThread::StopTransfer()
{
    if (!writeBlocked)
        return;
    if (transfer->IsRunning()) {
        transfer->Stop();
        resumeOffset = transfer->FileSize();
    }
}
