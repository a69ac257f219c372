#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private PostgreSQL server for tests, made from the Debian package's own
// binaries: a fresh cluster in a temporary folder, listening on a free port
// of 127.0.0.1 (its socket in that folder too), run as the `postgres` user
// when the tests run as root. A small shell watchdog owns the server: when
// the test process ends in any way (even killed), the watchdog's input
// closes, and it stops the server and removes the folder.
//
//   PostgresCluster &cluster = PostgresCluster::Shared();
//   QVERIFY2(cluster.isReady(), qPrintable(cluster.errorString()));
class PostgresCluster
{
public:
    // Empty when the binaries are there, else why the cluster cannot run.
    static QString Unavailable();
    // The process's one cluster, started on first use.
    static PostgresCluster &Shared();

    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString user() const { return QStringLiteral("brindlex"); }
    QString password() const { return m_password; }

    // A new, empty database owned by user(); empty on failure.
    QString createDatabase();
    // Stops the server as a crash of its machine would look to a client
    // (every connection cut) and starts it again on the same port and data.
    bool stopServer();
    bool startServer();

private:
    // A cluster made by initdb once per build folder (BRINDLEX_PG_TEMPLATE)
    // and copied for each test: initdb takes 1.5 s on these 2 cores, the
    // copy 0.15 s, and the suite makes a cluster in thirteen programs.
    bool copyFromTemplate(const QString &templateDir);
    // Writes `password` to `passwordFile` for the server's owner and runs
    // initdb with it; `error` says which step failed.
    bool initCluster(const QString &dataDir, const QString &passwordFile, const QString &password, QString *error);
    bool handToOwner(const QString &path);
    bool runAsOwner(const QStringList &command, QString *output = nullptr);
    bool waitUntilAccepting(int timeoutMs);
    // Unopened connection to the cluster's maintenance database.
    QSqlDatabase adminConnection(const QString &connectionName) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_watchdog;
    QString m_password;
    int m_port = 0;
    bool m_ready = false;
    QString m_error;
    int m_databases = 0;
};
