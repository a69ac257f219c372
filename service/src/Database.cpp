#include "Database.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

DatabaseSettings g_settings;
QString g_dataDir;
QAtomicInt g_connectionCounter;

// One connection: its Qt name and, on PostgreSQL, the statement bound its
// server session has (-1: not set since the connection was opened).
struct Slot
{
    QString name;
    int serverTimeoutMs = -1;
};

// A thread's own connection, closed when the thread ends.
struct ThreadConnection : Slot
{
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
// While this thread handles a request: the shared connection it borrowed
// (null until its first statement).
thread_local bool t_inRequest = false;
thread_local Slot *t_borrowed = nullptr;
thread_local QDeadlineTimer t_deadline(QDeadlineTimer::Forever);
// PostgreSQL bounds statements on the server: the bound this thread wants.
thread_local int t_wantedTimeoutMs = 0;
// One line when the server goes away and one when it is back, not one per
// request in between.
QAtomicInt g_serverDown;
thread_local std::function<bool()> t_abandoned;
thread_local QDeadlineTimer t_nextAbandonCheck;
// Asking costs a system call; the clock read in between is nearly free.
const int kAbandonCheckMs = 20;

void LogError(const QString &what, const QSqlError &error)
{
    std::fprintf(stderr, "database: %s: %s\n", qPrintable(what), qPrintable(error.text()));
}

// Failures that every statement meets until the operator acts (a damaged
// file, a full disk, a folder that cannot be written) are logged once each,
// with what to do, instead of once per statement of every request; requests
// answer the database failure JSON meanwhile. SQLite's primary result codes.
enum FileTrouble { Damaged = 0, DiskFull = 1, NotWritable = 2, InputOutput = 3, TroubleKinds = 4 };
// When each kind was last logged (ms since the epoch); a kind is logged again
// at most every ten minutes.
std::atomic<qint64> g_troubleLoggedMs[TroubleKinds];
const qint64 kTroubleRepeatMs = 10 * 60 * 1000;

int TroubleOf(const QSqlError &error)
{
    // -1: not a trouble of the file.
    switch (error.nativeErrorCode().toInt()) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Damaged;
    case SQLITE_FULL:
        return DiskFull;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return NotWritable;
    case SQLITE_IOERR:
        return InputOutput;
    default:
        return -1;
    }
}

// True when the failure was of such a kind (logged now or before).
bool LogTrouble(const QString &file, const QSqlError &error)
{
    const int trouble = TroubleOf(error);
    if (trouble < 0)
        return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 last = g_troubleLoggedMs[trouble].load();
    if ((last != 0 && now - last < kTroubleRepeatMs) || !g_troubleLoggedMs[trouble].compare_exchange_strong(last, now))
        return true;
    const char *what = trouble == Damaged    ? "is damaged; requests that read the damaged part fail until it is restored from a backup"
                       : trouble == DiskFull ? "cannot grow: the disk is full; writes fail until space is freed"
                       : trouble == NotWritable ? "cannot be written (read-only file or folder); writes fail until it can"
                                                : "meets input/output errors; requests that touch it fail";
    std::fprintf(stderr, "database: %s %s (%s)\n", qPrintable(file), what, qPrintable(error.text()));
    return true;
}

