#include "Redact.h"

#include <QStringList>

namespace {

bool isSecretKey(const QString &key)
{
    static const QStringList secrets = {
        QStringLiteral("passwd"), QStringLiteral("password"), QStringLiteral("pwd"),
        QStringLiteral("cookie"), QStringLiteral("verification"), QStringLiteral("code"),
    };
    return secrets.contains(key.toLower());
}

QString maskPairs(const QString &pairs)
{
    QStringList parts = pairs.split(QLatin1Char('&'));
    for (QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && isSecretKey(part.left(eq)))
            part = part.left(eq + 1) + QStringLiteral("***");
    }
    return parts.join(QLatin1Char('&'));
}

}

namespace Redact {

QString url(const QString &address)
{
    const int q = address.indexOf(QLatin1Char('?'));
    if (q < 0)
        return address;
    const int hash = address.indexOf(QLatin1Char('#'), q);
    const QString query = hash < 0 ? address.mid(q + 1) : address.mid(q + 1, hash - q - 1);
    const QString fragment = hash < 0 ? QString() : address.mid(hash);
    return address.left(q + 1) + maskPairs(query) + fragment;
}

QString form(const QString &body)
{
    return maskPairs(body);
}

}
