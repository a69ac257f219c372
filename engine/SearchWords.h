#pragma once

#include <QDate>
#include <QPair>
#include <QString>
#include <QStringList>

// Query values shared by the catalogue, export and author query forms.
namespace SearchWords {

// The `search` value: every word followed by "|" ("a", "b" → "a|b|").
inline QString SearchValue(const QStringList &words)
{
    QString value;
    for (const QString &word : words)
        value += word + QLatin1Char('|');
    return value;
}

// A date range as seconds since 1970 at local midnight; a range of a single
// day (start equal to end) means "no range" and is sent as 0 and 0.
inline QPair<qint64, qint64> DateRange(const QDate &start, const QDate &end)
{
    if (start == end)
        return {0, 0};
    return {start.startOfDay().toSecsSinceEpoch(), end.startOfDay().toSecsSinceEpoch()};
}

}
