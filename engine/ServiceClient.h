#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <functional>

class QNetworkReply;
class QObject;

// The service's HTTP calls, its reply reader and the settings file, without
// any widget: the engine's workers and a command-line program use it, and
// `Comm` hands its own HTTP calls to it. Everything is created in the calling
// thread, so any thread with an event loop may use it.
class ServiceClient
{
public:
    // Blocks in a local event loop until the reply, the time limit or the
    // calling thread's interruption request; empty then.
    QByteArray HttpGet(const QString &url) const;
    // The same GET without waiting: `done` gets the body (empty past the time
    // limit) on the calling thread's event loop, as long as `context` lives.
    // Cancel() the returned reply to drop it; `done` is then not called.
    QNetworkReply *HttpGetAsync(const QString &url, QObject *context,
                                std::function<void(const QByteArray &)> done) const;
    static void Cancel(QNetworkReply *reply);
    // Empty unless the service answered 200.
    QByteArray HttpPost(const QString &url, const QByteArray &body) const;
    // The reply's "data" object, the whole object when there is none, empty
    // for anything that is not a JSON object.
    QJsonObject ParseReplyObject(const QByteArray &body) const;

    static QString GetConfigValue(const QString &iniPath, const QString &key);
    static void SetConfigValue(const QString &iniPath, const QString &key, const QString &value);

    // Percent-encodes one value for a query string or a form body.
    static QString Encode(const QString &value);
};
