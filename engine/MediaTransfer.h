#pragma once

#include "RetryRule.h"
#include "MediaValidator.h"

#include <QByteArray>
#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTimer;


// Fetches one media address into one file, writing data as it arrives and
// resuming a partial file with a Range request. The data goes into a marked
// partial file (PartialFile: "T.mp4.part" with its record) that gets its
// final name only once it is whole. A reply that is not the requested
// content (an error status, a dropped connection, a short body, the tail of
// a changed file, an HTML or JSON error page) ends as a failure or a fresh
// start and never lands in the file as video data; so does a write the disk
// refuses. Every failure carries its FailureReason.
class MediaTransfer : public QObject
{
    Q_OBJECT
public:
    explicit MediaTransfer(QObject *parent = nullptr);
    ~MediaTransfer() override;

    // Opens a file for `url` and requests it. With `resume` the partial file
    // at `path` is continued: the bytes in it are kept and only the rest is
    // asked for (a file of an older list, under its final name, is first
    // marked partial). Without it (or when that file is gone, or its record
    // names another source) `path` is the final name wanted and a new partial
    // file is created for it, never an existing one reused: a taken name
    // becomes "name (2).ext.part" and so on. FilePath() tells the file; once
    // the download is whole it is the final name. False when no file can be
    // opened (LastFailure() says why).
    bool Start(const QUrl &url, const QString &path, bool resume);
    // What the data belongs to (the link as entered), kept in the partial
    // file's record: a partial file of another source is never continued.
    void SetSource(const QString &source) { m_source = source; }
    // Bytes a file may have at most; 0: no limit. A larger file (announced or
    // as it arrives) fails with FailureReason::SizeLimit and its partial file
    // is removed.
    void SetSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }
    // Aborts the request; the partial file stays on disk, held by this
    // object for its resume (a paused download keeps its file).
    void Stop();
    // Stops for good: as Stop(), and the partial file is no longer held, so
    // the next download of its link (a batch started again right after a
    // stop) continues it at once instead of waiting for this object to go.
    void Abandon();
    bool IsRunning() const { return m_reply != nullptr; }
    qint64 FileSize() const;
    // The file of the last Start(): the partial file, resumed by passing
    // this path back, or the final name once the download is whole.
    QString FilePath() const { return m_file.fileName(); }
    // The final name the partial file is meant to get.
    QString TargetPath() const { return m_target; }
    // Why the last transfer that ended with Send2Finished(false) failed.
    RetryRule::Failure LastFailure() const { return m_failureKind; }
    // What the data in the file came from, once a reply told it. Handing it
    // back before a resuming Start() (after a restart, from another object)
    // makes that resume send If-Range and check the reply against it.
    MediaValidator Validator() const { return m_known; }
    void SetValidator(const MediaValidator &validator) { m_known = validator; }
    // How much of the body the network layer may hold before this object
    // reads it; takes effect at the next request.
    void SetReadBufferBytes(qint64 bytes) { m_readBufferBytes = bytes; }
    // Without a cap Qt keeps the whole body in memory and runs several times
    // slower than a plain client. 512 KiB was as fast as 1 MiB for one
    // 1 GiB file (256 KiB was 1.5x slower) and holds 3 MiB less.
    static constexpr qint64 DefaultReadBufferBytes = 512 << 10;

signals:
    // Bytes of the whole file so far and its expected size (-1 if unknown).
    void Send2Progress(qint64 received, qint64 total);
    void Send2Finished(bool ok);

private slots:
    void on_readyRead();
    void on_downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void on_finished();

private:
    enum class Verdict { Undecided, Accepted, Rejected };

    bool OpenExisting(const QString &path);
    bool CreateFree(const QString &path);
    void WriteRecord();
    bool ClaimFile(const QString &path);
    bool IsMediaReply() const;
    bool LooksLikePage(const QByteArray &head) const;
    bool Exceeds(qint64 bytes) const;
    bool TakeFinalName();
    void SendRequest();
    Verdict JudgeReply();
    bool IsSameRemoteFile() const;
    void RestartWhole();
    bool IsCompleteAlready() const;
    void RememberValidator();
    void ForgetValidator();
    bool CloseFile();
    void Fail(RetryRule::Cause cause, FailureReason reason, const QString &detail);
    void FailFromErrno(const QString &detail, int error);
    void FailStalled();
    void Release();

    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    QFile m_file;
    QString m_target;
    QString m_source;
    // The partial file this object holds against other transfers.
    QString m_claimed;
    qint64 m_sizeLimit = 0;
    qint64 m_readBufferBytes = DefaultReadBufferBytes;
    // This object created the file, so an empty one may be removed again.
    bool m_created = false;
    qint64 m_offset = 0;
    qint64 m_bodyWritten = 0;
    Verdict m_verdict = Verdict::Undecided;
    QString m_failure;
    RetryRule::Failure m_failureKind;
    // Restarted by every sign of life of the reply; when it runs out the
    // server has gone quiet and the try is given up.
    QTimer *m_stallTimer = nullptr;
    // What the partial data came from. A resume sends it as If-Range so a
    // changed file comes back whole; a server that ignores If-Range is caught
    // by comparing the 206 reply with it.
    MediaValidator m_known;
};
