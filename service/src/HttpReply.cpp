/*
 * Fills in status, headers and body for the service's replies, and works out the base address for
 * the links it hands out. Refusal, Held and NotFound build an object and pass it through Json,
 * which sets status 200, so a different status has to be set after that call.
 */
#include "HttpReply.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <httplib.h>

#include <string>

namespace HttpReply {

void Json(httplib::Response &res, const QJsonObject &object)
{
    res.status = 200;
    res.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=utf-8");
}

void JsonText(httplib::Response &res, std::string text)
{
    res.status = 200;
    // Moved straight into the body, so a long listing handed over as a temporary is not copied.
    res.body = std::move(text);
    res.set_header("Content-Type", "application/json; charset=utf-8");
}

void Refusal(httplib::Response &res, const QString &message, const QString &code)
{
    Json(res, QJsonObject{{"state", 2}, {"mess", message}, {"error", code}});
}

void Held(httplib::Response &res, const QString &message, qint64 waitSeconds)
{
    Json(res, QJsonObject{{"state", 2}, {"mess", message}, {"error", "too_many_failures"}, {"wait", waitSeconds}});
    res.set_header("Retry-After", std::to_string(waitSeconds));
}

void Html(httplib::Response &res, const QString &html, int status)
{
    res.status = status;
    res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

void NotFound(httplib::Response &res)
{
    Json(res, QJsonObject{{"state", 404}, {"mess", QStringLiteral("接口不存在")}, {"error", "not_found"}});
    // Must follow Json, which has just written 200.
    res.status = 404;
}

QString BaseUrl(const httplib::Request &req, const QString &fallback)
{
    // Accepts a name or IPv4 address, or an IPv6 address in brackets, each with an optional port.
    // An empty Host, or one holding a slash or a space, gives the fallback, so such text never
    // reaches a link.
    static const QRegularExpression hostPattern(QStringLiteral("^[A-Za-z0-9.\\-]{1,253}(:[0-9]{1,5})?$|^\\[[0-9A-Fa-f:.]{2,45}\\](:[0-9]{1,5})?$"));
    const QString host = QString::fromStdString(req.get_header_value("Host"));
    if (!hostPattern.match(host).hasMatch())
        return fallback;
    return QStringLiteral("http://") + host;
}

QString Escape(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace HttpReply
