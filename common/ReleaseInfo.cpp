#include "ReleaseInfo.h"

#include "Comm.h"
#include "ServiceConfig.h"
#include "Version.h"

#include <QJsonValue>

#include <cmath>

namespace {

// Seconds since 1970; a value no clock can show (not finite, or beyond the
// range of the count) means no time, rather than an undefined conversion.
qint64 SecondsOf(const QJsonValue &value)
{
    const double seconds = value.toDouble();
    return std::isfinite(seconds) && std::fabs(seconds) < 9.0e18 ? qint64(seconds) : 0;
}

}

ReleaseInfo ReleaseInfo::FromReply(const QJsonObject &reply)
{
    ReleaseInfo info;
    info.state = reply.value(QStringLiteral("state")).toInt();
    info.version = reply.value(QStringLiteral("Version")).toString();
    info.time = SecondsOf(reply.value(QStringLiteral("Time")));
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
