#include "PublisherSignature.h"

#include "CodeSignature.h"
#include "Comm.h"
#include "ServiceConfig.h"

#include <QDebug>

namespace PublisherSignature {

bool Check(const QString &installerPath, const QString &installerUrl)
{
    const Comm comm;
    const QByteArray key = QByteArray::fromBase64(
        comm.GetConfigValue(ServiceConfig::SettingsFile, QStringLiteral("/Update/PublisherKey")).trimmed().toLatin1());
    if (key.isEmpty()) {
        qDebug() << "no publisher key configured; the installer cannot be trusted";
        return false;
    }
    const QByteArray signature = QByteArray::fromBase64(comm.HttpGet(installerUrl + QStringLiteral(".sig")).trimmed());
    return CodeSignature::Verify(installerPath, signature, key);
}

}
