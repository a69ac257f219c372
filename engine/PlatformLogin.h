#pragma once

#include <QString>

// Rules of the platform web login: which addresses the login window may open,
// how it tells a signed-in page, and where the platform cookie is kept.
namespace PlatformLogin {

// Settings key of the platform cookie; the value is always stored protected.
inline const QString CookieKey = QStringLiteral("/WebUser/cookie");

// Only web pages: the address comes from the service, and a file:, data: or
// javascript: address must never reach the embedded browser.
bool IsOpenableAddress(const QString &address);

// The page script whose non-empty result shows a signed-in user, chosen by
// the platform's name in the login page address; empty for platforms the
// window cannot check ("qq" decides when both names occur).
QString ProbeScript(const QString &loginUrl);

// The collected "a=1;b=2;" text as stored: without its final separator.
QString StoredCookie(const QString &cookieText);

// The stored platform cookie in clear text (empty when none).
QString ReadCookie();
// Stores the platform cookie protected; an empty text removes it.
void WriteCookie(const QString &cookie);

}
