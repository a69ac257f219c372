#include "Database.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QTextStream>

#include <sqlite3.h>

#include <cstdio>

namespace {

DatabaseSettings g_settings;
QString g_dataDir;
QAtomicInt g_connectionCounter;

// Closes the thread's connection when the thread ends.
struct ThreadConnection
{
    QString name;
    ~ThreadConnection()
    {
        if (name.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

thread_local ThreadConnection t_connection;
thread_local QDeadlineTimer t_deadline(QDeadlineTimer::Forever);
thread_local bool (*t_abandoned)() = nullptr;
thread_local QDeadlineTimer t_nextAbandonCheck;
// Asking costs a system call; the clock read in between is nearly free.
const int kAbandonCheckMs = 20;

void LogError(const QString &what, const QSqlError &error)
{
    std::fprintf(stderr, "database: %s: %s\n", qPrintable(what), qPrintable(error.text()));
}

enum class Dialect { Any, SqliteOnly };

struct SchemaStatement
{
    Dialect dialect;
    const char *sql;
};

// `{rowid}` is the key that SQLite stores rows under (a B-tree keyed by the
// id itself, so every index ends in it and no second lookup is needed);
// other servers get a plain 64-bit key.
const SchemaStatement kSchema[] = {
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS authors ("
                   " id BIGINT PRIMARY KEY, platform INTEGER NOT NULL, name TEXT NOT NULL,"
                   " introduction TEXT NOT NULL, tags TEXT NOT NULL, home_url TEXT NOT NULL UNIQUE)"},
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS items ("
                   " id {rowid}, kind INTEGER NOT NULL, platform INTEGER NOT NULL,"
                   " tag_e TEXT NOT NULL, tag_c TEXT NOT NULL, title TEXT NOT NULL, labels TEXT NOT NULL,"
                   " author_id BIGINT NOT NULL, plays BIGINT NOT NULL, comments BIGINT NOT NULL, likes BIGINT NOT NULL,"
                   " duration INTEGER NOT NULL, published BIGINT NOT NULL, is_original INTEGER NOT NULL,"
                   " media_size BIGINT NOT NULL, url TEXT NOT NULL UNIQUE)"},
    // One index per sort order, alone and within a platform, so a page reads
    // its rows in order and stops; the trailing date lets a date range be
    // checked in the index while walking a count order.
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS items_query ON items (kind, platform, published)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS items_published ON items (kind, published)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS items_plays ON items (kind, plays, published)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS items_comments ON items (kind, comments, published)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS items_platform_plays ON items (kind, platform, plays)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS items_platform_comments ON items (kind, platform, comments)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS items_field ON items (kind, tag_e, published)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS items_author ON items (author_id)"},
    // Substring search over titles and labels: every 3-character piece is a
    // term, so a word of 3+ characters is found without reading every title.
    // The triggers keep it in step with any writer of the file.
    {Dialect::SqliteOnly, "CREATE VIRTUAL TABLE IF NOT EXISTS items_search USING fts5("
                          "title, labels, content='items', content_rowid='id', tokenize='trigram')"},
    {Dialect::SqliteOnly, "CREATE TRIGGER IF NOT EXISTS items_search_insert AFTER INSERT ON items BEGIN"
                          " INSERT INTO items_search (rowid, title, labels) VALUES (new.id, new.title, new.labels); END"},
    {Dialect::SqliteOnly, "CREATE TRIGGER IF NOT EXISTS items_search_delete AFTER DELETE ON items BEGIN"
                          " INSERT INTO items_search (items_search, rowid, title, labels)"
                          " VALUES ('delete', old.id, old.title, old.labels); END"},
    {Dialect::SqliteOnly, "CREATE TRIGGER IF NOT EXISTS items_search_update AFTER UPDATE ON items BEGIN"
                          " INSERT INTO items_search (items_search, rowid, title, labels)"
                          " VALUES ('delete', old.id, old.title, old.labels);"
                          " INSERT INTO items_search (rowid, title, labels) VALUES (new.id, new.title, new.labels); END"},
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS users ("
                   " id BIGINT PRIMARY KEY, account TEXT UNIQUE, password_hash TEXT NOT NULL,"
                   " vip_num INTEGER NOT NULL, vip_time TEXT NOT NULL, phone TEXT,"
                   " weixin_openid TEXT UNIQUE, weixin_name TEXT NOT NULL, weixin_image TEXT NOT NULL)"},
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS follows ("
                   " user_id BIGINT NOT NULL, author_id BIGINT NOT NULL, tags TEXT NOT NULL, created BIGINT NOT NULL,"
                   " PRIMARY KEY (user_id, author_id))"},
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS qr_sessions ("
                   " uuid BIGINT PRIMARY KEY, scan_key TEXT NOT NULL, created BIGINT NOT NULL, user_id BIGINT)"},
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS phone_codes ("
                   " phone TEXT NOT NULL, code_hash TEXT NOT NULL, created BIGINT NOT NULL,"
                   " failures INTEGER NOT NULL, used INTEGER NOT NULL)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS phone_codes_phone ON phone_codes (phone, created)"},
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS member_tokens ("
                   " token_hash TEXT PRIMARY KEY, user_id BIGINT NOT NULL, created BIGINT NOT NULL, last_used BIGINT NOT NULL)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS member_tokens_user ON member_tokens (user_id, last_used)"},
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS login_failures ("
                   " account TEXT NOT NULL, address TEXT NOT NULL, at BIGINT NOT NULL)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS login_failures_account ON login_failures (account, at)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS login_failures_address ON login_failures (address, at)"},
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS platform_sessions ("
                   " token TEXT PRIMARY KEY, platform TEXT NOT NULL, user_id BIGINT NOT NULL, created BIGINT NOT NULL)"},
};

bool IsSqlite()
{
    return g_settings.driver == QLatin1String("QSQLITE");
}

// Cancels the statement running on this thread once its time is up or its
// requester has gone: a request that cannot finish in time, or whose answer
// nobody will read, must not hold a worker.
int InterruptWhenLate(void *)
{
    if (t_deadline.hasExpired())
        return 1;
    if (t_abandoned && t_nextAbandonCheck.hasExpired()) {
        t_nextAbandonCheck.setRemainingTime(kAbandonCheckMs);
        return t_abandoned() ? 1 : 0;
    }
    return 0;
}

// Another writer holds the file: wait for it in short naps, but only as
// long as the request may take (or, outside a request, as long as the
// driver's own busy timeout would have), and not for a client that has gone.
thread_local QDeadlineTimer t_lockGiveUp;
const int kLockWaitOutsideRequestsMs = 10000;

int WaitWhileLocked(void *, int tries)
{
    if (tries == 0)
        t_lockGiveUp.setRemainingTime(kLockWaitOutsideRequestsMs);
    if (t_deadline.hasExpired() || (t_deadline.isForever() && t_lockGiveUp.hasExpired()) || (t_abandoned && t_abandoned()))
        return 0;
    sqlite3_sleep(qMin(1 + tries, 20));
    return 1;
}

void WatchDeadline(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.data());
    if (!connection)
        return;
    sqlite3_progress_handler(connection, 4000, InterruptWhenLate, nullptr);
    sqlite3_busy_handler(connection, WaitWhileLocked, nullptr);
}

} // namespace

void Database::Configure(const DatabaseSettings &settings, const QString &dataDir)
{
    g_settings = settings;
    g_dataDir = dataDir;
}

QSqlDatabase Database::Connection()
{
    if (!t_connection.name.isEmpty())
        return QSqlDatabase::database(t_connection.name);

    const QString name = QStringLiteral("brindlex-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(g_settings.driver, name);
    const bool sqlite = IsSqlite();
    if (sqlite) {
        db.setDatabaseName(QDir(g_dataDir).filePath(QFileInfo(g_settings.name).fileName()));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db.setDatabaseName(g_settings.name);
        db.setHostName(g_settings.host);
        if (g_settings.port > 0)
            db.setPort(g_settings.port);
        db.setUserName(g_settings.user);
        db.setPassword(g_settings.password);
    }
    if (!db.open())
        LogError(QStringLiteral("open"), db.lastError());
    else if (sqlite) {
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Pages read through the memory map are shared by every connection;
        // the private cache holds what the map cannot (temporary sorts).
        pragma.exec(QStringLiteral("PRAGMA mmap_size=4294967296"));
        pragma.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kCacheKib));
        WatchDeadline(db);
    }
    t_connection.name = name;
    return db;
}

QSqlQuery Database::Run(const QString &sql, const QVariantList &values, bool *ok)
{
    QSqlQuery query(Connection());
    query.setForwardOnly(true);
    bool done = query.prepare(sql);
    if (done) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done)
        LogError(sql.left(80), query.lastError());
    if (ok)
        *ok = done;
    return query;
}

