#pragma once

#include "BatchFiles.h"
#include "PartialFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QTimer;
class RetryingTransfer;

// Downloads one file of a batch row (the video, or its cover picture) in the
// thread it is moved to. The transfer itself is a RetryingTransfer over
// MediaTransfer: capped read buffer, Range/If-Range resume, a fresh start
// when a resume is answered with the whole file, failure on an error status
// or a short body, and more tries after a dropped, stalled or overloaded one.
class DownVideoThread : public QObject
{
    Q_OBJECT
public:
    DownVideoThread(int row, const QString &saveFolder, const QString &title, const QString &mediaAddress,
                    const BatchFiles::Options &downloadOptions, int isCover, QObject *parent = nullptr);

    // How long a row waits for its link's partial file while another
    // download of this process still holds it: as long as a stopped row's
    // task waits for its downloader to go (CMyRunnable::ThreadWaitMs). A
    // holder that keeps it longer is a download of the same link running
    // beside this one, and this row starts a file of its own.
    static constexpr int HeldFileWaitMs = 3000;
    static constexpr int HeldFilePollMs = 50;

    // Set once the file is finished, failed or skipped; read by the task.
    bool IsWorkDone() const { return workDone; }
    // The file arrived whole (only meaningful once IsWorkDone()).
    bool IsSucceeded() const { return succeeded; }
    // The file this downloader writes (empty before it started).
    QString FilePath() const;
    qint64 ResumeOffset() const { return resumeOffset; }
    // Before the thread starts: begin paused (the batch is paused).
    void SetPaused(bool paused) { pauseRequested = paused; }
    // Before the thread starts: the link the row came from. A partial file
    // whose record names it is resumed, and every further try analyses it
    // again for a fresh media address.
    void SetSource(const QString &link) { sourceLink = link; }
    // Before the thread starts: the final name wanted, instead of one built
    // from the title (a cover takes its video's name).
    void SetTargetPath(const QString &path) { targetPath = path; }
    // Before the thread starts: the names of the run's folders, for the
    // looks for this link's files; its own files are added to them.
    void SetFolderNames(std::shared_ptr<PartialFile::FolderNames> names) { folderNames = std::move(names); }

signals:
    void workFinished();
    void Send2TableWidgetInfo(int row, qlonglong bytesRead, qlonglong totalBytes);
    void Send2Error(QString text);
    // The video's transfer waits for or runs try `tryNumber`; 0: it brings data again.
    void Send2Retry(int row, int tryNumber);
    // The video's file: its partial file while it comes, its final name once
    // it is whole (or the whole file a rerun found already there).
    void Send2FilePath(int row, QString path);

public slots:
    void start1();
    void doWork();
    void on_finished(bool ok);
    void on_downloadProgress(qlonglong bytesRead, qlonglong totalBytes);
    void SendThreadStop(bool isLock);
    void SendThreadQuit(bool isQuit);

private:
    void StopTransfer();
    void SetFilePath(const QString &path);
    void BeginTransfer();
    bool WaitForHeldFile();
    void EndWork(const QString &error);
    QString OpenFailureText() const;

    RetryingTransfer *transfer = nullptr;
    // Looks again for the link's partial file another download still holds.
    QTimer *heldWait = nullptr;
    QElapsedTimer heldSince;
    // True while paused or stopping, so a late reply is not written.
    bool writeBlocked = false;
    QString saveFolder;
    QString filePath;
    QString title;
    QString mediaAddress;
    QString sourceLink;
    QString targetPath;
    std::shared_ptr<PartialFile::FolderNames> folderNames;
    // Size of the partial file when the transfer was last paused; 64-bit,
    // videos above 2 GiB resume like any other.
    qint64 resumeOffset = 0;
    int row = 0;
    bool pauseRequested = false;
    bool quitRequested = false;
    BatchFiles::Options downloadOptions;
    std::atomic_bool workDone{false};
    std::atomic_bool succeeded{false};
    int isCover = 0;
};
