/*
 * Starts the service binary as a child process, learns its address from the first line it prints,
 * and lets tests look into the data it stored. start() runs from the constructor and again from
 * killAndRestart(). It either sets m_baseUrl or leaves it empty with the reason in m_error.
 * m_databaseName steers the data access afterwards: empty means the SQLite file in the data
 * folder, anything else a database in the shared cluster. That name and the data folder outlive a
 * kill, so a restarted process finds the same data.
 */
#include "LocalService.h"

#include "MemberToken.h"
#include "PostgresCluster.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>

#include <httplib.h>

namespace {

const int kStartTimeoutMs = 10000;
const QByteArray kFirstLinePrefix = "listening on ";

} // namespace

bool LocalService::UsesPostgres()
{
    // Letter case does not matter, so "Postgres" counts too; an unset variable or any other value
    // means SQLite.
    return qEnvironmentVariable("BRINDLEX_TEST_DATABASE").compare(QLatin1String("postgres"), Qt::CaseInsensitive) == 0;
}

QString LocalService::DatabaseUnavailable()
{
    return UsesPostgres() ? PostgresCluster::Unavailable() : QString();
}

LocalService::LocalService()
    : LocalService(Options())
{
}

LocalService::LocalService(const Options &options)
    : m_options(options)
{
    start();
}

bool LocalService::killAndRestart(const std::function<void()> &whileStopped)
{
    kill();
    if (whileStopped)
        whileStopped();
    // Cleared before the new start, since isReady() only looks at m_baseUrl and would otherwise
    // still report the killed process's port after a failed restart. whileStopped runs earlier and
    // can still read the old address.
    m_baseUrl.clear();
    m_error.clear();
    start();
    return isReady();
}

void LocalService::start()
{
    const Options &options = m_options;
#ifndef BRINDLEX_SERVICE_BIN
    m_error = QStringLiteral("BRINDLEX_SERVICE_BIN is not defined: the service is not part of this build");
    Q_UNUSED(options)
#else
    if (!m_dataDir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary data folder");
        return;
    }
    if (UsesPostgres()) {
        PostgresCluster &cluster = PostgresCluster::Shared();
        if (!cluster.isReady()) {
            m_error = QStringLiteral("the private PostgreSQL cluster is not running: ") + cluster.errorString();
            return;
        }
        // A restart keeps its database, as it keeps its data folder.
        if (m_databaseName.isEmpty())
            m_databaseName = options.shareDatabaseOf ? options.shareDatabaseOf->m_databaseName : cluster.createDatabase();
        // Also true when the instance in shareDatabaseOf got no database itself, because its empty
        // name was copied.
        if (m_databaseName.isEmpty()) {
            m_error = QStringLiteral("cannot create a database in the private PostgreSQL cluster: ") + cluster.errorString();
            return;
        }
        // As an operator would: the connection in service.ini, the password
        // only in the environment.
        QSettings ini(QDir(m_dataDir.path()).filePath(QStringLiteral("service.ini")), QSettings::IniFormat);
        // The slash separates section and key, so these values land under [database] in the file.
        ini.setValue(QStringLiteral("database/driver"), QStringLiteral("QPSQL"));
        ini.setValue(QStringLiteral("database/name"), m_databaseName);
        ini.setValue(QStringLiteral("database/host"), cluster.host());
        ini.setValue(QStringLiteral("database/port"), cluster.port());
        ini.setValue(QStringLiteral("database/user"), cluster.user());
        ini.sync();
        // The child gets exactly this set of variables, so it begins as a copy of the test's own
        // environment and the password is added to it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BRINDLEX_DB_PASSWORD"), cluster.password());
        m_process.setProcessEnvironment(environment);
    } else if (options.shareDatabaseOf) {
        m_error = QStringLiteral("only a PostgreSQL database can be shared by two services in these tests");
        return;
    }
    // Port 0 leaves the choice to the service, so several instances can run side by side; the port
    // it got comes back in its first line.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo-size"), QStringLiteral("small"),
                          QStringLiteral("--data"), m_dataDir.path(), QStringLiteral("--quiet")};
    if (options.testMode)
        arguments << QStringLiteral("--test-mode");
    if (!options.announceVersion.isEmpty())
        arguments << QStringLiteral("--announce-version") << options.announceVersion;
    arguments << options.extraArguments;
    // The service's diagnostics go straight to the test's own stderr, or
    // to the file the test reads them from.
    if (options.logFile.isEmpty())
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        m_process.setStandardErrorFile(options.logFile, QIODevice::Append);
    m_process.start(QStringLiteral(BRINDLEX_SERVICE_BIN), arguments, QIODevice::ReadOnly);

    // One deadline for the whole wait: if half a line arrives after 3 s, 7 s remain for the rest.
    // The loop also ends early when the process exits. The floor of 1 ms covers a deadline that
    // passes between the check and the wait.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    // Asks for the line, not for the process state, so output that arrived just before an exit
    // still counts. After a timeout the process may still be running; kill() ends it later.
    if (!m_process.canReadLine()) {
        m_error = QStringLiteral("brindlex-service did not start within %1 s (%2): %3")
                      .arg(kStartTimeoutMs / 1000)
                      .arg(QStringLiteral(BRINDLEX_SERVICE_BIN), m_process.errorString());
        return;
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith(kFirstLinePrefix)) {
        m_error = QStringLiteral("unexpected first line from brindlex-service: ") + QString::fromUtf8(line);
        return;
    }
    m_baseUrl = QString::fromUtf8(line.mid(kFirstLinePrefix.size()));
