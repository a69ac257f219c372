#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>

class QNetworkReply;

// Fetches the installer into a local file chunk by chunk as data arrives,
// so an installer is never held in memory as a whole, and then its detached
// signature. Both follow redirects alike. Every write and the close are
// checked: an installer the disk did not take whole is a failed download.
class InstallerDownload : public QObject
{
    Q_OBJECT
public:
    explicit InstallerDownload(QObject *parent = nullptr);
    ~InstallerDownload() override;

    // From the first request until Send2Finished or Send2Failed.
    bool IsRunning() const { return !reply.isNull(); }
    // Replaces any earlier file at `path`; false when it cannot be created.
    bool Start(const QString &installerUrl, const QString &signatureUrl, const QString &path);

Q_SIGNALS:
    void Send2Progress(qint64 received, qint64 total);
    // The whole installer is in the file; `signature` is the body of the
    // signature address.
    void Send2Finished(const QString &path, const QByteArray &signature);
    // Nothing usable arrived; the partial installer file is gone.
    void Send2Failed(const QString &reason);

private Q_SLOTS:
    void on_readyRead();
    void on_finished();
    void on_signatureFinished();

private:
    QNetworkReply *Get(const QString &url);
    // The reason a finished reply is not a whole 200 answer, or empty.
    // `announcedBytes` is the length the answer announced (-1 when unknown).
    static QString ReplyFault(QNetworkReply *finished, qint64 bodyBytes, qint64 announcedBytes);
    void Fail(const QString &reason);

    QPointer<QNetworkReply> reply;
    QFile file;
    QString signatureUrl;
    qint64 written = 0;
    qint64 announced = -1;
    QString writeFailure;
};
