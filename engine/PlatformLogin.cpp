/*
 * Checks login addresses, supplies the page probes and keeps the platform cookie in the settings
 * file through ProtectedSetting, with reading and writing sharing one key.
 */
#include "PlatformLogin.h"

#include "ProtectedSetting.h"
#include "ServiceConfig.h"

#include <QUrl>

namespace PlatformLogin {

bool IsOpenableAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString ProbeScript(const QString &loginUrl)
{
    if (loginUrl.contains(QLatin1String("qq"))) {
        // Without the element the script throws on null, so no tag name comes back.
        return QStringLiteral("function getInfo(){var login = document.getElementById('welcome');return login.tagName;}getInfo();");
    }
    if (loginUrl.contains(QLatin1String("kuaishou"))) {
        return QStringLiteral("function getInfo(){var login = document.getElementsByClassName ('user-info-profile');"
                              "return login[0].src;}getInfo();");
    }
    return QString();
}

QString StoredCookie(const QString &cookieText)
{
    QString stored = cookieText;
    // The last character goes whatever it is; an empty text stays empty.
    stored.chop(1);
    return stored;
}

QString ReadCookie()
{
    return ProtectedSetting::Read(ServiceConfig::SettingsFile, CookieKey);
}

void WriteCookie(const QString &cookie)
{
    ProtectedSetting::Write(ServiceConfig::SettingsFile, CookieKey, cookie);
}

}
