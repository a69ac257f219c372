#pragma once

#include <QByteArray>
#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;


// Fetches one media address into one file, writing data as it arrives and
// resuming a partial file with a Range request. A reply that is not the
// requested content (an error status, a dropped connection, a short body)
// ends as a failure and never lands in the file as video data.
class MediaTransfer : public QObject
{
    Q_OBJECT
public:
    explicit MediaTransfer(QObject *parent = nullptr);
    ~MediaTransfer() override;

    // Opens `path` and requests `url`. With `resume` the bytes already in the
    // file are kept and only the rest is asked for; otherwise the file starts
    // empty. False when the file cannot be opened.
    bool Start(const QUrl &url, const QString &path, bool resume);
    // Aborts the request; the partial file stays on disk.
    void Stop();
    bool IsRunning() const { return m_reply != nullptr; }
    qint64 FileSize() const;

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

    Verdict JudgeReply();
    bool IsCompleteAlready() const;
    void RememberValidator();
    void Fail(const QString &reason);
    void Release();

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    qint64 m_offset = 0;
    qint64 m_bodyWritten = 0;
    Verdict m_verdict = Verdict::Undecided;
    QString m_failure;
    // ETag or Last-Modified of the file the partial data came from; a resume
    // sends it as If-Range so a changed file comes back whole.
    QByteArray m_validator;
};
