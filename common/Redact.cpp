/*
 * Masks secrets in text meant for debug output. Addresses and form bodies are masked by key, JSON
 * replies by member name at any depth. Each result then passes through text, which also replaces
 * the current member token wherever it appears; a body that is not JSON gets this last step alone.
 */
#include "Redact.h"

#include "MemberToken.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {

const QString Mask = QStringLiteral("***");

bool isSecretKey(const QString &key)
{
    static const QStringList secrets = {
        QStringLiteral("passwd"), QStringLiteral("password"), QStringLiteral("pwd"),
        QStringLiteral("cookie"), QStringLiteral("verification"), QStringLiteral("code"),
        QStringLiteral("token"), QStringLiteral("access_token"), QStringLiteral("authorization"), QStringLiteral("device"),
    };
    // The whole key has to match, in any case: "Token" does, "tokenType" does not.
    return secrets.contains(key.toLower());
}

// Members of a reply that identify the member: with both, anyone could
// speak for the member to a service that asks no more.
bool isSecretMember(const QString &key)
{
    static const QStringList members = {QStringLiteral("phone"), QStringLiteral("vipnum")};
    return isSecretKey(key) || members.contains(key.toLower());
}

QString maskPairs(const QString &pairs)
{
    QStringList parts = pairs.split(QLatin1Char('&'));
    for (QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        // Only the first equals sign splits a pair, so "a=1&pwd=x=y" becomes "a=1&pwd=***". Parts
        // with no equals sign or an empty key stay as they are.
        if (eq > 0 && isSecretKey(part.left(eq)))
            part = part.left(eq + 1) + Mask;
    }
    return parts.join(QLatin1Char('&'));
}

// Declared ahead because maskObject and maskValue call each other for nested values.
QJsonValue maskValue(const QJsonValue &value);

QJsonObject maskObject(const QJsonObject &object)
{
    QJsonObject masked;
    // A secret member is replaced whole, even when it holds an object or array; other values are
    // searched further. {"code":1,"list":[{"phone":"5"}]} becomes
    // {"code":"***","list":[{"phone":"***"}]}.
    for (auto it = object.begin(); it != object.end(); ++it)
        masked.insert(it.key(), isSecretMember(it.key()) ? QJsonValue(Mask) : maskValue(it.value()));
    return masked;
}

QJsonValue maskValue(const QJsonValue &value)
{
    if (value.isObject())
        return maskObject(value.toObject());
    if (value.isArray()) {
        QJsonArray masked;
        for (const QJsonValue &item : value.toArray())
            masked.append(maskValue(item));
        return masked;
    }
    return value;
}

}

namespace Redact {

QString url(const QString &address)
{
    const int q = address.indexOf(QLatin1Char('?'));
    if (q < 0)
        return text(address);
    const int hash = address.indexOf(QLatin1Char('#'), q);
    // The fragment is cut off first so that it is not swallowed by the last value: in "/p?pwd=1#x"
    // the query is the 5 characters "pwd=1", and the result is "/p?pwd=***#x".
    const QString query = hash < 0 ? address.mid(q + 1) : address.mid(q + 1, hash - q - 1);
    const QString fragment = hash < 0 ? QString() : address.mid(hash);
    return text(address.left(q + 1) + maskPairs(query) + fragment);
}

QString form(const QString &body)
{
    return text(maskPairs(body));
}

QString reply(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return reply(document.object());
    if (document.isArray())
        return text(QString::fromUtf8(QJsonDocument(maskValue(document.array()).toArray()).toJson(QJsonDocument::Compact)));
    return text(QString::fromUtf8(body));
}

QString reply(const QJsonObject &object)
{
    return text(QString::fromUtf8(QJsonDocument(maskObject(object)).toJson(QJsonDocument::Compact)));
}

QString text(const QString &line)
{
    const QString token = MemberToken::Value();
    // Replacing an empty string would insert the mask between all the characters.
    if (token.isEmpty())
        return line;
    QString masked = line;
    return masked.replace(token, Mask);
}

}