enum class Dialect { Any, SqliteOnly, PostgresOnly };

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
    {Dialect::SqliteOnly, "CREATE INDEX IF NOT EXISTS items_query ON items (kind, platform, published)"},
    {Dialect::SqliteOnly, "CREATE INDEX IF NOT EXISTS items_published ON items (kind, published)"},
    {Dialect::SqliteOnly, "CREATE INDEX IF NOT EXISTS items_plays ON items (kind, plays, published)"},
    {Dialect::SqliteOnly, "CREATE INDEX IF NOT EXISTS items_comments ON items (kind, comments, published)"},
    {Dialect::SqliteOnly, "CREATE INDEX IF NOT EXISTS items_platform_plays ON items (kind, platform, plays)"},
    {Dialect::SqliteOnly, "CREATE INDEX IF NOT EXISTS items_platform_comments ON items (kind, platform, comments)"},
    {Dialect::SqliteOnly, "CREATE INDEX IF NOT EXISTS items_field ON items (kind, tag_e, published)"},
    // The same orders on PostgreSQL, whose indexes do not end in the row's
    // key by themselves: with the id last, the ids of the rows a deep page
    // skips come from the index alone (an index-only scan, once VACUUM has
    // marked the pages visible) instead of one table read each. Files made
    // before keep their old indexes until a start replaces them.
    {Dialect::PostgresOnly, "CREATE INDEX IF NOT EXISTS items_query_id ON items (kind, platform, published, id)"},
    {Dialect::PostgresOnly, "CREATE INDEX IF NOT EXISTS items_published_id ON items (kind, published, id)"},
    {Dialect::PostgresOnly, "CREATE INDEX IF NOT EXISTS items_plays_id ON items (kind, plays, published, id)"},
    {Dialect::PostgresOnly, "CREATE INDEX IF NOT EXISTS items_comments_id ON items (kind, comments, published, id)"},
    {Dialect::PostgresOnly, "CREATE INDEX IF NOT EXISTS items_platform_plays_id ON items (kind, platform, plays, id)"},
    {Dialect::PostgresOnly, "CREATE INDEX IF NOT EXISTS items_platform_comments_id ON items (kind, platform, comments, id)"},
    {Dialect::PostgresOnly, "CREATE INDEX IF NOT EXISTS items_field_id ON items (kind, tag_e, published, id)"},
    {Dialect::PostgresOnly, "DROP INDEX IF EXISTS items_query, items_published, items_plays, items_comments,"
                            " items_platform_plays, items_platform_comments, items_field"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS items_author ON items (author_id)"},
    // PostgreSQL's substring search: trigram indexes serve LIKE and ILIKE
    // with any word of 3+ characters directly.
    {Dialect::PostgresOnly, "CREATE EXTENSION IF NOT EXISTS pg_trgm"},
    {Dialect::PostgresOnly, "CREATE INDEX IF NOT EXISTS items_title_trgm ON items USING gin (title gin_trgm_ops)"},
    {Dialect::PostgresOnly, "CREATE INDEX IF NOT EXISTS items_labels_trgm ON items USING gin (labels gin_trgm_ops)"},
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
    // Sign-in tries: a row is written before the password is checked (see
    // LoginThrottle); `settled_ms` is set once it turned out wrong.
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS login_attempts ("
                   " id {serial}, account TEXT NOT NULL, address TEXT NOT NULL, device TEXT NOT NULL,"
                   " at BIGINT NOT NULL, settled_ms BIGINT)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS login_attempts_account ON login_attempts (account, at)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS login_attempts_address ON login_attempts (address, at)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS login_attempts_device ON login_attempts (device, at)"},
    // Counted only after the password check, so simultaneous guesses got past it.
    {Dialect::Any, "DROP TABLE IF EXISTS login_failures"},
    // Devices that signed in before: only the token's SHA-256 is kept.
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS device_tokens ("
                   " token_hash TEXT PRIMARY KEY, user_id BIGINT NOT NULL, created BIGINT NOT NULL, last_used BIGINT NOT NULL)"},
    {Dialect::Any, "CREATE INDEX IF NOT EXISTS device_tokens_user ON device_tokens (user_id, last_used)"},
    {Dialect::Any, "CREATE TABLE IF NOT EXISTS platform_sessions ("
                   " token TEXT PRIMARY KEY, platform TEXT NOT NULL, user_id BIGINT NOT NULL, created BIGINT NOT NULL)"},
};

bool IsSqlite()
{
    return g_settings.driver == QLatin1String("QSQLITE");
}

bool IsPostgres()
{
    return g_settings.driver == QLatin1String("QPSQL");
}

