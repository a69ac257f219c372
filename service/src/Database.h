#pragma once

#include "ServiceSettings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

// One database connection per worker thread (a Qt SQL connection may only be
// used by the thread that opened it). SQLite by default; the driver and its
// connection values come from the data folder's settings, so PostgreSQL is a
// settings change away. Every statement binds its values.
class Database
{
public:
    static void Configure(const DatabaseSettings &settings, const QString &dataDir);

    // The calling thread's open connection (opened on first use).
    static QSqlDatabase Connection();

    // Prepares, binds `values` in order and executes; logs failures.
    static QSqlQuery Run(const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);

    // Creates what is missing; an existing file keeps its tables and data.
    static bool CreateSchema();
    // The catalogue's secondary indexes and the triggers that keep the search
    // index in step cost far more kept up row by row than built once: a bulk
    // load of the catalogue drops them first and builds them after (and the
    // search index's content with them).
    static bool DropCatalogueIndexes();
    static bool BuildCatalogueIndexes();
    // True when `items_search` (a 3-character-piece index over titles and
    // labels) exists.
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
    // While a statement of this thread runs, `abandoned` is asked every few
    // milliseconds; once it answers true the statement is cancelled (and
    // fails). Null stops asking.
    static void CancelWhen(bool (*abandoned)());
    static bool HasCatalogue();
};
