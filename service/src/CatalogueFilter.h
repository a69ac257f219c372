#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <string>

class QSqlQuery;
class RequestParams;

// Builds the parameterised WHERE and ORDER BY of the catalogue listings from
// the query values the programs send, and turns result rows into catalogue row
// objects. Values never become SQL text: every one is bound.
class CatalogueFilter
{
public:
    static const int kPageSize = 100;
    // A search word the index finds in this many rows or more is looked for
    // along the page's order rather than by sorting every row found; 0 never.
    static const int kCommonWordRows = 4000;
    static void SetCommonWordRows(int rows);
    // A search word in this many rows or more is looked for along the page's
    // order by its text alone, without the index; 0 never. On the million
    // rows of the large set the index's list of a word costs about 0.35 µs a
    // row to gather, reading titles along the order about 1 µs a row until
    // the page is full: the two meet near 20,000 rows (2 %).
    static const int kWalkWordRows = 20000;
    static void SetWalkWordRows(int rows);

    void Require(const QString &condition, const QVariantList &values = {});

    // `count`, `commentsCount` and (when given) `linkNum` lower bounds.
    void ReadThresholds(RequestParams &params);
    // `str_time` / `end_time` publication range (0 means open); read after
    // the order, which decides the index that serves the range.
    void ReadTimeRange(RequestParams &params);
    // `str_fa_time` / `end_fa_time`, or the `is_rediaTime` band.
    void ReadDuration(RequestParams &params);
    // `original`: 0 all, 1 original only, 2 not original.
    void ReadOriginality(RequestParams &params);
    // `search` words "a|b|" against titles, or labels when `checklabel` is 1.
    void ReadSearch(RequestParams &params, bool labelsAllowed);
    // `orderY` 0 to 4.
    void ReadOrder(RequestParams &params);
    // Thresholds, time range, search words and order: what every listing reads.
    void ReadListing(RequestParams &params, bool labelsAllowed);
    // `page` and the number wanted (`CrawleNumStr`); false when the page lies
    // beyond the number wanted.
    bool ReadPage(RequestParams &params, qint64 maxWanted);

    // Runs the listing and answers the catalogue reply: state 1 with
    // mess {page, count, article} or state 2 when there are no rows. The
    // JSON text is written as the rows are read, byte for byte what
    // QJsonDocument makes of the same object (keys in order, compact).
    std::string Reply(const QString &emptyMessage) const;
    // The statement Reply() runs, with its bound values in order.
    void Statement(QString &sql, QVariantList &boundValues) const;

    static QString SelectColumns();
    // A stored time as the programs show times: in the local time zone, the
    // one their own clocks and date edits use.
    static QString TimeText(qint64 secondsSinceEpoch);
    static QJsonObject Row(const QSqlQuery &query);
    // The same row as JSON text, appended to `out`.
    static void AppendRow(const QSqlQuery &query, std::string &out);

private:
    QStringList conditions;
    QVariantList values;
    QString order = QStringLiteral("i.published DESC, i.id DESC");
    qint64 page = 1;
    qint64 limit = kPageSize;
};