bool AppliesHere(Dialect dialect)
{
    return dialect == Dialect::Any || (dialect == Dialect::SqliteOnly && IsSqlite()) || (dialect == Dialect::PostgresOnly && IsPostgres());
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

// A PostgreSQL statement blocks its worker inside the client library until
// the server answers, so another thread asks whether its requester is still
// there and, once not, has the server cancel it (PQcancel is made for use
// from another thread). One thread for every worker's statements.
class StatementWatch
{
public:
    struct Entry
    {
        std::function<bool()> abandoned;
        PGcancel *cancel;
        // When the last cancel went out (invalid: none yet).
        QElapsedTimer cancelledAt;
    };

    static StatementWatch &Instance()
    {
        static StatementWatch *watch = new StatementWatch;  // lives as long as the process
        return *watch;
    }

    std::list<Entry>::iterator Add(std::function<bool()> abandoned, PGcancel *cancel)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!thread.joinable())
            thread = std::thread([this] { Loop(); });
        entries.push_back(Entry{std::move(abandoned), cancel});
        wake.notify_one();
        return std::prev(entries.end());
    }

    // After this no cancel can reach the connection, which may then run
    // the thread's next statement.
    void Remove(std::list<Entry>::iterator entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.erase(entry);
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !entries.empty(); });
            for (Entry &entry : entries) {
                // A cancel that reaches the server before the statement does
                // (the client left while it was being sent) finds the session
                // idle and is dropped: one of eight abandoned statements ran
                // on for the whole bound under load. So it goes out again
                // while the statement lasts.
                if ((entry.cancelledAt.isValid() && entry.cancelledAt.elapsed() < kCancelAgainMs) || !entry.abandoned())
                    continue;
                entry.cancelledAt.start();
                char error[256];
                PQcancel(entry.cancel, error, sizeof error);
            }
            wake.wait_for(lock, std::chrono::milliseconds(kAbandonCheckMs));
        }
    }

    static const int kCancelAgainMs = 500;
    std::mutex mutex;
    std::condition_variable wake;
    std::list<Entry> entries;
    std::thread thread;
};

// Watches the statement this thread runs on `db` for as long as it lives.
class WatchedStatement
{
public:
    explicit WatchedStatement(const QSqlDatabase &db)
    {
        if (!t_abandoned)
            return;
        const QVariant handle = db.driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
            return;
        PGconn *connection = *static_cast<PGconn *const *>(handle.data());
        cancel = connection ? PQgetCancel(connection) : nullptr;
        if (cancel)
            entry = StatementWatch::Instance().Add(t_abandoned, cancel);
    }
    ~WatchedStatement()
    {
        if (!cancel)
            return;
        StatementWatch::Instance().Remove(entry);
        PQfreeCancel(cancel);
    }
    WatchedStatement(const WatchedStatement &) = delete;
    WatchedStatement &operator=(const WatchedStatement &) = delete;

private:
    PGcancel *cancel = nullptr;
    std::list<StatementWatch::Entry>::iterator entry;
};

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

namespace {

// The SQLite file as the service opened it. Deleted or replaced under a
// running service, the open connections would go on reading and writing the
// old, unlinked file: every write accepted from then on would be lost at the
// next start. The path is looked at now and then, and whenever a statement
// fails; once it no longer leads to the file opened, statements fail (the
// requests answer the database failure) and one line says why.
//
// Which file that is, is taken from the first connection, opened at start
// before any other thread opens one. Every later connection (the shared ones
// and the catalogue threads', opened in the background) may open only that
// file and never creates one: under load one of them opened after a test had
// deleted the file, made a new empty catalogue at the path, dropped the old
// file's journal and reset the shared-memory index the other connections still
// used. It failed its statements while the others went on answering from the
// unlinked file, so one listing failed and the next one succeeded.
QString g_sqlitePath;
std::mutex g_firstOpen;
std::atomic<bool> g_fileKnown{false};
std::atomic<qint64> g_fileDevice{-1};
std::atomic<qint64> g_fileInode{-1};
std::atomic<qint64> g_nextFileCheckMs{0};
std::atomic<bool> g_fileGone{false};
const qint64 kFileCheckMs = 1000;

struct FileIdentity
{
    qint64 device = -1;
    qint64 inode = -1;
};

FileIdentity IdentityOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileIdentity();
    return FileIdentity{static_cast<qint64>(info.st_dev), static_cast<qint64>(info.st_ino)};
}

bool PathLeadsToOpenedFile()
{
    const FileIdentity now = IdentityOf(g_sqlitePath);
    return now.inode >= 0 && now.device == g_fileDevice.load() && now.inode == g_fileInode.load();
}

void MarkFileGone()
{
    if (!g_fileGone.exchange(true))
        std::fprintf(stderr, "database: %s was deleted or replaced while the service ran; nothing more is written to"
                             " it. Restart the service.\n", qPrintable(g_sqlitePath));
}

