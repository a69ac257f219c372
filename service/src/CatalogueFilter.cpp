#include "CatalogueFilter.h"

#include "Database.h"
#include "RequestParams.h"
#include "Vocabulary.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

#include <ctime>
#include <mutex>

namespace {

const qint64 kMaxCount = 1000000000000LL;
// The date edits reach from 1752 to 9999; any day they can show is a bound.
const qint64 kMaxTime = 253402387200LL;
const int kMaxWords = 10;
int g_commonWordRows = CatalogueFilter::kCommonWordRows;
int g_walkWordRows = CatalogueFilter::kWalkWordRows;

// How a search word of 3+ characters is looked for.
enum class WordPath {
    // Few rows: the index names them, they are read and sorted.
    Named,
    // Thousands: the order's index is walked, keeping the rows the index named.
    NamedAlongOrder,
    // So many that a page fills after a short walk along the order, reading
    // titles: gathering the index's list alone would cost more ("多少人的心",
    // 83,000 of a million rows: 35 ms against 1.6 ms).
    AlongOrder,
};

// The counts of recent search words: a crawl asks for the same word page
// after page, and counting to 20,000 costs 2 ms of a page's 4 ms. A count
// only picks the path, never the rows, so one that has grown stale for a
// minute costs speed at most.
class WordCounts
{
public:
    bool Find(const QString &match, int &rows)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = counts.constFind(match);
        if (found == counts.constEnd() || found->age.hasExpired(kKeepMs))
            return false;
        rows = found->rows;
        return true;
    }

    void Keep(const QString &match, int rows)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (counts.size() >= kMaxWords)
            counts.clear();
        QElapsedTimer age;
        age.start();
        counts.insert(match, Count{rows, age});
    }

    void Forget()
    {
        std::lock_guard<std::mutex> lock(mutex);
        counts.clear();
    }

private:
    static const int kKeepMs = 60000;
    static const int kMaxWords = 1024;
    struct Count
    {
        int rows;
        QElapsedTimer age;
    };
    std::mutex mutex;
    QHash<QString, Count> counts;
};

WordCounts &RecentCounts()
{
    static WordCounts counts;
    return counts;
}

// Counts the rows the index finds, stopping at the larger bound, so asking
// costs little (0.4 ms for 4,000 rows, 2 ms for 20,000).
WordPath PathOf(const QString &match)
{
    const int bound = qMax(g_commonWordRows, g_walkWordRows);
    if (bound <= 0)
        return WordPath::Named;
    int rows = 0;
    if (!RecentCounts().Find(match, rows)) {
        bool ok = false;
        QSqlQuery count = Database::Run(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM items_search WHERE items_search MATCH ? LIMIT ?)"),
                                        {match, bound}, &ok);
        rows = count.next() ? count.value(0).toInt() : 0;
        if (ok)
            RecentCounts().Keep(match, rows);
    }
    if (g_walkWordRows > 0 && rows >= g_walkWordRows)
        return WordPath::AlongOrder;
    if (g_commonWordRows > 0 && rows >= g_commonWordRows)
        return WordPath::NamedAlongOrder;
    return WordPath::Named;
}

QString EscapeLike(QString word)
{
    word.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    word.replace(QLatin1Char('%'), QLatin1String("\\%"));
    word.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + word + QLatin1Char('%');
}

QString DurationText(int seconds)
{
    if (seconds <= 0)
        return QString();
    const QString minutesSeconds = QStringLiteral("%1:%2").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return seconds >= 3600 ? QStringLiteral("%1:%2").arg(seconds / 3600).arg(minutesSeconds) : minutesSeconds;
}

} // namespace

void CatalogueFilter::SetCommonWordRows(int rows)
{
    g_commonWordRows = rows;
    RecentCounts().Forget();
}

void CatalogueFilter::SetWalkWordRows(int rows)
{
    g_walkWordRows = rows;
    RecentCounts().Forget();
}

void CatalogueFilter::Require(const QString &condition, const QVariantList &conditionValues)
{
    conditions.append(condition);
    values.append(conditionValues);
}

void CatalogueFilter::ReadThresholds(RequestParams &params)
{
    const struct { const char *key; const char *column; } thresholds[] = {
        {"count", "i.plays"}, {"commentsCount", "i.comments"}, {"linkNum", "i.likes"}};
    for (const auto &threshold : thresholds) {
        const qint64 least = params.Number(threshold.key, 0, kMaxCount, 0);
        if (least > 0)
            Require(QStringLiteral("%1 >= ?").arg(QLatin1String(threshold.column)), {least});
    }
}

void CatalogueFilter::ReadTimeRange(RequestParams &params)
{
    // Only 0 means open: a day before 1970 is a negative but real bound.
    const qint64 from = params.Number("str_time", -kMaxTime, kMaxTime, 0);
    const qint64 to = params.Number("end_time", -kMaxTime, kMaxTime, 0);
    // Sorted by a count, the page is read fastest by walking that count's
    // index (which carries the date, so the range is checked there) until
    // the page is full; the date index would find every row of the range and
    // sort them all (seconds for a month of a million videos). The unary plus
    // keeps the planner from picking the date index for the range.
    const QString column = order.startsWith(QLatin1String("i.published")) ? QStringLiteral("i.published") : QStringLiteral("+i.published");
    if (from != 0)
        Require(column + QStringLiteral(" >= ?"), {from});
    if (to != 0)
        Require(column + QStringLiteral(" <= ?"), {to});
}

