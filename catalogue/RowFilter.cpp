/*
 * Parses thresholds in 64 bits and narrows them to int at the end.
 */
#include "RowFilter.h"

#include "SearchWords.h"

#include <climits>

namespace {

int Clamped(qint64 value)
{
    // Bounded as qint64 before the cast: 3000000000 becomes 2147483647, where a bare cast would
    // give a negative number.
    return int(qBound<qint64>(INT_MIN, value, INT_MAX));
}

}

int RowFilter::Threshold(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? Clamped(value) : 0;
}

QList<int> RowFilter::Values(const QString &plays, const QString &comments, const QString &likes,
                             const QDate &start, const QDate &end)
{
    const QPair<qint64, qint64> range = SearchWords::DateRange(start, end);
    return {Threshold(plays), Threshold(comments), Threshold(likes), Clamped(range.first), Clamped(range.second)};
}
