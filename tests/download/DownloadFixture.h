#pragma once

#include "FixtureServer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// An analysis service and a media server in one fixture: the link
// "http://share/<name>" resolves to "/m/<name>" titled <name>, unless a test
// scripts the analysis reply itself.
namespace DownloadFixture {

inline QByteArray Media(int size, quint32 seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    // Through a plain pointer: the tests build without optimisation, where
    // QByteArray's operator[] made 32 MiB take 6.3 s instead of 0.8 s.
    char *out = data.data();
    quint32 x = 2463534242u + seed;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x);
    }
    return data;
}

inline QByteArray Sha(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

inline QByteArray FileSha(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? Sha(file.readAll()) : QByteArray();
}

inline QString Link(const QString &name)
{
    return QStringLiteral("http://share/") + name;
}

inline FixtureServer::Reply MediaReply(const QByteArray &body)
{
    FixtureServer::Reply reply;
    reply.body = body;
    reply.contentType = "video/mp4";
    return reply;
}

inline void ServeAnalysis(FixtureServer &server)
{
    const QString base = server.url();
    server.setHandler("/get_jiexi.php", [base](const FixtureServer::Request &request) {
        const QString link = request.query.queryItemValue("url", QUrl::FullyDecoded);
        if (!link.startsWith(Link(QString())))
            return FixtureServer::json("{}");
        const QString name = link.mid(Link(QString()).size());
        const QJsonObject data{{"video", base + "/m/" + name}, {"title", name}};
        return FixtureServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson());
    });
}

}