void CatalogueFilter::ReadDuration(RequestParams &params)
{
    // Explicit bounds win; the band id alone maps to the same bounds.
    static const int bands[][2] = {{0, 0}, {1, 60}, {60, 180}, {180, 240}, {300, 600}};
    const qint64 band = params.Number("is_rediaTime", 0, 4, 0);
    qint64 lower = params.Number("str_fa_time", 0, 86400 * 7, -1);
    qint64 upper = params.Number("end_fa_time", 0, 86400 * 7, -1);
    if (lower < 0 && upper < 0) {
        lower = bands[band][0];
        upper = bands[band][1];
    }
    if (lower > 0)
        Require(QStringLiteral("i.duration >= ?"), {lower});
    if (upper > 0)
        Require(QStringLiteral("i.duration <= ?"), {upper});
}

void CatalogueFilter::ReadOriginality(RequestParams &params)
{
    const qint64 original = params.Number("original", 0, 2, 0);
    if (original != 0)
        Require(QStringLiteral("i.is_original = ?"), {original == 1 ? 1 : 0});
}

void CatalogueFilter::ReadSearch(RequestParams &params, bool labelsAllowed)
{
    const QString column = labelsAllowed && params.Number("checklabel", 0, 1, 0) == 1 ? QStringLiteral("labels")
                                                                                      : QStringLiteral("title");
    const QStringList words = params.Text("search", 1000).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList alternatives;
    QVariantList patterns;
    QStringList phrases;
    bool everyWordIndexed = Database::HasSubstringIndex();
    const QString like = QLatin1Char(' ') + Database::CaseBlindLike() + QStringLiteral(" ? ESCAPE '\\'");
    for (const QString &word : words) {
        // No title holds a NUL, and the index's query text would end at one.
        const QString trimmed = QString(word).remove(QChar(0)).trimmed();
        if (trimmed.isEmpty() || alternatives.size() == kMaxWords)
            continue;
        alternatives.append(QStringLiteral("i.") + column + like);
        patterns.append(EscapeLike(trimmed));
        // The index knows 3-character pieces: a shorter word is looked for
        // by walking the rows in the page's order until the page is full.
        everyWordIndexed = everyWordIndexed && trimmed.toUcs4().size() >= 3;
        QString phrase = trimmed;
        phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
        phrases.append(QLatin1Char('"') + phrase + QLatin1Char('"'));
    }
    if (alternatives.isEmpty())
        return;
    const QString anyWord = QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    if (!everyWordIndexed)
        return Require(anyWord, patterns);
    // The index narrows the rows (it folds case more widely than LIKE does);
    // LIKE then decides, so results match a plain substring search exactly.
    const QString match = column + QStringLiteral(" : (") + phrases.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    // A rare word: fetch the few rows the index names and sort them. A common
    // one (thousands of rows) would cost thousands of row reads and a sort
    // for one page: walk the order's index instead, keeping each row the
    // index named, until the page is full. The unary plus keeps the planner
    // from looking the named rows up one by one.
    const WordPath path = PathOf(match);
    if (path == WordPath::AlongOrder)
        return Require(anyWord, patterns);
    const QString key = path == WordPath::NamedAlongOrder ? QStringLiteral("+i.id") : QStringLiteral("i.id");
    QVariantList values{match};
    values.append(patterns);
    Require(key + QStringLiteral(" IN (SELECT rowid FROM items_search WHERE items_search MATCH ?) AND ") + anyWord, values);
}

void CatalogueFilter::ReadOrder(RequestParams &params)
{
    static const char *const orders[] = {"i.published DESC", "i.plays ASC", "i.plays DESC", "i.comments ASC",
                                         "i.comments DESC"};
    order = QLatin1String(orders[params.Number("orderY", 0, 4, 0)]) + QStringLiteral(", i.id DESC");
}

void CatalogueFilter::ReadListing(RequestParams &params, bool labelsAllowed)
{
    ReadOrder(params);
    ReadThresholds(params);
    ReadTimeRange(params);
    ReadSearch(params, labelsAllowed);
}

bool CatalogueFilter::ReadPage(RequestParams &params, qint64 maxWanted)
{
    page = params.Number("page", 1, maxWanted / kPageSize + 1, 1);
    const qint64 wanted = params.Number("CrawleNumStr", 1, maxWanted, kPageSize);
    limit = qMin<qint64>(kPageSize, wanted - (page - 1) * kPageSize);
    return limit > 0;
}

QString CatalogueFilter::SelectColumns()
{
    return QStringLiteral("SELECT i.title, i.url, i.plays, i.comments, i.likes, i.tag_c, a.name, i.duration,"
                          " i.published, i.is_original, i.platform FROM items i JOIN authors a ON a.id = i.author_id");
}

