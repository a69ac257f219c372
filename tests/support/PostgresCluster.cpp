/*
 * Builds and runs a throwaway PostgreSQL server for the test process and creates numbered
 * databases in it. The constructor checks the tools, fills a data folder (copied from a template
 * if one is configured and usable, otherwise made by initdb), picks a port and starts the server;
 * the first step that fails leaves its reason in m_error and m_ready false. The server runs under
 * a shell watchdog that blocks on its input. Closing that pipe stops the server and deletes the
 * folder, unless "keep" was written first.
 */
#include "PostgresCluster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// PostgreSQL refuses to run as root, so a test run as root starts its commands as this system
// user, who must also own the files.
const char *const kServerOwner = "postgres";

// The newest installed server of the Debian package.
QString BinDir()
{
    // The override is returned without a look at what it holds; Unavailable() checks it for
    // initdb.
    const QString override = qEnvironmentVariable("BRINDLEX_PG_BIN");
    if (!override.isEmpty())
        return override;
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    const QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QString best;
    int bestVersion = 0;
    // Versions are compared as numbers, since by name "9" would sort after "16". A name that is
    // not a whole number, such as "9.6", converts to 0 and is passed over, and so is a folder
    // without an executable server.
    for (const QString &version : found) {
        const int number = version.toInt();
        if (number > bestVersion && QFileInfo(versions.filePath(version + QStringLiteral("/bin/postgres"))).isExecutable()) {
            bestVersion = number;
            best = versions.filePath(version + QStringLiteral("/bin"));
        }
    }
    return best;
}

bool RunningAsRoot()
{
    return geteuid() == 0;
}

int FreePort()
{
    // Port 0 makes the system pick a free one. The probe lets go of it on return so that the
    // server can bind it; a result of 0 means there was none.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QString Tail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray text = file.readAll();
    // The last 1500 bytes are enough for an error message, as a failing server writes its reason
    // at the end of the log.
    return QString::fromLocal8Bit(text.right(1500));
}

// Started through `sh` so the server's end is tied to this process: its
// input closes when the test process ends, however it ends.
const char *const kWatchdog =
    "\"$1/postgres\" -D \"$2/data\" -p \"$3\" -k \"$2\" -h 127.0.0.1"
    " -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300"
    " -c shared_buffers=32MB -c logging_collector=off >>\"$2/server.log\" 2>&1 &\n"
    "pid=$!\n"
    "what=\n"
    "read -r what\n"
    "kill -INT \"$pid\" 2>/dev/null\n"
    "wait \"$pid\"\n"
    "[ \"$what\" = keep ] || rm -rf \"$2\"\n";

} // namespace

QString PostgresCluster::Unavailable()
{
    const QString bin = BinDir();
    if (bin.isEmpty() || !QFileInfo(bin + QStringLiteral("/initdb")).isExecutable())
        return QStringLiteral("PostgreSQL server binaries not found under /usr/lib/postgresql (install the Debian package `postgresql`)");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("the Qt PostgreSQL driver is missing (install the Debian package `libqt5sql5-psql`)");
    // Only root has to switch users, which takes both the account and the runuser tool.
    if (RunningAsRoot() && (!getpwnam(kServerOwner) || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()))
        return QStringLiteral("running as root, but there is no `postgres` user or no runuser to start the server as that user");
    return QString();
}

PostgresCluster &PostgresCluster::Shared()
{
    // A cluster that failed to start is kept as well, so later callers get its error instead of
    // another attempt.
    static PostgresCluster *cluster = nullptr;
    if (!cluster) {
        cluster = new PostgresCluster;
        // Stopped while the application object still exists.
        qAddPostRoutine([] {
            delete cluster;
            // Back to null, so a later application object in the same process would get a new
            // cluster.
            cluster = nullptr;
        });
    }
    return *cluster;
}

PostgresCluster::PostgresCluster()
{
    m_error = Unavailable();
    if (!m_error.isEmpty())
        return;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder for the cluster");
        return;
    }
    // Covers the cases where no watchdog ran or it was told to keep the folder. If the process
    // dies without running destructors, the watchdog's own rm does the work.
    m_dir.setAutoRemove(true);
    // A temporary folder is open to its creator only, so under root the postgres user could not
    // even enter it.
    if (!handToOwner(m_dir.path())) {
        m_error = QStringLiteral("cannot hand the cluster folder to the postgres user");
        return;
    }
    const QString templateDir = qEnvironmentVariable("BRINDLEX_PG_TEMPLATE");
    if (templateDir.isEmpty() || !copyFromTemplate(templateDir)) {
        // A failed copy can leave part of a data folder behind, and initdb refuses a folder that
        // is not empty.
        QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();
        m_password = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString passwordFile = m_dir.filePath(QStringLiteral("password"));
        if (!initCluster(m_dir.filePath(QStringLiteral("data")), passwordFile, m_password, &m_error))
            return;
        // Only initdb reads the file; connections use m_password.
        QFile::remove(passwordFile);
    }
    m_port = FreePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port on 127.0.0.1");
        return;
    }
    m_ready = startServer();
}

