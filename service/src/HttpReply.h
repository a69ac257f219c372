#pragma once

#include <QJsonObject>
#include <QString>

#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// Reply writers shared by every endpoint. Application errors travel as JSON
// with HTTP 200: the programs read only the body (a form POST even discards
// anything that is not 200), so the message must arrive in a 200 reply.
namespace HttpReply {

void Json(httplib::Response &res, const QJsonObject &object);
// A JSON text written elsewhere (the catalogue pages write theirs directly).
void JsonText(httplib::Response &res, std::string text);

// {"state":2,"mess":message,"error":code}: state 2 is the refusal every
// calling program understands.
void Refusal(httplib::Response &res, const QString &message, const QString &code = QStringLiteral("refused"));

// A try held back by a limit: the refusal with how long to wait, in the
// text, in `wait` (seconds) and in Retry-After.
void Held(httplib::Response &res, const QString &message, qint64 waitSeconds);

void Html(httplib::Response &res, const QString &html, int status = 200);

void NotFound(httplib::Response &res);

// "http://host:port" as the client addressed this service, so the addresses we
// hand out work whatever name or port the client used.
QString BaseUrl(const httplib::Request &req, const QString &fallback);

// HTML-escapes text for pages.
QString Escape(const QString &text);

} // namespace HttpReply
