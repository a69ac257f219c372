#pragma once

#include <QString>

// Who a member request names: the account's phone and its VIP number (sent
// in decimal under "vipTime"). The desktop program takes it from its
// signed-in UserSession, the command-line program from its own sign-in; the
// request builders and the author crawl get it as a value, so they read no
// session of a window and can run on any thread.
struct MemberIdentity
{
    QString phone;
    qint32 vipNum = 0;
};