PostgresCluster::~PostgresCluster()
{
    // Null when the server was not started or stopServer() has ended it.
    if (!m_watchdog)
        return;
    // The watchdog's read meets the end of input without "keep", so it interrupts the server,
    // waits for it and removes the folder. Waiting here lets that finish before m_dir is
    // destroyed.
    m_watchdog->closeWriteChannel();
    m_watchdog->waitForFinished(30000);
}

bool PostgresCluster::handToOwner(const QString &path)
{
    // Without root, the server runs as the user who created the files, so nothing has to change
    // hands.
    if (!RunningAsRoot())
        return true;
    const passwd *owner = getpwnam(kServerOwner);
    // Changes the path itself but not its contents, which is enough for the new, empty folders and
    // the single file it is used on.
    return owner && chown(QFile::encodeName(path).constData(), owner->pw_uid, owner->pw_gid) == 0;
}

bool PostgresCluster::initCluster(const QString &dataDir, const QString &passwordFile, const QString &password, QString *error)
{
    {
        // Access is narrowed before the password is written, so the file is not readable by others
        // while it holds it. Leaving the scope closes the file, which flushes it before initdb
        // reads it.
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || file.write(password.toLatin1()) < 0) {
            *error = QStringLiteral("cannot write the cluster's password file");
            return false;
        }
    }
    if (!handToOwner(passwordFile)) {
        *error = QStringLiteral("cannot hand the password file to the postgres user");
        return false;
    }
    // In the call below, -A makes the server ask for the password on local connections too, and -N
    // skips waiting for the files to reach the disk.
    QString output;
    // UTF-8 letters are letters to the trigram index only under a UTF-8 ctype.
    if (!runAsOwner({BinDir() + QStringLiteral("/initdb"), QStringLiteral("-D"), dataDir, QStringLiteral("-U"), user(),
                     QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("-E"), QStringLiteral("UTF8"),
                     QStringLiteral("--locale=C.UTF-8"), QStringLiteral("-A"), QStringLiteral("scram-sha-256"),
                     QStringLiteral("-N")},
                    &output)) {
        *error = QStringLiteral("initdb failed: ") + output.right(1500);
        return false;
    }
    return true;
}

