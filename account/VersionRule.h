#pragma once

#include "Version.h"

#include <QJsonObject>

// Both programs decide the same way whether the service offers a newer
// release: a valid reply, another version text and a later release time.
// A different text with an older or equal time is a rollback, not an update.
inline bool IsNewerVersion(const QJsonObject &reply)
{
    if (reply.value(QStringLiteral("state")).toInt() != 1)
        return false;
    const QString version = reply.value(QStringLiteral("Version")).toString();
    const qint64 time = reply.value(QStringLiteral("Time")).toVariant().toLongLong();
    return version != CurrentVersion && time > ReleaseTime;
}
