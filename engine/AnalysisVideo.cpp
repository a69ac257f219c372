#include "AnalysisVideo.h"

#include "ServiceClient.h"
#include "ServiceConfig.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

namespace {

// Members of another JSON type count as absent.
QString StringMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// The media address comes from outside; anything but a web address (a local
// file, a resource) would be copied into the user's folder as a "video".
QString MediaAddress(const QJsonObject &reply)
{
    const QString address = StringMember(reply, QStringLiteral("video"));
    const QString scheme = QUrl(address, QUrl::TolerantMode).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? address : QString();
}

}

AnalysisVideo::AnalysisVideo(QObject *parent)
    : QObject(parent)
    , m_baseUrl(ServiceConfig::analysisUrl(QStringLiteral("/get_jiexi.php")) + QStringLiteral("?url="))
{
}

QString AnalysisVideo::RequestUrl(const QString &link) const
{
    return m_baseUrl + ServiceClient::Encode(link);
}

AnalysisVideo::Result AnalysisVideo::AnalyseLink(const QString &link) const
{
    const ServiceClient comm;
    return ReadReply(comm.ParseReplyObject(comm.HttpGet(RequestUrl(link))));
}

AnalysisVideo::Result AnalysisVideo::ReadReply(const QJsonObject &reply)
{
    if (reply.isEmpty())
        return {};
    return {
        {QStringLiteral("newFileUrl"), MediaAddress(reply)},
        {QStringLiteral("newFileTitle"), StringMember(reply, QStringLiteral("title"))},
        {QStringLiteral("newFileImg"), StringMember(reply, QStringLiteral("img"))},
        {QStringLiteral("newFileOriginal"), StringMember(reply, QStringLiteral("original"))},
    };
}
