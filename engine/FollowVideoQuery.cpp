/*
 * Builds the address of one page of the video query from the stored form values, encoding each
 * value as it is appended. The page number is the only input from outside the struct.
 */
#include "FollowVideoQuery.h"

#include "ServiceClient.h"
#include "ServiceConfig.h"

#include <QPair>
#include <QVector>

QString FollowVideoQuery::Url(int page) const
{
    // The names are string literals, which live as long as the program, so storing bare pointers
    // is enough. Empty values and zero times are sent too.
    const QVector<QPair<const char *, QString>> values = {
        {"count", count},
        {"commentsCount", commentsCount},
        {"search", search},
        {"str_time", QString::number(strTime)},
        {"end_time", QString::number(endTime)},
        {"CrawleNumStr", QString::number(crawleNum)},
        {"page", QString::number(page)},
        {"orderY", orderY},
        {"linkNum", linkNum},
        {"AuthorStr", authorStr},
        {"platform", platform},
        {"phone", phone},
    };
    QString url = ServiceConfig::apiUrl(QStringLiteral("/authorshoulu/get_all_user_video.php"));
    QChar separator = QLatin1Char('?');
    for (const auto &value : values) {
        url += separator + QLatin1String(value.first) + QLatin1Char('=') + ServiceClient::Encode(value.second);
        separator = QLatin1Char('&');
    }
    return url;
}
