#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

class QNetworkReply;

// Fetches the installer into a local file chunk by chunk as data arrives,
// so an installer is never held in memory as a whole.
class InstallerDownload : public QObject
{
    Q_OBJECT
public:
    explicit InstallerDownload(QObject *parent = nullptr);

    bool IsRunning() const { return !reply.isNull(); }
    // Replaces any earlier file at `path`; false when it cannot be created.
    bool Start(const QString &url, const QString &path);

Q_SIGNALS:
    void Send2Progress(qint64 received, qint64 total);
    void Send2Finished(const QString &path);

private Q_SLOTS:
    void on_readyRead();
    void on_finished();

private:
    QNetworkAccessManager network;
    QPointer<QNetworkReply> reply;
    QFile file;
};
