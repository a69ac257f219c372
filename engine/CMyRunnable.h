#pragma once

#include "AnalysisVideo.h"
#include "BatchFiles.h"
#include "PartialFile.h"

#include <QObject>
#include <QRunnable>
#include <QSemaphore>
#include <QString>
#include <atomic>
#include <memory>

class DownVideoThread;
class QThread;

// One row of a batch download, run by the global thread pool: resolves the
// link, applies the original-content filter, names the file and hands the
// transfer to a DownVideoThread (a second one fetches the cover). Created on
// the GUI thread, so its slots run there; run() runs on a pool thread. Once
// run() is over the task goes back to the GUI thread to be destroyed, so
// none of its slots can be running while it goes.
class CMyRunnable : public QObject, public QRunnable
{
    Q_OBJECT
public:
    CMyRunnable(int row, const QString &title, const QString &saveFolder, const QString &link,
                const BatchFiles::Options &downloadOptions, const BatchFiles::Options &namePrefixParts,
                QObject *parent = nullptr);
    ~CMyRunnable() override;

    void run() override;

    int Row() const { return row; }
    // Before the task runs: the names of its run's folders (one listing a
    // folder for the whole run), handed to its downloaders.
    void SetFolderNames(std::shared_ptr<PartialFile::FolderNames> names) { folderNames = std::move(names); }
    // Off: a finished download is only noticed by the once-a-second poll
    // (for measurements that compare both ways); on by default.
    static void SetWakeOnDone(bool wakeOnDone);
    // The program quits: every task there is, of any batch, running or
    // queued (also one whose batch has ended and that only fetches its
    // cover), stops at once; tasks made later do nothing. GUI thread.
    static void QuitAll();
    // Tasks not yet destroyed.
    static int LiveCount();
    // How long a task's end waits for each of its downloader threads.
    static constexpr int ThreadWaitMs = 3000;

signals:
    void Send2ThreadRerror(int row, QString text);
    void Send2StopVideoDown(bool isLock);
    void Send2CloseVideoDown(bool isLock);
    void Send2DownWan();
    void Save2VideoProInfo(int row, qlonglong bytesRead, qlonglong totalBytes);
    // The video waits for or runs try `tryNumber` after a failed one; 0: data flows again.
    void Save2VideoRetry(int row, int tryNumber);
    // The row's file (partial while it comes), also after a stop: it is
    // where the next start continues.
    void Save2VideoFile(int row, QString path);

public slots:
    void SaveVideoProInfo(int row, qlonglong bytesRead, qlonglong totalBytes);
    void SendThreadStop(bool isLock);
    void SendThreadQuit(bool isQuit);
    void on_Error(QString text);
    void SaveVideoRetry(int row, int tryNumber);

private:
    void Body();
    void Skip(const QString &text);
    QThread *StartDownloader(const QString &title, const QString &address, int isCover,
                             const QString &targetPath = QString());
    void WaitFor(const std::atomic_bool &done);

    std::shared_ptr<PartialFile::FolderNames> folderNames;
    AnalysisVideo *analysis = nullptr;
    AnalysisVideo::Result analysisResult;
    int row = 0;
    // The downloaders live in these threads and are deleted there when the
    // threads end; the task keeps only what they reported.
    QThread *videoThread = nullptr;
    QThread *coverThread = nullptr;
    std::atomic_bool videoDone{false};
    std::atomic_bool videoSucceeded{false};
    std::atomic<qint64> videoBytes{-1};
    // The video's final name once it is whole (its cover takes the same).
    QString videoPath;
    std::atomic_bool coverDone{false};
    std::atomic_bool quitRequested{false};
    QString saveFolder;
    QString link;
    QString title;
    BatchFiles::Options downloadOptions;
    BatchFiles::Options namePrefixParts;
    std::atomic_bool downloadComplete{false};
    std::atomic_bool videoStarted{false};
    std::atomic_bool coverStarted{false};
    std::atomic_bool errorReported{false};
    // The batch is paused: a transfer that starts now starts paused.
    std::atomic_bool pauseRequested{false};
    // Released when a downloader is done or the task is told to quit, so the
    // poll ends at once instead of on its next second.
    QSemaphore wake;
};
