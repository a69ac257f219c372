#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Addresses and form bodies of the author crawl, the followed-author list and
// the follow/unfollow requests. Every inserted value is percent-encoded, so
// "&", "=" and "#" inside a link or a tag reach the service unchanged. The
// member's identity comes from the signed-in UserSession.
namespace AuthorRequests {

QString CrawlUrl();
QByteArray CrawlBody(const QString &authorVideoLink);
// Body of a continuation page fetched in login mode.
QByteArray CookieBody(const QString &cookie);

QString FollowUrl();
QByteArray FollowBody(const QString &authorUrl, const QString &authorTag);
QString UnfollowUrl();
QByteArray UnfollowBody(const QString &authorId);

// The tag chips as the service takes them: each text followed by "|".
QString ChipText(const QStringList &chips);

}
