/*
 * Keeps one process-wide user record and passes the token through to MemberToken, which stores it
 * apart from the other fields.
 */
#include "UserSession.h"

#include "MemberToken.h"

UserSession &UserSession::instance()
{
    static UserSession session;
    return session;
}

bool UserSession::NeedsPhoneBinding() const
{
    return !weixin_account.isEmpty() && phone.isEmpty();
}

qint32 UserSession::ParseVipNum(const QString &text)
{
    bool ok = false;
    const qint32 value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

void UserSession::SetToken(const QString &token)
{
    MemberToken::Set(token);
}

QString UserSession::Token() const
{
    return MemberToken::Value();
}

void UserSession::Clear()
{
    *this = UserSession();
    // The token is not a member, so the assignment above leaves it.
    MemberToken::Clear();
}