// `now`: look at the path whatever the time since the last look.
bool FileStillThere(bool now = false)
{
    if (g_fileGone)
        return false;
    if (!g_fileKnown)
        return true;
    if (!now) {
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        qint64 next = g_nextFileCheckMs.load();
        if (ms < next || !g_nextFileCheckMs.compare_exchange_strong(next, ms + kFileCheckMs))
            return true;
    }
    if (PathLeadsToOpenedFile())
        return true;
    MarkFileGone();
    return false;
}

// The path as an SQLite URI that opens an existing file for reading and
// writing and fails, creating nothing, when there is none.
QString ExistingFileUri()
{
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(g_sqlitePath, "/"))
           + QStringLiteral("?mode=rw");
}

} // namespace

void Database::Configure(const DatabaseSettings &settings, const QString &dataDir)
{
    g_settings = settings;
    g_dataDir = dataDir;
    g_sqlitePath = QDir(dataDir).filePath(QFileInfo(settings.name).fileName());
    g_fileKnown = false;
    g_fileGone = false;
    g_nextFileCheckMs = 0;
}

namespace {

// Opens the SQLite file: the first connection may create it and records
// which file it is; any later one opens that same file or nothing.
bool OpenFile(QSqlDatabase &db)
{
    std::unique_lock<std::mutex> firstOpen(g_firstOpen, std::defer_lock);
    if (!g_fileKnown)
        firstOpen.lock();
    const bool first = !g_fileKnown;
    if (!first && !FileStillThere(true))
        return false;
    const QString busy = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
    db.setDatabaseName(first ? g_sqlitePath : ExistingFileUri());
    db.setConnectOptions(first ? busy : busy + QStringLiteral(";QSQLITE_OPEN_URI"));
    if (!db.open()) {
        // A file deleted since the look above says so, not "cannot open".
        if ((first || FileStillThere(true)) && g_serverDown.testAndSetRelaxed(0, 1))
            LogError(QStringLiteral("cannot open ") + g_sqlitePath, db.lastError());
        return false;
    }
    if (first) {
        const FileIdentity opened = IdentityOf(g_sqlitePath);
        g_fileDevice = opened.device;
        g_fileInode = opened.inode;
        g_fileKnown = true;
    } else if (!FileStillThere(true)) {
        // Replaced between the look and the open: nothing was read from it yet.
        db.close();
        return false;
    }
    return true;
}

bool Open(QSqlDatabase &db, Slot &slot)
{
    slot.serverTimeoutMs = -1;
    if (IsSqlite() && !OpenFile(db))
        return false;
    if (!IsSqlite() && !db.open()) {
        if (g_serverDown.testAndSetRelaxed(0, 1))
            LogError(QStringLiteral("cannot connect to the database server"), db.lastError());
        return false;
    }
    if (IsSqlite()) {
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Pages read through the memory map are shared by every connection;
        // the private cache holds what the map cannot (temporary sorts).
        pragma.exec(QStringLiteral("PRAGMA mmap_size=4294967296"));
        pragma.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(Database::kCacheKib));
        WatchDeadline(db);
    } else if (IsPostgres()) {
        // "already exists, skipping" on every start is no news.
        QSqlQuery quiet(db);
        quiet.exec(QStringLiteral("SET client_min_messages = warning"));
    }
    if (g_serverDown.testAndSetRelaxed(1, 0) && !IsSqlite())
        std::fprintf(stderr, "database: connected again\n");
    return true;
}

// A new connection named `slot.name` on the calling thread, opened.
QSqlDatabase AddConnection(Slot &slot)
{
    slot.name = QStringLiteral("brindlex-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(g_settings.driver, slot.name);
    if (!IsSqlite()) {
        db.setDatabaseName(g_settings.name);
        db.setHostName(g_settings.host);
        if (g_settings.port > 0)
            db.setPort(g_settings.port);
        db.setUserName(g_settings.user);
        db.setPassword(g_settings.password);
        // A server that does not answer must not hold a request for long.
        if (IsPostgres())
            db.setConnectOptions(QStringLiteral("connect_timeout=3"));
    }
    Open(db, slot);
    return db;
}

// True while `db` is inside a transaction (or in a state nobody can tell).
bool InTransaction(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "PGconn*") == 0) {
        PGconn *connection = *static_cast<PGconn *const *>(handle.data());
        return connection && PQtransactionStatus(connection) != PQTRANS_IDLE;
    }
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.data());
        return connection && sqlite3_get_autocommit(connection) == 0;
    }
    return false;
}

