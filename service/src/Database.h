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

    static bool CreateSchema();
    static bool HasCatalogue();
};
