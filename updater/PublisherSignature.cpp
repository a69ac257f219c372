/*
 * Decodes the configured publisher key and the served signature from base64 and hands both to the
 * installer check; the signature's address is derived from the installer's own.
 */
#include "PublisherSignature.h"

#include "CodeSignature.h"
#include "Comm.h"
#include "ServiceConfig.h"

#include <QUrl>

namespace PublisherSignature {

QByteArray Key()
{
    return QByteArray::fromBase64(
        Comm().GetConfigValue(ServiceConfig::SettingsFile, QStringLiteral("/Update/PublisherKey")).trimmed().toLatin1());
}

QString SignatureUrl(const QString &installerUrl)
{
    QUrl url(installerUrl, QUrl::TolerantMode);
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

bool Check(const QString &installerPath, const QByteArray &signatureBody, const QByteArray &key)
{
    // An empty key refuses the installer before its file is looked at.
    if (key.isEmpty())
        return false;
    return CodeSignature::Verify(installerPath, QByteArray::fromBase64(signatureBody.trimmed()), key);
}

}