bool Database::CreateSchema()
{
    const bool sqlite = IsSqlite();
    // A search index added to an older file starts empty: fill it once.
    bool searchIndexIsNew = false;
    if (sqlite) {
        QSqlQuery existing = Run(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'items_search'"));
        searchIndexIsNew = !existing.next();
    }
    for (const SchemaStatement &statement : kSchema) {
        if (statement.dialect == Dialect::SqliteOnly && !sqlite)
            continue;
        QString sql = QString::fromLatin1(statement.sql);
        sql.replace(QLatin1String("{rowid}"), sqlite ? QLatin1String("INTEGER PRIMARY KEY") : QLatin1String("BIGINT PRIMARY KEY"));
        bool ok = false;
        Run(sql, {}, &ok);
        if (!ok)
            return false;
    }
    if (searchIndexIsNew && HasCatalogue()) {
        bool ok = false;
        Run(QStringLiteral("INSERT INTO items_search (items_search) VALUES ('rebuild')"), {}, &ok);
        return ok;
    }
    return true;
}

namespace {

// "CREATE INDEX IF NOT EXISTS name ON items …" or "CREATE TRIGGER IF NOT
// EXISTS name AFTER … ON items …" of the schema list, as "INDEX IF EXISTS
// name", what DROP needs after it.
QStringList CatalogueIndexes()
{
    static const QRegularExpression derived(QStringLiteral("^CREATE (INDEX|TRIGGER) IF NOT EXISTS (\\w+) (ON|AFTER \\w+ ON) items\\b"));
    QStringList names;
    for (const SchemaStatement &statement : kSchema) {
        const QRegularExpressionMatch match = derived.match(QLatin1String(statement.sql));
        if (match.hasMatch() && (statement.dialect != Dialect::SqliteOnly || IsSqlite()))
            names.append(match.captured(1) + QStringLiteral(" IF EXISTS ") + match.captured(2));
    }
    return names;
}

} // namespace

bool Database::DropCatalogueIndexes()
{
    for (const QString &index : CatalogueIndexes()) {
        bool ok = false;
        Run(QStringLiteral("DROP ") + index, {}, &ok);
        if (!ok)
            return false;
    }
    return true;
}

bool Database::BuildCatalogueIndexes()
{
    if (!CreateSchema())
        return false;
    if (!IsSqlite())
        return true;
    bool ok = false;
    Run(QStringLiteral("INSERT INTO items_search (items_search) VALUES ('rebuild')"), {}, &ok);
    return ok;
}

bool Database::HasSubstringIndex()
{
    return IsSqlite();
}

void Database::Analyze()
{
    if (IsSqlite())
        Run(QStringLiteral("ANALYZE"));
    else
        Run(QStringLiteral("ANALYZE items"));
}

void Database::SetCacheKib(int kib)
{
    if (IsSqlite())
        Run(QStringLiteral("PRAGMA cache_size=-%1").arg(kib));
}

void Database::StartTimeBound(int milliseconds)
{
    t_deadline = milliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(milliseconds);
}

void Database::CancelWhen(bool (*abandoned)())
{
    t_abandoned = abandoned;
    t_nextAbandonCheck.setRemainingTime(kAbandonCheckMs);
}

bool Database::HasCatalogue()
{
    QSqlQuery query = Run(QStringLiteral("SELECT COUNT(*) FROM items"));
    return query.next() && query.value(0).toLongLong() > 0;
}
