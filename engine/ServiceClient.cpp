/*
 * Sends GET and POST requests through the calling thread's network manager, and reads JSON replies
 * and INI settings. The blocking calls wait in a local event loop that a finished reply, a timer
 * or an interruption request ends; the asynchronous GET hangs its time limit and its body handler
 * on the reply itself. A request that is given up yields an empty body, which ParseReplyObject()
 * turns into an empty object.
 */
#include "ServiceClient.h"

#include "MemberToken.h"
#include "ServiceConfig.h"
#include "ThreadNetwork.h"
#include "Timing.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

// Waits in a local event loop until the reply finishes or `limitMs` passes.
// A worker thread that is asked to stop stops waiting too, so a silent
// server never holds up the thread's owner. Returns false when the reply
// did not finish; it is then aborted.
bool waitForReply(QNetworkReply *reply, int limitMs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // An interruption request is a flag without a signal, so it is polled: the wait ends within
    // about 50 ms of it.
    QTimer stopWatch;
    QThread *const thread = QThread::currentThread();
    QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&loop, thread] {
        if (thread->isInterruptionRequested())
            loop.quit();
    });
    timer.start(limitMs);
    stopWatch.start(50);
    // A reply that has already finished emits nothing more; entering the loop for it would sit out
    // the whole limit.
    if (!reply->isFinished() && !thread->isInterruptionRequested())
        loop.exec();
    if (reply->isFinished())
        return true;
    QObject::disconnect(reply, nullptr, &loop, nullptr);
    reply->abort();
    return false;
}

// Every request of this class goes out through here: a request to the
// service carries the signed-in member's token.
QNetworkRequest serviceRequest(const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    MemberToken::Authorize(request);
    return request;
}

}

QByteArray ServiceClient::HttpGet(const QString &url) const
{
    // The manager leaves its replies to the caller, so the pointer deletes this one on every way
    // out.
    const std::unique_ptr<QNetworkReply> reply(ThreadNetwork::manager()->get(serviceRequest(url)));
    if (!waitForReply(reply.get(), ServiceConfig::httpGetTimeoutMs())) {
        qDebug() << "http GET gave up (time limit or stop request)";
        return {};
    }
    return reply->readAll();
}

QNetworkReply *ServiceClient::HttpGetAsync(const QString &url, QObject *context,
                                           std::function<void(const QByteArray &)> done) const
{
    QNetworkReply *const reply = ThreadNetwork::manager()->get(serviceRequest(url));
    // As the reply's child, the timer is deleted with it and cannot fire on a dead reply.
    auto *const limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [reply] {
        qDebug() << "http GET gave up (time limit)";
        // Set before abort(), which emits finished() at once: the handler below reads the mark to
        // tell a timeout from an error reply.
        reply->setProperty("brindlexTimedOut", true);
        reply->abort();
    });
    limit->start(ServiceConfig::httpGetTimeoutMs());
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done] {
        // An error status still has a body worth reading; a reply cut off by
        // the time limit has none.
        const QByteArray body = reply->property("brindlexTimedOut").toBool() ? QByteArray() : reply->readAll();
        // The reply is still emitting finished() here, so its deletion has to wait for the event
        // loop.
        reply->deleteLater();
        done(body);
    });
    return reply;
}

void ServiceClient::Cancel(QNetworkReply *reply)
{
    if (!reply)
        return;
    // Must precede abort(), whose finished() would otherwise run `done`. The handler that deletes
    // the reply goes with the connection, hence the deleteLater() below.
    QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
    reply->abort();
    reply->deleteLater();
}

QByteArray ServiceClient::HttpPost(const QString &url, const QByteArray &body) const
{
    QNetworkRequest request = serviceRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    const std::unique_ptr<QNetworkReply> reply(ThreadNetwork::manager()->post(request, body));
    if (!waitForReply(reply.get(), Timing::values().postTimeoutMs)) {
        qDebug() << "http请求超时 ";
        return {};
    }
    // Qt reports statuses from 400 up as errors, so the check for 200 below is left to drop
    // replies such as a 204.
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "http请求出错 : " << reply->errorString();
        return {};
    }
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug() << "服务器返回的Code : " << code;
    return code == 200 ? reply->readAll() : QByteArray();
}

QJsonObject ServiceClient::ParseReplyObject(const QByteArray &body) const
{
    // The round trip through QString replaces malformed bytes with U+FFFD; the JSON parser would
    // reject the whole reply for one of them.
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8());
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    if (object.isEmpty())
        return {};
    if (!object.contains(QStringLiteral("data")))
        return object;
    const QJsonValue data = object.value(QStringLiteral("data"));
    // {"data":{"a":1}} gives {"a":1} and {"code":0} comes back whole, while a "data" that is a
    // list, a text or null gives an empty object.
    return data.isObject() ? data.toObject() : QJsonObject();
}

QString ServiceClient::GetConfigValue(const QString &iniPath, const QString &key)
{
    const QSettings settings(iniPath, QSettings::IniFormat);
    return settings.value(key).toString();
}

void ServiceClient::SetConfigValue(const QString &iniPath, const QString &key, const QString &value)
{
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.setValue(key, value);
}

QString ServiceClient::Encode(const QString &value)
{
    // Separators are encoded too, "a&b" becoming "a%26b", so pass single values, not a whole
    // query.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
