#pragma once

#include <QDate>
#include <QList>
#include <QString>

// The thresholds the result filter dialog sends to its page, in order:
// minimum plays, comments and likes, then the date range (0 and 0 for a
// single day).
namespace RowFilter {

// A typed threshold: empty or not a number is 0; a number too large for an
// int is the largest int, so it still filters rather than letting all pass.
int Threshold(const QString &text);

QList<int> Values(const QString &plays, const QString &comments, const QString &likes, const QDate &start,
                  const QDate &end);

}
