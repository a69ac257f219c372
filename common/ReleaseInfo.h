#pragma once

#include <QJsonObject>
#include <QString>

// The newest release as the version endpoint announces it. Both programs ask
// the endpoint themselves and apply the same rule to its answer.
struct ReleaseInfo {
    int state = 0;
    QString version;
    qint64 time = 0;
    QString updateContent;
    QString downloadUri;

    static ReleaseInfo FromReply(const QJsonObject &reply);
    // GET of the version endpoint on the API host; an unreachable service
    // yields a ReleaseInfo that announces nothing.
    static ReleaseInfo Fetch();

    bool IsNewerThanThisProgram() const;
};
