#include "ReleaseInfo.h"

#include "Comm.h"
#include "ServiceConfig.h"
#include "Version.h"

ReleaseInfo ReleaseInfo::FromReply(const QJsonObject &reply)
{
    ReleaseInfo info;
    info.state = reply.value(QStringLiteral("state")).toInt();
    info.version = reply.value(QStringLiteral("Version")).toString();
    info.time = qint64(reply.value(QStringLiteral("Time")).toDouble());
    info.updateContent = reply.value(QStringLiteral("UpdateContent")).toString();
    info.downloadUri = reply.value(QStringLiteral("DownloadUri")).toString();
    return info;
}

ReleaseInfo ReleaseInfo::Fetch()
{
    const Comm comm;
    return FromReply(comm.ParseReplyObject(comm.HttpGet(ServiceConfig::apiUrl(QStringLiteral("/version/down_update.php")))));
}

bool ReleaseInfo::IsNewerThanThisProgram() const
{
    return state == 1 && version != CurrentVersion && time > ReleaseTime;
}
