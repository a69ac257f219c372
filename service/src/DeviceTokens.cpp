/*
 * Issues device tokens and recognises them later. Issue stores a digest and hands back the token
 * itself, DigestIfOwned turns a presented token into that digest if its row fits the user, and
 * Touch takes the digest to renew last_used. That time decides both when a token expires and which
 * ones a member keeps.
 */
#include "DeviceTokens.h"

#include "Database.h"
#include "PasswordHash.h"
#include "ServiceClock.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

QString Digest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

} // namespace

namespace DeviceTokens {

QString DigestIfOwned(const QString &token, qint64 userId)
{
    // 32 bytes in unpadded base64url are 43 characters.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    // Text of the wrong shape is turned away before any hashing or query.
    if (userId < 0 || !pattern.match(token).hasMatch())
        return QString();
    const QString digest = Digest(token);
    QSqlQuery query = Database::Run(QStringLiteral("SELECT user_id, last_used FROM device_tokens WHERE token_hash = ?"), {digest});
    if (!query.next() || query.value(0).toLongLong() != userId
        || ServiceClock::Now() - query.value(1).toLongLong() > kIdleLifetime)
        return QString();
    return digest;
}

QString Issue(qint64 userId)
{
    const qint64 now = ServiceClock::Now();
    // An age of exactly kIdleLifetime still counts as live, here and in DigestIfOwned.
    Database::Run(QStringLiteral("DELETE FROM device_tokens WHERE last_used < ?"), {now - kIdleLifetime});
    const QString token = PasswordHash::RandomToken(32);
    bool stored = false;
    Database::Run(QStringLiteral("INSERT INTO device_tokens (token_hash, user_id, created, last_used) VALUES (?, ?, ?, ?)"),
                  {Digest(token), userId, now, now}, &stored);
    if (!stored)
        return QString();
    // Runs once the new row is stored, so it counts towards kPerMember: a 21st token pushes out
    // the one unused longest.
    Database::Run(QStringLiteral("DELETE FROM device_tokens WHERE user_id = ? AND token_hash NOT IN"
                                 " (SELECT token_hash FROM device_tokens WHERE user_id = ? ORDER BY last_used DESC, created DESC LIMIT %1)")
                      .arg(kPerMember),
                  {userId, userId});
    return token;
}

void Touch(const QString &digest)
{
    Database::Run(QStringLiteral("UPDATE device_tokens SET last_used = ? WHERE token_hash = ?"), {ServiceClock::Now(), digest});
}

} // namespace DeviceTokens
