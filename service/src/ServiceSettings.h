#pragma once

#include <QString>

struct DatabaseSettings
{
    QString driver;   // Qt SQL driver: QSQLITE, or QPSQL for PostgreSQL
    QString name;     // SQLite: file inside the data folder; otherwise the database name
    QString host;
    int port = 0;
    QString user;
    QString password; // from the environment only, never written to a file
};

struct ReleaseInfo
{
    QString version;
    qint64 time = 0;
    QString notes;
    QString installerName;
};

// Settings of one data folder, kept in DIR/service.ini. The file is written
// with the defaults on first start, so a team edits values instead of code.
struct ServiceSettings
{
    DatabaseSettings database;
    ReleaseInfo release;
    QString demoAccount;
    QString demoPassword;

    static ServiceSettings LoadOrCreate(const QString &dataDir);
};