// Connections opened at start that the requests' threads borrow for as long
// as they need one. cpp-httplib starts a worker thread per connection on
// demand, and each worker used to open a connection of its own on its first
// request: a burst of new clients on a loaded machine made dozens of
// PostgreSQL sign-ins at once, which outran their 3 s bound ("服务器繁忙" for
// sign-ins of a burst of 100, and for single sign-ins beside a busy suite).
// A Qt connection belongs to the thread that uses it: an idle one belongs to
// no thread, and the borrower takes it to its own.
class SharedConnections
{
public:
    struct Shared : Slot
    {
        QSqlDatabase db;
    };

    static SharedConnections &Instance()
    {
        static SharedConnections *connections = new SharedConnections;  // lives as long as the process
        return *connections;
    }

    // Opens the connections side by side and without holding up the start
    // (each PostgreSQL sign-in waits mostly for the server; eight of them at
    // once took up to a second on a loaded machine): each is lent from the
    // moment it is open.
    void Open(int count)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < std::max(1, count); ++i) {
            all.push_back(std::make_unique<Shared>());
            openers.emplace_back([this, connection = all.back().get()] {
                connection->db = AddConnection(*connection);
                connection->db.driver()->moveToThread(nullptr);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    idle.push_back(connection);
                }
                freed.notify_one();
            });
        }
    }

    void Close()
    {
        std::vector<std::thread> opening;
        {
            std::lock_guard<std::mutex> lock(mutex);
            opening.swap(openers);
        }
        for (std::thread &opener : opening)
            opener.join();
        std::vector<std::unique_ptr<Shared>> closing;
        {
            std::lock_guard<std::mutex> lock(mutex);
            closing.swap(all);
            idle.clear();
        }
        for (std::unique_ptr<Shared> &shared : closing) {
            shared->db.driver()->moveToThread(QThread::currentThread());
            shared->db.close();
            shared->db = QSqlDatabase();
            QSqlDatabase::removeDatabase(shared->name);
        }
    }

    bool IsOpen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return !all.empty();
    }

    // Waits for a free connection within the calling request's bound (and not
    // for a client that has gone); null when none came free in time.
    Shared *Borrow()
    {
        const QDeadlineTimer giveUp = t_deadline.isForever() ? QDeadlineTimer(kWaitOutsideBoundMs) : t_deadline;
        std::unique_lock<std::mutex> lock(mutex);
        while (idle.empty()) {
            if (all.empty() || giveUp.hasExpired() || (t_abandoned && t_abandoned())) {
                lock.unlock();
                if (!all.empty() && m_lastBusyLogMs.exchange(QDateTime::currentMSecsSinceEpoch()) + 60000 < QDateTime::currentMSecsSinceEpoch())
                    std::fprintf(stderr, "database: every connection of the service is in use; a request waited in vain\n");
                return nullptr;
            }
            freed.wait_for(lock, std::chrono::milliseconds(std::clamp<qint64>(giveUp.remainingTime(), 1, kAbandonCheckMs)));
        }
        Shared *shared = idle.back();
        idle.pop_back();
        lock.unlock();
        shared->db.driver()->moveToThread(QThread::currentThread());
        return shared;
    }

    void GiveBack(Shared *shared)
    {
        QSqlDatabase &db = shared->db;
        // A request that ended between BEGIN and COMMIT (a failed statement,
        // a client that left) must not hand its transaction, and the locks it
        // holds, to the next borrower.
        if (db.isOpen() && InTransaction(db)) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            if (InTransaction(db))
                db.close();
        }
        db.driver()->moveToThread(nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex);
            idle.push_back(shared);
        }
        freed.notify_one();
    }

private:
    // A statement outside any request's bound (none here today) waits this long.
    static const int kWaitOutsideBoundMs = 10000;
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<std::unique_ptr<Shared>> all;
    std::vector<Shared *> idle;
    std::vector<std::thread> openers;
    std::atomic<qint64> m_lastBusyLogMs{0};
};

// The connection this thread's statements use: the borrowed one within a
// request while shared connections exist, else the thread's own. Null when
// none came free within the request's bound.
Slot *CurrentSlot()
{
    if (t_borrowed)
        return t_borrowed;
    if (t_inRequest && SharedConnections::Instance().IsOpen()) {
        t_borrowed = SharedConnections::Instance().Borrow();
        return t_borrowed;
    }
    return &t_connection;
}

