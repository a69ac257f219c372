/*
 * Decides from a row's cell texts whether the filter leaves the row out, checking the time range
 * first and the three minimum counts after it.
 */
#include "RowFilterRule.h"

#include <QDateTime>

namespace RowFilterRule {

qint64 Count(const QString &cell)
{
    bool ok = false;
    const qint64 value = cell.toLongLong(&ok);
    return ok ? value : 0;
}

bool Fails(const QList<int> &option, const QString &plays, const QString &comments, const QString &likes,
           const QString &time)
{
    // value() gives 0 for an index the list lacks, so a short list means no condition there.
    const qint64 start = option.value(3);
    const qint64 end = option.value(4);
    if (start != 0 || end != 0) {
        const QDateTime when = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // While a range is set, a row with an unreadable time is left out.
        if (!when.isValid())
            return true;
        const qint64 seconds = when.toSecsSinceEpoch();
        if (seconds < start || seconds > end)
            return true;
    }
    return Count(plays) < option.value(0) || Count(comments) < option.value(1) || Count(likes) < option.value(2);
}

}
