/*
 * Keeps one token for the whole process behind a mutex and puts it on requests whose scheme, host
 * and port match a configured service address. Authorize works on the copy Value returns, so the
 * lock is not held while the header is built.
 */
#include "MemberToken.h"

#include "ServiceConfig.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace {

QMutex g_mutex;
QString g_token;

bool SameOrigin(const QUrl &url, const QUrl &host)
{
    const auto defaultPort = [](const QUrl &u) {
        return u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    };
    return host.isValid() && !host.host().isEmpty()
           && url.scheme().compare(host.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(host.host(), Qt::CaseInsensitive) == 0
           && url.port(defaultPort(url)) == host.port(defaultPort(host));
}

}

namespace MemberToken {

void Set(const QString &token)
{
    // A bearer token is a short run of base64-like characters; anything else
    // from a reply (line breaks above all) must never reach a request header.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9._~+/-]{1,4096}=*$"));
    const QString value = token.trimmed();
    const QMutexLocker lock(&g_mutex);
    // A malformed token also erases the previous one; Clear relies on this, since an empty string
    // fails the pattern.
    g_token = shape.match(value).hasMatch() ? value : QString();
}

void Clear()
{
    Set(QString());
}

QString Value()
{
    const QMutexLocker lock(&g_mutex);
    return g_token;
}

bool IsServiceAddress(const QUrl &url)
{
    return SameOrigin(url, QUrl(ServiceConfig::apiHost())) || SameOrigin(url, QUrl(ServiceConfig::analysisHost()));
}

void Authorize(QNetworkRequest &request)
{
    const QString token = Value();
    if (token.isEmpty() || !IsServiceAddress(request.url()))
        return;
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
}

}
