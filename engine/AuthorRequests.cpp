/*
 * Builds the service addresses and the UTF-8 form bodies for crawling, following, unfollowing and
 * paging, and reads the page count from its reply. Nothing is sent here: a caller pairs an address
 * function with its body function and posts the two itself. The member's phone and vip number are
 * formatted by two shared helpers, so they look the same in each body that names a member.
 */
#include "AuthorRequests.h"

#include "ServiceClient.h"
#include "ServiceConfig.h"

namespace {

QString MemberPhone(const MemberIdentity &member)
{
    return ServiceClient::Encode(member.phone);
}

QString MemberVip(const MemberIdentity &member)
{
    return QString::number(member.vipNum);
}

}

namespace AuthorRequests {

QString CrawlUrl()
{
    return ServiceConfig::apiUrl(QStringLiteral("/piliang/get_new_author_info.php"));
}

QByteArray CrawlBody(const QString &authorVideoLink, const MemberIdentity &member)
{
    // The values go into one arg() call on purpose. Encoded text holds sequences such as "%26",
    // and with chained calls a later arg() could take the "%2" in it for a place marker.
    return QStringLiteral("url=%1&phone=%2&vipTime=%3").arg(ServiceClient::Encode(authorVideoLink), MemberPhone(member), MemberVip(member)).toUtf8();
}

QByteArray CookieBody(const QString &cookie)
{
    return QStringLiteral("cookie=%1").arg(ServiceClient::Encode(cookie)).toUtf8();
}

QString FollowUrl()
{
    return ServiceConfig::apiUrl(QStringLiteral("/authorshoulu/add_author_user.php"));
}

QByteArray FollowBody(const QString &authorUrl, const QString &authorTag, const MemberIdentity &member)
{
    return QStringLiteral("phone=%1&vipTime=%2&authorUrl=%3&authorTag=%4")
        .arg(MemberPhone(member), MemberVip(member), ServiceClient::Encode(authorUrl), ServiceClient::Encode(authorTag))
        .toUtf8();
}

QString UnfollowUrl()
{
    return ServiceConfig::apiUrl(QStringLiteral("/authorshoulu/delete_author_user.php"));
}

QByteArray UnfollowBody(const QString &authorId, const MemberIdentity &member)
{
    return QStringLiteral("phone=%1&vipTime=%2&authorId=%3").arg(MemberPhone(member), MemberVip(member), ServiceClient::Encode(authorId)).toUtf8();
}

QString AuthorPageCountUrl()
{
    return ServiceConfig::apiUrl(QStringLiteral("/authorshoulu/get_all_user_author_count.php"));
}

QString AuthorPageUrl()
{
    return ServiceConfig::apiUrl(QStringLiteral("/authorshoulu/get_all_user_author.php"));
}

QByteArray AuthorPageBody(int page, const MemberIdentity &member)
{
    // The page number is sent as given; keeping it within AuthorPageCount() is up to the caller.
    return QStringLiteral("phone=%1&vipTime=%2&pageCount=%3").arg(MemberPhone(member), MemberVip(member), QString::number(page)).toUtf8();
}

int AuthorPageCount(const QJsonObject &reply)
{
    if (reply.value(QStringLiteral("state")).toInt() != 1)
        return 1;
    // A count of 7 gives 7 and 0 gives 1. toInt() does not parse strings, so "7" sent as text also
    // gives 1.
    return qMax(1, reply.value(QStringLiteral("mess")).toInt());
}


}