bool PostgresCluster::copyFromTemplate(const QString &templateDir)
{
    // The marker names the server that made the template, so an upgraded
    // PostgreSQL makes a new one instead of failing on old files.
    const QString marker = templateDir + QStringLiteral("/ready");
    const QString passwordFile = templateDir + QStringLiteral("/password");
    auto readMarker = [&marker]() {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The lock file lies beside the folder, not in it, because a rebuild deletes the folder. It is
    // held until return, so no other test process can rebuild the template during the copy.
    QLockFile lock(templateDir + QStringLiteral(".lock"));
    // With 0 a lock does not expire by age; the default of 30 s could let a second process in
    // during a slow initdb.
    lock.setStaleLockTime(0);
    // Three minutes outlast the 120 s that runAsOwner() allows an initdb in another process.
    if (!lock.tryLock(180000))
        return false;
    if (readMarker() != BinDir()) {
        QDir(templateDir).removeRecursively();
        if (!QDir().mkpath(templateDir) || !handToOwner(templateDir))
            return false;
        // Not passed on: after a false return the constructor makes its own cluster and reports
        // that one's error.
        QString error;
        if (!initCluster(templateDir + QStringLiteral("/data"), passwordFile, QUuid::createUuid().toString(QUuid::WithoutBraces),
                         &error))
            return false;
        // Written last, so a build that was cut short has no valid marker and is redone next time.
        QFile file(marker);
        if (!file.open(QIODevice::WriteOnly) || file.write(BinDir().toUtf8()) < 0)
            return false;
    }
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The password is stored inside the template's data, so every copy has to be opened with the
    // same one.
    m_password = QString::fromLatin1(file.readAll());
    // -a keeps owner and permissions, and the server rejects a data folder that others can access.
    // The target must not exist yet, or cp would place the copy inside it.
    return !m_password.isEmpty()
        && runAsOwner({QStringLiteral("cp"), QStringLiteral("-a"), templateDir + QStringLiteral("/data"), m_dir.filePath(QStringLiteral("data"))});
}

bool PostgresCluster::runAsOwner(const QStringList &command, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The test's current folder may be closed to the postgres user.
    process.setWorkingDirectory(m_dir.path());
    // The "--" ends runuser's own options, so that flags such as -D reach the command.
    if (RunningAsRoot())
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QString::fromLatin1(kServerOwner), QStringLiteral("--")} + command);
    else
        process.start(command.first(), command.mid(1));
    const bool finished = process.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // The exit code means something only after a normal exit. A command that could not start or
    // ran over 120 s counts as failed.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PostgresCluster::startServer()
{
    // Calling this on a running server changes nothing. After stopServer() it starts again on the
    // same folder and port.
    if (m_watchdog && m_watchdog->state() != QProcess::NotRunning)
        return true;
    m_watchdog = std::make_unique<QProcess>();
    m_watchdog->setWorkingDirectory(m_dir.path());
    // The second "sh" fills $0, so the script sees the binaries' folder as $1, the cluster folder
    // as $2 and the port as $3.
    const QStringList script{QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(kWatchdog), QStringLiteral("sh"),
                             BinDir(), m_dir.path(), QString::number(m_port)};
    if (RunningAsRoot())
        m_watchdog->start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QString::fromLatin1(kServerOwner), QStringLiteral("--")} + script);
    else
        m_watchdog->start(script.first(), script.mid(1));
    if (!m_watchdog->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start the server's watchdog: ") + m_watchdog->errorString();
        return false;
    }
    // A started watchdog only means that the shell runs; the server behind it still needs time, or
    // may have failed.
    if (!waitUntilAccepting(60000)) {
        m_error = QStringLiteral("the PostgreSQL server did not accept connections on port %1; its log:\n%2")
                      .arg(m_port).arg(Tail(m_dir.filePath(QStringLiteral("server.log"))));
        return false;
    }
    return true;
}

bool PostgresCluster::stopServer()
{
    if (!m_watchdog)
        return true;
    // With this word the watchdog stops the server but leaves the folder, so the databases survive
    // for the next startServer(). The channel closes only after the pending bytes are written.
    m_watchdog->write("keep\n");
    m_watchdog->closeWriteChannel();
    const bool stopped = m_watchdog->waitForFinished(30000);
    m_watchdog.reset();
    return stopped;
}

QSqlDatabase PostgresCluster::adminConnection(const QString &connectionName) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(host());
    db.setPort(m_port);
    // initdb creates this database, so it is there before any test database is.
    db.setDatabaseName(QStringLiteral("postgres"));
    db.setUserName(user());
    db.setPassword(m_password);
    // Two seconds per attempt, so that one hanging connection cannot use up the caller's whole
    // deadline.
    db.setConnectOptions(QStringLiteral("connect_timeout=2"));
    return db;
}

bool PostgresCluster::waitUntilAccepting(int timeoutMs)
{
    const QString name = QStringLiteral("cluster-probe");
    bool accepted = false;
    const QDeadlineTimer deadline(timeoutMs);
    // Gives up early when the watchdog itself has ended, as no server can come up then.
    while (!accepted && !deadline.hasExpired() && m_watchdog->state() == QProcess::Running) {
        {
            QSqlDatabase db = adminConnection(name);
            accepted = db.open();
            db.close();
        }
        // Each round registers the same name again, so the old connection is removed first, after
        // its object has left the scope.
        QSqlDatabase::removeDatabase(name);
        if (!accepted)
            QThread::msleep(50);
    }
    return accepted;
}

QString PostgresCluster::createDatabase()
{
    if (!m_ready)
        return QString();
    // Process 4711 gets brindlex_4711_1, then brindlex_4711_2. The counter rises before the
    // attempt, so a name that failed is not tried again.
    const QString database = QStringLiteral("brindlex_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_databases);
    const QString name = QStringLiteral("cluster-admin");
    bool created = false;
    {
        QSqlDatabase db = adminConnection(name);
        if (db.open()) {
            QSqlQuery query(db);
            // A database name cannot be a bound value; this one holds only lower-case letters,
            // digits and underscores, so it needs no quoting.
            created = query.exec(QStringLiteral("CREATE DATABASE %1").arg(database));
            if (!created)
                m_error = query.lastError().text();
        } else {
            m_error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // An empty name tells the caller to look at errorString().
    return created ? database : QString();
}