QString CatalogueFilter::TimeText(qint64 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QJsonObject CatalogueFilter::Row(const QSqlQuery &query)
{
    const bool original = query.value(9).toInt() == 1;
    return QJsonObject{
        {"title", query.value(0).toString()},
        {"url", query.value(1).toString()},
        {"go_detail_count", query.value(2).toString()},
        {"comments_count", query.value(3).toString()},
        {"digg_count", query.value(4).toString()},
        {"tag_c", query.value(5).toString()},
        {"author_name", query.value(6).toString()},
        {"durationStr", DurationText(query.value(7).toInt())},
        {"behot_time", TimeText(query.value(8).toLongLong())},
        {"is_original", original ? "1" : "0"},
        {"is_original_str", original ? QStringLiteral("原创") : QStringLiteral("非原创")},
        {"platform_name", Vocabulary::Instance().PlatformName(query.value(10).toInt())},
    };
}

void CatalogueFilter::Statement(QString &sql, QVariantList &boundValues) const
{
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    const qint64 offset = (page - 1) * kPageSize;
    sql = SelectColumns();
    if (offset == 0) {
        sql += where + QStringLiteral(" ORDER BY %1 LIMIT %2").arg(order).arg(limit);
    } else {
        // The rows skipped before a deep page would each be read whole and
        // joined to their author; the ids alone often come from the order's
        // index without touching a row, and only the page's rows are read.
        sql += QStringLiteral(" WHERE i.id IN (SELECT i.id FROM items i%1 ORDER BY %2 LIMIT %3 OFFSET %4) ORDER BY %2")
                   .arg(where, order)
                   .arg(limit)
                   .arg(offset);
    }
    boundValues = values;
}

namespace {

// QJsonDocument's escaping: quote, backslash and the control characters;
// everything else as UTF-8.
void AppendString(std::string &out, const QByteArray &utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : utf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '"' && c != '\\') {
            out += c;
            continue;
        }
        out += '\\';
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        default:
            out += "u00";
            out += hex[u >> 4];
            out += hex[u & 0xf];
        }
    }
    out += '"';
}

void AppendString(std::string &out, const QString &text)
{
    AppendString(out, text.toUtf8());
}

void AppendNumberText(std::string &out, qint64 number)
{
    out += '"';
    out += std::to_string(number);
    out += '"';
}

// As TimeText, without QDateTime's formatting machinery (a tenth of a page's
// time): the same local time from the same zone rules.
void AppendTime(std::string &out, qint64 secondsSinceEpoch)
{
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    struct tm local;
    char text[32];
    if (localtime_r(&seconds, &local) && local.tm_year + 1900 >= 0 && local.tm_year + 1900 <= 9999
        && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 19)
        AppendString(out, QByteArray(text, 19));
    else
        AppendString(out, CatalogueFilter::TimeText(secondsSinceEpoch));
}

} // namespace

void CatalogueFilter::AppendRow(const QSqlQuery &query, std::string &out)
{
    // Keys in QJsonObject's order (sorted), as Row() has them.
    const bool original = query.value(9).toInt() == 1;
    out += "{\"author_name\":";
    AppendString(out, query.value(6).toString());
    out += ",\"behot_time\":";
    AppendTime(out, query.value(8).toLongLong());
    out += ",\"comments_count\":";
    AppendNumberText(out, query.value(3).toLongLong());
    out += ",\"digg_count\":";
    AppendNumberText(out, query.value(4).toLongLong());
    out += ",\"durationStr\":";
    AppendString(out, DurationText(query.value(7).toInt()));
    out += ",\"go_detail_count\":";
    AppendNumberText(out, query.value(2).toLongLong());
    out += original ? ",\"is_original\":\"1\",\"is_original_str\":\"原创\"" : ",\"is_original\":\"0\",\"is_original_str\":\"非原创\"";
    out += ",\"platform_name\":";
    AppendString(out, Vocabulary::Instance().PlatformName(query.value(10).toInt()));
    out += ",\"tag_c\":";
    AppendString(out, query.value(5).toString());
    out += ",\"title\":";
    AppendString(out, query.value(0).toString());
    out += ",\"url\":";
    AppendString(out, query.value(1).toString());
    out += '}';
}

std::string CatalogueFilter::Reply(const QString &emptyMessage) const
{
    QString sql;
    QVariantList bound;
    Statement(sql, bound);
    bool ok = false;
    QSqlQuery query = Database::RunReading(sql, bound, &ok);
    std::string rows;
    int count = 0;
    while (ok && query.next()) {
        if (count++ > 0)
            rows += ',';
        AppendRow(query, rows);
    }
    // A statement cancelled or failed midway reads as no further row.
    if (ok && query.lastError().isValid())
        ok = false;
    const auto text = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(); };
    if (!ok)
        return text(QJsonObject{{"state", 2}, {"mess", QStringLiteral("服务器繁忙，请稍后再试")}, {"error", "database"}});
    if (count == 0)
        return text(QJsonObject{{"state", 2}, {"mess", emptyMessage}});
    return "{\"mess\":{\"article\":[" + rows + "],\"count\":" + std::to_string(count) + ",\"page\":" + std::to_string(page)
           + "},\"state\":1}";
}