QSqlDatabase ConnectionOf(Slot *slot)
{
    if (!slot)
        return QSqlDatabase();
    if (slot->name.isEmpty())
        return AddConnection(*slot);
    QSqlDatabase db = QSqlDatabase::database(slot->name, false);
    if (!db.isOpen())
        Open(db, *slot);
    return db;
}

// After a failed statement: a connection whose server went away (restart,
// network) is closed, so the thread's next statement connects afresh.
void DropIfBroken(QSqlDatabase &db)
{
    if (!IsPostgres() || !db.isOpen())
        return;
    // A statement that failed inside a transaction leaves the connection
    // refusing everything until ROLLBACK; the server is still there.
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "PGconn*") == 0) {
        PGconn *connection = *static_cast<PGconn *const *>(handle.data());
        if (connection && PQstatus(connection) == CONNECTION_OK && PQtransactionStatus(connection) == PQTRANS_INERROR)
            return;
    }
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT 1")))
        return;
    if (g_serverDown.testAndSetRelaxed(0, 1))
        LogError(QStringLiteral("lost the connection to the database server (will reconnect)"), probe.lastError());
    probe = QSqlQuery();
    db.close();
}

// Brings the server-side statement bound of the connection in line with the
// bound the thread asked for.
bool ApplyServerTimeout(QSqlDatabase &db, Slot &slot)
{
    if (!IsPostgres() || slot.serverTimeoutMs == t_wantedTimeoutMs)
        return true;
    QSqlQuery set(db);
    if (!set.exec(QStringLiteral("SET statement_timeout = %1").arg(t_wantedTimeoutMs)))
        return false;
    slot.serverTimeoutMs = t_wantedTimeoutMs;
    return true;
}

} // namespace

QSqlDatabase Database::Connection()
{
    return ConnectionOf(CurrentSlot());
}

void Database::OpenSharedConnections(int count)
{
    SharedConnections::Instance().Open(count);
}

void Database::CloseSharedConnections()
{
    SharedConnections::Instance().Close();
}

void Database::BeginRequest()
{
    t_inRequest = true;
}

void Database::GiveBack()
{
    if (!t_borrowed)
        return;
    SharedConnections::Instance().GiveBack(static_cast<SharedConnections::Shared *>(t_borrowed));
    t_borrowed = nullptr;
}

void Database::EndRequest()
{
    GiveBack();
    t_inRequest = false;
}

namespace {

// Database::Run, telling which connection it used (null: none came free).
QSqlQuery Execute(const QString &sql, const QVariantList &values, bool *ok, Slot **used)
{
    Slot *slot = CurrentSlot();
    if (used)
        *used = slot;
    QSqlDatabase db = ConnectionOf(slot);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A write looks at the path every time: one accepted into an unlinked
    // file in the second between two looks would be lost at the next start
    // while its request was answered as done. Reads need not (the look is a
    // stat, a few microseconds, on a listing of a hundred microseconds).
    const bool writes = !sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
    const bool fileGone = IsSqlite() && !FileStillThere(writes);
    bool done = db.isOpen() && !fileGone && ApplyServerTimeout(db, *slot);
    std::unique_ptr<WatchedStatement> watched;
    if (done && IsPostgres())
        watched = std::make_unique<WatchedStatement>(db);
    if (done && values.isEmpty()) {
        // Run as it is: PostgreSQL refuses schema statements sent as a
        // server-side prepared statement.
        done = query.exec(sql);
    } else if (done) {
        done = query.prepare(sql);
        if (done) {
            for (const QVariant &value : values)
                query.addBindValue(value);
            done = query.exec();
        }
    }
    watched.reset();
    if (!done) {
        // A failure may be the first sign that the file went: then the line
        // says that, and every request fails from now on, not only those
        // that happen to run on this connection.
        const bool noticedGone = IsSqlite() && db.isOpen() && !fileGone && !FileStillThere(true);
        if (db.isOpen() && !fileGone && !noticedGone && !(IsSqlite() && LogTrouble(g_sqlitePath, query.lastError())))
            LogError(sql.left(80), query.lastError());
        DropIfBroken(db);
    }
    if (ok)
        *ok = done;
    return query;
}

} // namespace

