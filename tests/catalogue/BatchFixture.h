/*
 * Answers link lookups and serves the matching media for batch tests. Add() records a video under
 * a name and registers its media and cover with the server; the lookup handler later turns a link
 * back into that name and replies with the addresses. The map of videos is shared between both and
 * guarded by the mutex.
 */
#pragma once

#include "DownloadFixture.h"
#include "FixtureServer.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QString>

// An analysis service and a media server in one fixture. A link
// "http://share/<name>" resolves to the media "/m/<name>.mp4" and the cover
// "/m/<name>.png", titled <name>; a test may change what a link resolves to.
class BatchFixture
{
public:
    // An unknown video stays in the map but is answered like a link that was never added.
    struct Video {
        QString title;
        QByteArray media;
        QByteArray cover;
        QString original;
        bool withCover = true;
        bool unknown = false;
    };

    explicit BatchFixture(FixtureServer &server)
        : m_server(server)
    {
        // The handler keeps a pointer to this fixture, so the fixture must exist for as long as
        // lookups can arrive.
        server.setHandler("/get_jiexi.php", [this](const FixtureServer::Request &request) {
            const QString link = request.query.queryItemValue("url", QUrl::FullyDecoded);
            QMutexLocker lock(&m_mutex);
            const QString name = link.mid(QStringLiteral("http://share/").size());
            if (!m_videos.contains(name) || m_videos.value(name).unknown)
                return FixtureServer::json("{}");
            const Video video = m_videos.value(name);
            QJsonObject data{{"video", m_server.url("/m/" + name + ".mp4")},
                             {"title", video.title},
                             {"original", video.original}};
            // Without a cover the key is left out entirely, not sent empty.
            if (video.withCover)
                data.insert("img", m_server.url("/m/" + name + ".png"));
            return FixtureServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson());
        });
    }

    static QString Link(const QString &name) { return QStringLiteral("http://share/") + name; }

    void Add(const QString &name, const Video &video)
    {
        {
            // The inner block releases the lock before the server is called, so the two setReply()
            // calls run without it. Adding a name again replaces its entry.
            QMutexLocker lock(&m_mutex);
            m_videos.insert(name, video);
        }
        m_server.setReply("/m/" + name + ".mp4", Media(video.media, "video/mp4"));
        m_server.setReply("/m/" + name + ".png", Media(video.cover, "image/png"));
    }

    static FixtureServer::Reply Media(const QByteArray &body, const QByteArray &type)
    {
        FixtureServer::Reply reply;
        reply.body = body;
        reply.contentType = type;
        return reply;
    }

    static QByteArray Bytes(int size, quint32 seed = 0) { return DownloadFixture::Media(size, seed); }
    static QByteArray Sha(const QByteArray &data) { return DownloadFixture::Sha(data); }
    static QByteArray FileSha(const QString &path) { return DownloadFixture::FileSha(path); }

private:
    FixtureServer &m_server;
    QMutex m_mutex;
    QMap<QString, Video> m_videos;
};
