#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Runs the built brindlex-service on a free loopback port with small demo
// data in a fresh folder, for end-to-end tests; the process is killed when the
// object goes. With BRINDLEX_TEST_DATABASE=postgres in the environment the
// service keeps its data in a fresh database of the process's private
// PostgreSQL cluster (PostgresCluster) instead of SQLite. Check isReady() first:
//   LocalService service;
//   QVERIFY2(service.isReady(), qPrintable(service.errorString()));
class LocalService
{
public:
    struct Options
    {
        bool testMode = false;       // fault switches (see service/README.md)
        QString announceVersion;     // announce this newer version
        QStringList extraArguments;  // further command-line options
        // A second instance on the first one's database (PostgreSQL only):
        // its own data folder and port, the same data.
        const LocalService *shareDatabaseOf = nullptr;
        // The service's stderr appended to this file instead of the test's.
        QString logFile;
    };

    // True when this test run keeps the service's data in PostgreSQL.
    static bool UsesPostgres();
    // Empty when the selected database can be used, else why not (for a skip).
    static QString DatabaseUnavailable();

    LocalService();
    explicit LocalService(const Options &options);
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;

    bool isReady() const { return !m_baseUrl.isEmpty(); }
    QString errorString() const { return m_error; }

    // "http://127.0.0.1:PORT": API, analysis, web site and media host alike.
    QString baseUrl() const { return m_baseUrl; }
    QString url(const QString &pathAndQuery) const { return m_baseUrl + pathAndQuery; }
    QString dataDir() const { return m_dataDir.path(); }
    // The service process (for its memory figures in /proc).
    qint64 processId() const { return m_process.processId(); }
    // Base64 of the 32-byte Ed25519 publisher key, one line.
    QString publicKeyFile() const;
    // Where the service "sends" phone verification codes (one line per code).
    QString outboxFile() const;
    // Signs the demo member (13800138000, vipNum 12) in by password and keeps
    // the token for this process's requests, as a real sign-in does, so member
    // requests through Comm are served. Returns the token; empty on failure,
    // with why in `failure` (when given) and in the test's log: the service
    // did not start, or what the sign-in answered.
    QString signInDemoMember(QString *failure = nullptr) const;

    // A connection of the test's own to the service's database, under
    // `connectionName` (remove it with QSqlDatabase::removeDatabase after use).
    QSqlDatabase openDatabase(const QString &connectionName, bool readOnly = false) const;
    // Every value stored in the service's database, as bytes to search for
    // secrets kept in the clear (the SQLite file and its journal, or every
    // row of every table).
    QByteArray storedBytes() const;
    // Stops the process (SIGKILL), as a crash would.
    void kill();
    // Kills the service with SIGKILL (no chance to flush or close anything),
    // then starts it again on the same data folder, as after a crash. The
    // port changes: read baseUrl() again. False (see errorString()) when it
    // did not come back.
    // `whileStopped` runs between the kill and the start (to damage a file,
    // make a folder read-only, …).
    bool killAndRestart(const std::function<void()> &whileStopped = {});

private:
    void start();

    Options m_options;
    QTemporaryDir m_dataDir;
    QProcess m_process;
    QString m_baseUrl;
    QString m_error;
    QString m_databaseName;  // PostgreSQL database, empty on SQLite
};
