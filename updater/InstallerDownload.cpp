#include "InstallerDownload.h"

#include "ThreadNetwork.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// The signature is one line of base64; anything much larger is not one.
const qint64 kMaxSignatureBytes = 4096;

}

InstallerDownload::InstallerDownload(QObject *parent)
    : QObject(parent)
{
}

// The manager is the thread's and outlives this object: a reply still
// running would go on downloading for no one.
InstallerDownload::~InstallerDownload()
{
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QNetworkReply *InstallerDownload::Get(const QString &url)
{
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *started = ThreadNetwork::manager()->get(request);
    started->setReadBufferSize(1 << 20);
    return started;
}

bool InstallerDownload::Start(const QString &installerUrl, const QString &signatureAddress, const QString &path)
{
    if (IsRunning())
        return false;
    file.setFileName(path);
    if (file.exists())
        file.remove(); // the new installer must never carry bytes of an old one
    // Unbuffered, so a write the disk refuses fails in the call that made it.
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        return false;
    signatureUrl = signatureAddress;
    written = 0;
    announced = -1;
    writeFailure.clear();

    reply = Get(installerUrl);
    connect(reply, &QNetworkReply::readyRead, this, &InstallerDownload::on_readyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        announced = total;
        Q_EMIT Send2Progress(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, &InstallerDownload::on_finished);
    return true;
}

void InstallerDownload::on_readyRead()
{
    const QByteArray data = reply->readAll();
    if (!writeFailure.isEmpty())
        return;
    if (file.write(data) != data.size()) {
        writeFailure = QStringLiteral("cannot write ") + file.fileName() + QStringLiteral(": ") + file.errorString();
        reply->abort();
        return;
    }
    written += data.size();
}

QString InstallerDownload::ReplyFault(QNetworkReply *finished, qint64 bodyBytes, qint64 announcedBytes)
{
    if (finished->error() != QNetworkReply::NoError)
        return finished->errorString();
    const int status = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return QStringLiteral("HTTP status %1").arg(status);
    // Only a shortfall counts: after a redirect Qt may still announce the
    // redirect's own length (0) for the whole body that followed.
    if (announcedBytes > bodyBytes)
        return QStringLiteral("short body: %1 of %2 bytes").arg(bodyBytes).arg(announcedBytes);
    return QString();
}

void InstallerDownload::on_finished()
{
    if (reply->bytesAvailable() > 0)
        on_readyRead();
    QString failure = writeFailure.isEmpty() ? ReplyFault(reply, written, announced) : writeFailure;
    file.close();
    if (failure.isEmpty() && file.error() != QFileDevice::NoError)
        failure = QStringLiteral("cannot close ") + file.fileName() + QStringLiteral(": ") + file.errorString();
    reply->deleteLater();
    if (!failure.isEmpty())
        return Fail(failure);

    reply = Get(signatureUrl);
    connect(reply, &QNetworkReply::finished, this, &InstallerDownload::on_signatureFinished);
}

void InstallerDownload::on_signatureFinished()
{
    const QByteArray signature = reply->read(kMaxSignatureBytes);
    const QString failure = ReplyFault(reply, signature.size(), -1);
    reply->deleteLater();
    if (!failure.isEmpty())
        return Fail(QStringLiteral("signature: ") + failure);
    reply = nullptr;
    Q_EMIT Send2Finished(file.fileName(), signature);
}

void InstallerDownload::Fail(const QString &reason)
{
    qDebug() << "installer download failed:" << reason;
    reply = nullptr;
    // An unverified part of an installer is of no use to anyone.
    file.remove();
    Q_EMIT Send2Failed(reason);
}