QSqlQuery Database::Run(const QString &sql, const QVariantList &values, bool *ok)
{
    return Execute(sql, values, ok, nullptr);
}

QSqlQuery Database::RunReading(const QString &sql, const QVariantList &values, bool *ok)
{
    bool done = false;
    Slot *slot = nullptr;
    QSqlQuery query = Execute(sql, values, &done, &slot);
    // DropIfBroken closed the connection when the server did not answer.
    if (!done && IsPostgres() && slot && !slot->name.isEmpty() && !QSqlDatabase::database(slot->name, false).isOpen())
        query = Execute(sql, values, &done, nullptr);
    if (ok)
        *ok = done;
    return query;
}

bool Database::CreateSchema()
{
    bool orderIndexesAdded = false;
    if (!ApplySchema(orderIndexesAdded))
        return false;
    // Order indexes added to a filled PostgreSQL database serve index-only
    // scans only once VACUUM has marked its pages all-visible.
    if (orderIndexesAdded && HasCatalogue())
        Analyze();
    return true;
}

bool Database::ApplySchema(bool &orderIndexesAreNew)
{
    const bool sqlite = IsSqlite();
    // A search index added to an older file starts empty: fill it once.
    bool searchIndexIsNew = false;
    orderIndexesAreNew = false;
    if (sqlite) {
        QSqlQuery existing = Run(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'items_search'"));
        searchIndexIsNew = !existing.next();
    } else {
        QSqlQuery existing = Run(QStringLiteral("SELECT to_regclass('items_query_id') IS NULL"));
        orderIndexesAreNew = existing.next() && existing.value(0).toBool();
    }
    for (const SchemaStatement &statement : kSchema) {
        if (!AppliesHere(statement.dialect))
            continue;
        QString sql = QString::fromLatin1(statement.sql);
        sql.replace(QLatin1String("{rowid}"), sqlite ? QLatin1String("INTEGER PRIMARY KEY") : QLatin1String("BIGINT PRIMARY KEY"));
        sql.replace(QLatin1String("{serial}"), sqlite ? QLatin1String("INTEGER PRIMARY KEY") : QLatin1String("BIGSERIAL PRIMARY KEY"));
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
        if (match.hasMatch() && AppliesHere(statement.dialect))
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
    // Inside the bulk load's transaction, where VACUUM cannot run: the load
    // gathers its statistics itself once it is committed.
    bool orderIndexesAdded = false;
    if (!ApplySchema(orderIndexesAdded))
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
    // On PostgreSQL, VACUUM also sets the visibility map that lets a deep
    // page's skipped ids come from the index alone; after a bulk load nothing
    // has set it yet.
    Run(IsSqlite() ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE"));
}

void Database::SetCacheKib(int kib)
{
    if (IsSqlite())
        Run(QStringLiteral("PRAGMA cache_size=-%1").arg(kib));
}

qint64 Database::TimeLeftMs()
{
    return t_deadline.isForever() ? -1 : t_deadline.remainingTime();
}

int Database::TimeBoundMs()
{
    return t_deadline.isForever() ? -1 : t_wantedTimeoutMs;
}

void Database::StartTimeBound(int milliseconds)
{
    t_deadline = milliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(milliseconds);
    // The server counts per statement; set lazily, so a request that never
    // reaches the database costs no round trip.
    t_wantedTimeoutMs = qMax(0, milliseconds);
}

bool Database::IsPostgres()
{
    return ::IsPostgres();
}

QString Database::CaseBlindLike()
{
    return IsPostgres() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
}

bool Database::LockSchema(bool lock)
{
    // Instances starting together on one server would otherwise race to
    // create the same tables and to write the demo data twice.
    if (!IsPostgres())
        return true;
    bool ok = false;
    Run(lock ? QStringLiteral("SELECT pg_advisory_lock(727165)") : QStringLiteral("SELECT pg_advisory_unlock(727165)"), {}, &ok);
    return ok;
}

void Database::CancelWhen(std::function<bool()> abandoned)
{
    t_abandoned = std::move(abandoned);
    t_nextAbandonCheck.setRemainingTime(kAbandonCheckMs);
}

bool Database::HasCatalogue(bool *readable)
{
    QSqlQuery query = Run(QStringLiteral("SELECT 1 FROM items LIMIT 1"), {}, readable);
    return query.next();
}
