/*
 * Turns a search form and a page number into the address of one page of catalogue results. PageUrl
 * puts the service address in front of QueryString, which takes its date range and search text
 * from SearchWords and its duration bounds from DurationBand. No state is kept here between calls.
 */
#include "CatalogueQuery.h"

#include "ServiceClient.h"
#include "SearchWords.h"
#include "ServiceConfig.h"

#include <QList>
#include <QPair>

namespace CatalogueQuery {

Band DurationBand(int durationId)
{
    switch (durationId) {
    case 1:
        return {1, 60};
    case 2:
        return {60, 180};
    case 3:
        return {180, 240};
    case 4:
        return {300, 600};
    default:
        return {0, 0};
    }
}

QString QueryString(const Form &form, int page)
{
    const QPair<qint64, qint64> dates = SearchWords::DateRange(form.startDate, form.endDate);
    const Band band = DurationBand(form.durationId);
    // The duration goes out twice, as the button id and as its bounds in seconds: id 2 gives
    // is_rediaTime=2, str_fa_time=60 and end_fa_time=180.
    const QList<QPair<QString, QString>> items{
        {QStringLiteral("count"), form.minPlays},
        {QStringLiteral("commentsCount"), form.minComments},
        {QStringLiteral("search"), SearchWords::SearchValue(form.words)},
        {QStringLiteral("str_time"), QString::number(dates.first)},
        {QStringLiteral("end_time"), QString::number(dates.second)},
        {QStringLiteral("is_rediaTime"), QString::number(form.durationId)},
        {QStringLiteral("original"), QString::number(form.originalId)},
        {QStringLiteral("orderY"), form.orderY},
        {QStringLiteral("tag"), form.tag},
        {QStringLiteral("CrawleNumStr"), QString::number(form.wanted)},
        {QStringLiteral("page"), QString::number(page)},
        {QStringLiteral("checklabel"), form.searchTags ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("str_fa_time"), QString::number(band.lower)},
        {QStringLiteral("end_fa_time"), QString::number(band.upper)},
        {QStringLiteral("pingtai"), QString::number(form.platformId)},
    };
    QStringList pairs;
    // Only the values are encoded, since the keys are fixed plain words; a typed `&` or `=` left
    // as it is would break the query into wrong pairs.
    for (const auto &item : items)
        pairs.append(item.first + QLatin1Char('=') + ServiceClient::Encode(item.second));
    return pairs.join(QLatin1Char('&'));
}

QString PageUrl(const Form &form, int page)
{
    return ServiceConfig::apiUrl(QStringLiteral("/get_new_video.php")) + QLatin1Char('?') + QueryString(form, page);
}

}
