#pragma once

#include "Comm.h"
#include "LocalService.h"
#include "httpfile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

// Catalogue videos of a running local service, as a user would paste them,
// and its test-mode fault switches for every file reply.
namespace ServiceVideos {

struct Video {
    QString link;
    QString title;
    QString media;
    qint64 size = 0;
};

// `count` videos of at least `minSize` bytes with titles that differ.
inline QList<Video> Pick(const LocalService &service, int count, qint64 minSize)
{
    const Comm comm;
    QList<Video> videos;
    QSet<QString> titles;
    for (int platform = 1; platform <= 12 && videos.size() < count; ++platform) {
        const QJsonObject page = comm.ParseReplyObject(
            comm.HttpGet(service.url(QStringLiteral("/get_new_video.php?pingtai=%1").arg(platform))));
        for (const QJsonValue row : page.value("mess").toObject().value("article").toArray()) {
            const QString link = row.toObject().value("url").toString();
            const QJsonObject analysis = comm.ParseReplyObject(
                comm.HttpGet(service.url("/get_jiexi.php?url=") + Comm::Encode(link)));
            const Video video{link, analysis.value("title").toString(), analysis.value("video").toString(),
                              httpfile::RemoteSize(analysis.value("video").toString(), 1)};
            if (video.size < minSize || video.size > 64 * 1024 * 1024 || titles.contains(video.title))
                continue;
            titles.insert(video.title);
            videos.append(video);
            if (videos.size() == count)
                break;
        }
    }
    return videos;
}

// Replaces the fault defaults by `query` ("fault_drop=1000&…"; empty: none)
// and returns the service's answer.
inline QJsonObject SetFaults(const LocalService &service, const QString &query)
{
    const Comm comm;
    comm.HttpGet(service.url("/test/faults?reset=1"));
    if (query.isEmpty())
        return QJsonObject();
    return comm.ParseReplyObject(comm.HttpGet(service.url("/test/faults?") + query)).value("mess").toObject();
}

// GETs of `media` answered with the counted fault status so far.
inline int StatusAnswered(const LocalService &service, const QString &media)
{
    const Comm comm;
    const QJsonObject mess =
        comm.ParseReplyObject(comm.HttpGet(service.url("/test/faults"))).value("mess").toObject();
    return mess.value("status_answered").toObject().value(QUrl(media).path()).toInt();
}

}
