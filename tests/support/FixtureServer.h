#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrlQuery>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace httplib { class Server; struct Request; struct Response; }

// A real HTTP server on 127.0.0.1 that tests script route by route. It
// records every request and can misbehave on purpose: wrong status, delay,
// never answer, ignore Range, drop the connection mid-body.
class FixtureServer
{
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json; charset=utf-8";
        QMap<QByteArray, QByteArray> headers;
        int delayMs = 0;
        bool neverAnswer = false;   // hold the request until the server stops
        bool ignoreRange = false;   // answer 200 with the whole body despite Range
        qint64 dropAfter = -1;      // close the connection after this many body bytes
        bool chunked = false;       // send the body in chunks, without a length
    };
    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QByteArray body;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QUrlQuery form() const { return QUrlQuery(QString::fromUtf8(body)); }
    };
    using Handler = std::function<Reply(const Request &)>;

    FixtureServer();
    ~FixtureServer();
    FixtureServer(const FixtureServer &) = delete;
    FixtureServer &operator=(const FixtureServer &) = delete;

    int port() const { return m_port; }
    QString url(const QString &pathAndQuery = QString()) const;

    void setReply(const QString &path, const Reply &reply);
    void setHandler(const QString &path, Handler handler);
    static Reply json(const QByteArray &body, int status = 200);

    QList<Request> requests() const;
    QList<Request> requests(const QString &path) const;
    void clearRequests();

private:
    void serve(const httplib::Request &req, httplib::Response &res);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic_bool m_stopping{false};
    mutable QMutex m_mutex;
    QMap<QString, Handler> m_handlers;
    QList<Request> m_requests;
};
