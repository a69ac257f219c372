#pragma once

#include <QList>
#include <QString>

// Which rows of a result table the filter dialog's values leave out. The
// values are, in order: least plays, comments and likes, then the start and
// end of the time range in seconds since 1970 (both 0: no time condition).
namespace RowFilterRule {

// A count cell as a number; text that is no decimal number counts as 0.
qint64 Count(const QString &cell);

// Whether a row with these cells fails the filter. The time is
// "yyyy-MM-dd hh:mm:ss" in local time; both bounds count as inside.
bool Fails(const QList<int> &option, const QString &plays, const QString &comments, const QString &likes,
           const QString &time);

}
