/*
 * Builds the address of one result page from the form values held in the struct. SearchWords first
 * converts the dates and the search words, then each value passes through ServiceClient::Encode
 * while the parameter names are joined as written.
 */
#include "ExportQuery.h"

#include "ServiceClient.h"
#include "SearchWords.h"

QString ExportQuery::PagePath(int page) const
{
    const QPair<qint64, qint64> range = SearchWords::DateRange(startDate, endDate);
    // A list keeps the parameters in the order written here. is_rediaTime, str_fa_time and
    // end_fa_time go out as 0 whatever the form holds.
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("count"), count},
        {QStringLiteral("commentsCount"), commentsCount},
        {QStringLiteral("search"), SearchWords::SearchValue(words)},
        {QStringLiteral("str_time"), QString::number(range.first)},
        {QStringLiteral("end_time"), QString::number(range.second)},
        {QStringLiteral("is_rediaTime"), QStringLiteral("0")},
        {QStringLiteral("original"), QString::number(original)},
        {QStringLiteral("orderY"), orderY},
        {QStringLiteral("tag"), tag},
        {QStringLiteral("CrawleNumStr"), QString::number(wanted)},
        {QStringLiteral("page"), QString::number(page)},
        {QStringLiteral("checklabel"), checklabel ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("str_fa_time"), QStringLiteral("0")},
        {QStringLiteral("end_fa_time"), QStringLiteral("0")},
        {QStringLiteral("platform"), QString::number(platform)},
        {QStringLiteral("checkHeader"), QString::number(zone)},
    };
    QString path = QStringLiteral("/get_brindlex_all_article.php");
    // The first pair gets "?" and later ones "&"; an empty value still sends its name.
    QChar separator = QLatin1Char('?');
    for (const auto &value : values) {
        path += separator + value.first + QLatin1Char('=') + ServiceClient::Encode(value.second);
        separator = QLatin1Char('&');
    }
    return path;
}
