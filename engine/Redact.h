#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Debug output must never carry a password, a cookie, a verification code or
// the member token, nor the member's phone number and vipNum from a reply.
namespace Redact {
// The address with the values of secret query keys replaced by "***".
QString url(const QString &address);
// A form body ("a=1&b=2") with the values of secret keys replaced by "***".
QString form(const QString &body);
// A service reply as compact JSON with secret members, at any depth,
// replaced by "***"; a body that is no JSON is kept, bar the member token.
QString reply(const QByteArray &body);
QString reply(const QJsonObject &object);
// Any text with the known member token replaced by "***".
QString text(const QString &line);
}
