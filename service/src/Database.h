#pragma once

#include "ServiceSettings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

#include <functional>

// The service's database connections. A request's statements run on a
// shared connection it borrows (opened at start, a fixed number); other
// threads (start-up, the catalogue's `DatabaseWorkers`) keep one of their own.
// SQLite by default; the driver and its connection values come from the data
// folder's settings, so PostgreSQL is a settings change away. Every statement
// with values binds them; a connection lost to a server restart is opened
// again by its next statement.
class Database
{
public:
    static void Configure(const DatabaseSettings &settings, const QString &dataDir);

    // The calling thread's open connection (opened on first use; within a
    // request, the borrowed one).
    static QSqlDatabase Connection();

    // Opens `count` connections for the requests to share; until then (and
    // after CloseSharedConnections) requests use their thread's own.
    static void OpenSharedConnections(int count);
    static void CloseSharedConnections();
    // Marks the calling thread as handling a request: its first statement
    // borrows a shared connection, waiting for one within the request's
    // bound (statements fail when none comes free in time).
    static void BeginRequest();
    // Gives the borrowed connection back (rolling back a transaction left
    // open); the next statement borrows again. Call it before the request
    // waits for anything but the database (a password check, other sign-ins),
    // and only once no QSqlQuery of the request is left: a query's destructor
    // still talks to its connection.
    static void GiveBack();
    // The request is over: gives back its connection.
    static void EndRequest();

    // Prepares, binds `values` in order and executes; logs failures.
    static QSqlQuery Run(const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);
    // The same for a statement that only reads: one that failed because the
    // connection had broken (a server restarted since this thread's last
    // statement) runs once more on a fresh connection. The catalogue's
    // threads each keep a connection, and each would otherwise answer one
    // request with the database failure after every restart of the server.
    static QSqlQuery RunReading(const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);

    // Creates what is missing; an existing file keeps its tables and data.
    static bool CreateSchema();
    // The catalogue's secondary indexes and the triggers that keep the search
    // index in step cost far more kept up row by row than built once: a bulk
    // load of the catalogue drops them first and builds them after (and the
    // search index's content with them).
    static bool DropCatalogueIndexes();
    static bool BuildCatalogueIndexes();
    // True when `items_search` (SQLite's index of 3-character pieces of titles
    // and labels) exists; PostgreSQL's trigram indexes serve LIKE themselves.
    static bool HasSubstringIndex();
    // Private page cache of each connection (SQLite; pages read through the
    // memory map are shared and come on top).
    static constexpr int kCacheKib = 16 * 1024;
    static void SetCacheKib(int kib);
    // Gathers the statistics the query planner picks indexes by.
    static void Analyze();
    // Statements this thread runs from now on are cancelled (and fail) once
    // `milliseconds` have passed; a negative value lifts the bound.
    static void StartTimeBound(int milliseconds);
    // What is left of this thread's bound in ms (-1: none).
    static qint64 TimeLeftMs();
    // The bound last started on this thread in ms (-1: none).
    static int TimeBoundMs();
    // While a statement of this thread runs, `abandoned` is asked every few
    // milliseconds (on PostgreSQL from another thread); once it answers true
    // the statement is cancelled (and fails). An empty function stops asking.
    static void CancelWhen(std::function<bool()> abandoned);
    // `readable` (when given) is false when the catalogue could not be read
    // at all, which is not the same as an empty one.
    static bool HasCatalogue(bool *readable = nullptr);
    static bool IsPostgres();
    // The LIKE that ignores letter case: SQLite's LIKE already does (ASCII
    // letters only); PostgreSQL's LIKE is exact, its ILIKE folds every letter.
    static QString CaseBlindLike();
    // Holds (or lets go of) the server-wide lock under which one instance
    // creates the schema and the demo data; nothing to do on SQLite.
    static bool LockSchema(bool lock);

private:
    // The schema statements; `orderIndexesAdded` tells whether PostgreSQL's
    // order indexes were missing (a database made by an older version, or a
    // bulk load that dropped them).
    static bool ApplySchema(bool &orderIndexesAdded);
};
