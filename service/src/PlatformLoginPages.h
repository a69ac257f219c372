#pragma once

#include <QString>

namespace httplib {
class Server;
}

// Stand-ins for the web login pages of platforms that only list an author's
// videos to a signed-in visitor: a Kuaishou-like page (profile picture of
// class "user-info-profile" once signed in) and a QQ-like page (element with
// id "welcome"). Signing in sets a session cookie the author crawl checks.
class PlatformLoginPages
{
public:
    enum class Platform { Kuaishou, QQ };

    static QString LoginPath(Platform platform);
    // True when the cookie text ("a=1;b=2", as the programs collect it) holds
    // a live session of `platform`.
    static bool HasSession(Platform platform, const QString &cookieText);

    void Register(httplib::Server &server);
};
