/*
 * Issues and checks the sign-in tokens of members, held as digests in the member_tokens table.
 * Issue stores a token; on a later request FromRequest cuts it out of the header and Owner looks
 * it up, then expires or refreshes it. Admit and Require build on those two and write the refusal
 * themselves, so a caller that gets false or -1 has nothing left to answer. AdmitNamedMember first
 * turns request values into a member id and then asks Admit.
 */
#include "MemberTokens.h"

#include "AccountApi.h"
#include "Database.h"
#include "HttpReply.h"
#include "PasswordHash.h"
#include "RequestParams.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>

#include <httplib.h>

namespace {

// A use refreshes the token's last-use time at most this often, so reading a
// list does not write to the database on every request.
const qint64 kRefreshInterval = 300;
const int kTokenBytes = 32;

qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString Digest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

bool WellFormed(const QString &token)
{
    // 32 bytes in unpadded base64url are 43 characters.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return pattern.match(token).hasMatch();
}

void RefuseExpired(httplib::Response &res)
{
    HttpReply::Refusal(res, QStringLiteral("登录已失效，请重新登录"), "login_expired");
}

} // namespace

namespace MemberTokens {

QString Issue(qint64 userId)
{
    const qint64 now = Now();
    Database::Run(QStringLiteral("DELETE FROM member_tokens WHERE last_used < ?"), {now - kIdleLifetime});
    const QString token = PasswordHash::RandomToken(kTokenBytes);
    bool stored = false;
    Database::Run(QStringLiteral("INSERT INTO member_tokens (token_hash, user_id, created, last_used) VALUES (?, ?, ?, ?)"),
                  {Digest(token), userId, now, now}, &stored);
    if (!stored)
        return QString();
    // Runs after the insert, so the new token, last used now, counts towards the limit and the
    // stalest ones beyond it go.
    Database::Run(QStringLiteral("DELETE FROM member_tokens WHERE user_id = ? AND token_hash NOT IN"
                                 " (SELECT token_hash FROM member_tokens WHERE user_id = ? ORDER BY last_used DESC, created DESC LIMIT %1)")
                      .arg(kPerMember),
                  {userId, userId});
    return token;
}

qint64 Owner(const QString &token)
{
    // A text of the wrong shape, the empty one from FromRequest included, is turned away without a
    // query.
    if (!WellFormed(token))
        return -1;
    const QString digest = Digest(token);
    QSqlQuery query = Database::Run(QStringLiteral("SELECT user_id, last_used FROM member_tokens WHERE token_hash = ?"), {digest});
    if (!query.next())
        return -1;
    const qint64 userId = query.value(0).toLongLong();
    const qint64 lastUsed = query.value(1).toLongLong();
    // An open statement would hold a read snapshot that the write below
    // cannot upgrade once another request has written.
    query.finish();
    const qint64 now = Now();
    // A token idle for exactly 2592000 seconds still passes, which matches the strict comparison
    // in Issue's clean-up.
    if (now - lastUsed > kIdleLifetime) {
        Database::Run(QStringLiteral("DELETE FROM member_tokens WHERE token_hash = ?"), {digest});
        return -1;
    }
    // Last used 299 seconds ago means no write, 300 seconds ago moves last_used to now. The stored
    // time can lag behind the real last use by that much, so a token may lapse slightly early.
    if (now - lastUsed >= kRefreshInterval)
        Database::Run(QStringLiteral("UPDATE member_tokens SET last_used = ? WHERE token_hash = ?"), {now, digest});
    return userId;
}

QString FromRequest(const httplib::Request &req)
{
    const QString header = QString::fromStdString(req.get_header_value("Authorization")).trimmed();
    const int space = header.indexOf(QLatin1Char(' '));
    if (space < 0 || header.left(space).compare(QLatin1String("Bearer"), Qt::CaseInsensitive) != 0)
        return QString();
    return header.mid(space + 1).trimmed();
}

bool Admit(const httplib::Request &req, httplib::Response &res, qint64 namedMember)
{
    const qint64 owner = Owner(FromRequest(req));
    // Has to come before the test below, which would also catch a missing member (-1) and tell the
    // holder of a live token that the sign-in had expired.
    if (owner >= 0 && namedMember < 0) {
        HttpReply::Refusal(res, QStringLiteral("用户信息有误，请重新登录"), "unknown_member");
        return false;
    }
    if (owner < 0 || owner != namedMember) {
        RefuseExpired(res);
        return false;
    }
    return true;
}

qint64 Require(const httplib::Request &req, httplib::Response &res)
{
    const qint64 owner = Owner(FromRequest(req));
    if (owner < 0)
        RefuseExpired(res);
    return owner;
}

qint64 AdmitNamedMember(const httplib::Request &req, RequestParams &params, httplib::Response &res)
{
    const QString phone = params.Text("phone", 32);
    const QString vip = params.Text("vipTime", 16);
    // Bad values are reported before the token is looked at.
    if (!params.Ok()) {
        HttpReply::Refusal(res, params.Error(), "bad_parameter");
        return -1;
    }
    const qint64 member = AccountApi::MemberId(phone, vip);
    return Admit(req, res, member) ? member : -1;
}

} // namespace MemberTokens
