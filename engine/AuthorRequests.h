#pragma once

#include "MemberIdentity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Addresses and form bodies of the author crawl, the followed-author list and
// the follow/unfollow requests. Every inserted value is percent-encoded, so
// "&", "=" and "#" inside a link or a tag reach the service unchanged. The
// member a request names is given by the caller.
namespace AuthorRequests {

QString CrawlUrl();
QByteArray CrawlBody(const QString &authorVideoLink, const MemberIdentity &member);
// Body of a continuation page fetched in login mode.
QByteArray CookieBody(const QString &cookie);

QString FollowUrl();
QByteArray FollowBody(const QString &authorUrl, const QString &authorTag, const MemberIdentity &member);
QString UnfollowUrl();
QByteArray UnfollowBody(const QString &authorId, const MemberIdentity &member);

QString AuthorPageCountUrl();
QString AuthorPageUrl();
QByteArray AuthorPageBody(int page, const MemberIdentity &member);
// Pages of the followed-author list from the count reply: its number in
// state 1, otherwise (and never less than) 1.
int AuthorPageCount(const QJsonObject &reply);

}
