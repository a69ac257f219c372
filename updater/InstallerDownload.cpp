#include "InstallerDownload.h"

#include <QNetworkReply>
#include <QNetworkRequest>

InstallerDownload::InstallerDownload(QObject *parent)
    : QObject(parent)
{
}

bool InstallerDownload::Start(const QString &url, const QString &path)
{
    if (IsRunning())
        return false;
    file.setFileName(path);
    if (file.exists())
        file.remove(); // the new installer must never carry bytes of an old one
    if (!file.open(QIODevice::Append))
        return false;

    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply = network.get(request);
    reply->setReadBufferSize(1 << 20);
    connect(reply, &QNetworkReply::readyRead, this, &InstallerDownload::on_readyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &InstallerDownload::Send2Progress);
    connect(reply, &QNetworkReply::finished, this, &InstallerDownload::on_finished);
    return true;
}

void InstallerDownload::on_readyRead()
{
    file.write(reply->readAll());
}

void InstallerDownload::on_finished()
{
    file.write(reply->readAll());
    file.close();
    reply->deleteLater();
    reply = nullptr;
    Q_EMIT Send2Finished(file.fileName());
}
