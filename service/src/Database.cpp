#include "Database.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QStringList>
#include <QTextStream>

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

void LogError(const QString &what, const QSqlError &error)
{
    std::fprintf(stderr, "database: %s: %s\n", qPrintable(what), qPrintable(error.text()));
}

const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS authors ("
    " id BIGINT PRIMARY KEY, platform INTEGER NOT NULL, name TEXT NOT NULL,"
    " introduction TEXT NOT NULL, tags TEXT NOT NULL, home_url TEXT NOT NULL UNIQUE)",
    "CREATE TABLE IF NOT EXISTS items ("
    " id BIGINT PRIMARY KEY, kind INTEGER NOT NULL, platform INTEGER NOT NULL,"
    " tag_e TEXT NOT NULL, tag_c TEXT NOT NULL, title TEXT NOT NULL, labels TEXT NOT NULL,"
    " author_id BIGINT NOT NULL, plays BIGINT NOT NULL, comments BIGINT NOT NULL, likes BIGINT NOT NULL,"
    " duration INTEGER NOT NULL, published BIGINT NOT NULL, is_original INTEGER NOT NULL,"
    " media_size BIGINT NOT NULL, url TEXT NOT NULL UNIQUE)",
    "CREATE INDEX IF NOT EXISTS items_query ON items (kind, platform, published)",
    "CREATE INDEX IF NOT EXISTS items_author ON items (author_id)",
    "CREATE TABLE IF NOT EXISTS users ("
    " id BIGINT PRIMARY KEY, account TEXT UNIQUE, password_hash TEXT NOT NULL,"
    " vip_num INTEGER NOT NULL, vip_time TEXT NOT NULL, phone TEXT,"
    " weixin_openid TEXT UNIQUE, weixin_name TEXT NOT NULL, weixin_image TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS follows ("
    " user_id BIGINT NOT NULL, author_id BIGINT NOT NULL, tags TEXT NOT NULL, created BIGINT NOT NULL,"
    " PRIMARY KEY (user_id, author_id))",
    "CREATE TABLE IF NOT EXISTS qr_sessions ("
    " uuid BIGINT PRIMARY KEY, scan_key TEXT NOT NULL, created BIGINT NOT NULL, user_id BIGINT)",
    "CREATE TABLE IF NOT EXISTS phone_codes ("
    " phone TEXT NOT NULL, code_hash TEXT NOT NULL, created BIGINT NOT NULL,"
    " failures INTEGER NOT NULL, used INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS phone_codes_phone ON phone_codes (phone, created)",
    "CREATE TABLE IF NOT EXISTS member_tokens ("
    " token_hash TEXT PRIMARY KEY, user_id BIGINT NOT NULL, created BIGINT NOT NULL, last_used BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS member_tokens_user ON member_tokens (user_id, last_used)",
    "CREATE TABLE IF NOT EXISTS login_failures ("
    " account TEXT NOT NULL, address TEXT NOT NULL, at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS login_failures_account ON login_failures (account, at)",
    "CREATE INDEX IF NOT EXISTS login_failures_address ON login_failures (address, at)",
    "CREATE TABLE IF NOT EXISTS platform_sessions ("
    " token TEXT PRIMARY KEY, platform TEXT NOT NULL, user_id BIGINT NOT NULL, created BIGINT NOT NULL)",
};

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
    const bool sqlite = g_settings.driver == QLatin1String("QSQLITE");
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
    for (const char *statement : kSchema) {
        bool ok = false;
        Run(QString::fromLatin1(statement), {}, &ok);
        if (!ok)
            return false;
    }
    return true;
}

bool Database::HasCatalogue()
{
    QSqlQuery query = Run(QStringLiteral("SELECT COUNT(*) FROM items"));
    return query.next() && query.value(0).toLongLong() > 0;
}