#endif
}

LocalService::~LocalService()
{
    // The process has to be gone before the temporary data folder is deleted along with the
    // members.
    kill();
}

void LocalService::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Waits for the exit, so that whileStopped and the next start() do not meet a process that
    // still holds the files.
    m_process.waitForFinished(5000);
}

// The connection is returned even when opening it failed, so callers check isOpen(). readOnly has
// an effect on SQLite only.
QSqlDatabase LocalService::openDatabase(const QString &connectionName, bool readOnly) const
{
    if (m_databaseName.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(QDir(dataDir()).filePath(QStringLiteral("catalogue.sqlite")));
        // The service may hold a lock on the same file; the busy timeout waits up to 10 s for it
        // instead of failing at once.
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        db.open();
        return db;
    }
    const PostgresCluster &cluster = PostgresCluster::Shared();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(cluster.host());
    db.setPort(cluster.port());
    db.setDatabaseName(m_databaseName);
    db.setUserName(cluster.user());
    db.setPassword(cluster.password());
    db.open();
    return db;
}

QByteArray LocalService::storedBytes() const
{
    QByteArray bytes;
    if (m_databaseName.isEmpty()) {
        // Recent commits can sit in the write-ahead log before they reach the main file, so both
        // are read. A file that cannot be opened, such as a log that does not exist, adds nothing.
        for (const QString &name : {QStringLiteral("catalogue.sqlite"), QStringLiteral("catalogue.sqlite-wal")}) {
            QFile file(QDir(dataDir()).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }
    const QString connection = QStringLiteral("stored-bytes");
    {
        // The inner scope destroys the query and the connection object before removeDatabase(),
        // which must not run while either is in use.
        QSqlDatabase db = openDatabase(connection, true);
        for (const QString &table : db.tables()) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.exec(QStringLiteral("SELECT * FROM ") + table);
            // The newline after each value keeps neighbours apart: without it, "ab" and "cd" would
            // match a search for "bc".
            while (query.next()) {
                for (int i = 0; i < query.record().count(); ++i)
                    bytes += query.value(i).toString().toUtf8() + '\n';
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return bytes;
}

QString LocalService::publicKeyFile() const
{
    return QDir(dataDir()).filePath(QStringLiteral("keys/publisher_ed25519.pub"));
}

QString LocalService::outboxFile() const
{
    return QDir(dataDir()).filePath(QStringLiteral("outbox/sms.log"));
}

QString LocalService::signInDemoMember(QString *failure) const
{
    QString why;
    QString token;
    if (!isReady()) {
        why = QStringLiteral("the service did not start: ") + m_error;
    } else {
        httplib::Client client(m_baseUrl.toStdString());
        client.set_read_timeout(60);
        const httplib::Result reply = client.Get("/user/login.php?username=13800138000&passwd=demo1234");
        if (reply) {
            // A body that is not JSON, or lacks one of these levels, yields an empty string rather
            // than an error. The missing token, not the HTTP status, is what marks a refused
            // sign-in.
            token = QJsonDocument::fromJson(QByteArray::fromStdString(reply->body))
                        .object().value(QStringLiteral("datas")).toObject().value(QStringLiteral("token")).toString();
            if (token.isEmpty())
                why = QStringLiteral("the sign-in answered %1: %2").arg(reply->status).arg(QString::fromStdString(reply->body).left(300));
        } else {
            why = QStringLiteral("the sign-in got no reply (%1)").arg(QString::fromStdString(httplib::to_string(reply.error())));
        }
    }
    if (!why.isEmpty())
        qWarning("demo member not signed in: %s", qPrintable(why));
    if (failure)
        *failure = why;
    // Reached on failure as well, then with an empty token.
    MemberToken::Set(token);
    return token;
}
