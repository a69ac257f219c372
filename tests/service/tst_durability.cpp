// What brindlex-service keeps when things go wrong underneath it: accepted
// writes across a SIGKILL, a database file another program holds locked, and
// a database file that cannot be read at all.
#include "DemoDataGenerator.h"
#include "ServiceTestMain.h"
#include "LocalService.h"
#include "PostgresCluster.h"
#include "MemberSignIn.h"
#include "ServiceClient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

const QString kPhone = "13800138000";
const QString kVip = "12";

QUrlQuery Member(std::initializer_list<std::pair<QString, QString>> more = {})
{
    QUrlQuery query = Query(more);
    query.addQueryItem("phone", kPhone);
    query.addQueryItem("vipTime", kVip);
    return query;
}

QJsonObject PostAs(ServiceClient &client, const QString &token, const QString &path, const QUrlQuery &form)
{
    return ServiceClient::Json(client.Raw().Post(ServiceClient::Target(path), MemberSignIn::Bearer(token),
                                                 form.toString(QUrl::FullyEncoded).toStdString(),
                                                 "application/x-www-form-urlencoded"));
}

QString LatestCode(const LocalService &service, const QString &phone)
{
    QFile outbox(service.outboxFile());
    if (!outbox.open(QIODevice::ReadOnly))
        return QString();
    QString code;
    const QRegularExpression digits("(\\d{6})");
    for (const QString &line : QString::fromUtf8(outbox.readAll()).split('\n'))
        if (line.contains("\t" + phone + "\t"))
            code = digits.match(line.section('\t', 2)).captured(1);
    return code;
}

QSet<QString> FollowedNames(ServiceClient &client, const QString &token)
{
    QSet<QString> names;
    for (int page = 1; page <= 10; ++page) {
        const QJsonObject reply = PostAs(client, token, "/authorshoulu/get_all_user_author.php", Member({{"pageCount", QString::number(page)}}));
        const QJsonArray rows = reply["mess"].toArray();
        for (const QJsonValue &row : rows)
            names.insert(row["authorName"].toString());
        if (rows.size() < 10)
            break;
    }
    return names;
}

// Holds the write lock of an SQLite file from another process, as a second
// program writing to the same file would.
class ForeignWriter
{
public:
    explicit ForeignWriter(const QString &file)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("sqlite3", {file});
        if (!process.waitForStarted(5000))
            return;
        // The marker comes back once the lock is taken.
        process.write("BEGIN IMMEDIATE;\nINSERT INTO login_failures (account, address, at) VALUES ('x', 'y', 0);\n"
                      "SELECT 'locked';\n");
        QElapsedTimer timer;
        timer.start();
        while (!output.contains("locked") && timer.elapsed() < 10000 && process.waitForReadyRead(10000))
            output += process.readAll();
    }
    ~ForeignWriter() { Release(); }

    bool Holds() const { return output.contains("locked"); }
    void Release()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.write("ROLLBACK;\n.quit\n");
        process.closeWriteChannel();
        process.waitForFinished(5000);
    }

private:
    QProcess process;
    QByteArray output;
};

// Which file a path leads to, and how long it is.
struct FileIdentity
{
    bool exists = false;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    bool operator==(const FileIdentity &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size;
    }
};

FileIdentity IdentityOf(const QString &path)
{
    FileIdentity identity;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.device = static_cast<qint64>(info.st_dev);
    identity.inode = static_cast<qint64>(info.st_ino);
    identity.size = static_cast<qint64>(info.st_size);
    return identity;
}

} // namespace

class TestDurability : public QObject
{
    Q_OBJECT

private slots:
    // A follow, a phone binding and a sign-in's token were answered as done:
    // a SIGKILL right after must not take any of them back.
    void acceptedWritesSurviveAKill()
    {
        LocalService service;
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        auto client = std::make_unique<ServiceClient>(service.baseUrl());
        const QString memberToken = MemberSignIn::PasswordToken(*client, kPhone, "demo1234");
        QVERIFY(!memberToken.isEmpty());
        const QSet<QString> before = FollowedNames(*client, memberToken);

        QSet<QString> followed;
        const QJsonArray videos = client->GetJson("/get_new_video.php", Query({{"pingtai", "3"}}))["mess"].toObject()["article"].toArray();
        for (const QJsonValue &video : videos) {
            if (followed.size() == 3)
                break;
            const QString name = video["author_name"].toString();
            if (before.contains(name) || followed.contains(name))
                continue;
            const QJsonObject added = PostAs(*client, memberToken, "/authorshoulu/add_author_user.php",
                                             Member({{"authorUrl", video["url"].toString()}}));
            QCOMPARE(added["state"].toInt(), 1);
            followed.insert(name);
        }
        QCOMPARE(followed.size(), 3);

        const QString wechatToken = MemberSignIn::QrToken(*client, service, DemoDataGenerator::kWeixinNoPhone);
        QVERIFY(!wechatToken.isEmpty());
        const QString phone = "13712345678";
        QCOMPARE(client->PostJson("/user/get_phone_code.php", Query({{"phone", phone}}))["state"].toInt(), 1);
        const QString code = LatestCode(service, phone);
        QCOMPARE(code.size(), 6);
        const QJsonObject bound = PostAs(*client, wechatToken, "/user/bingphone.php",
                                         Query({{"phone", phone}, {"weixin_account", DemoDataGenerator::kWeixinNoPhone}, {"verification", code}}));
        QCOMPARE(bound["state"].toInt(), 1);

        QVERIFY2(service.killAndRestart(), qPrintable(service.errorString()));
        client = std::make_unique<ServiceClient>(service.baseUrl());

        // The tokens still sign their members in, and what they did is there.
        QCOMPARE(FollowedNames(*client, memberToken), before + followed);
        const QJsonObject count = ServiceClient::Json(client->Get("/authorshoulu/get_all_user_author_count.php", Query({{"phone", phone}}),
                                                                  MemberSignIn::Bearer(wechatToken)));
        QCOMPARE(count["state"].toInt(), 1);
        const QJsonObject again = MemberSignIn::QrLogin(*client, service, DemoDataGenerator::kWeixinNoPhone);
        QCOMPARE(again["datas"].toObject()["phone"].toString(), phone);
    }

    // Another program holding the file's write lock (for longer than any
    // request may wait): writes answer the database failure as JSON within
    // the request's bound, reads go on, and writes work again once the lock
    // is gone. Starting while the lock is held works the same way.
    void aFileLockedByAnotherWriterFailsWritesAsJsonAndRecovers()
    {
        if (LocalService::UsesPostgres())
            QSKIP("a file lock is SQLite's; the PostgreSQL run stops the server instead");
        LocalService service(LocalService::Options{false, QString(), {"--query-limit-ms", "500"}});
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        auto client = std::make_unique<ServiceClient>(service.baseUrl());
        const QString file = QDir(service.dataDir()).filePath("catalogue.sqlite");

        for (int round = 0; round < 2; ++round) {
            auto writer = std::make_unique<ForeignWriter>(file);
            QVERIFY(writer->Holds());
            if (round == 1) {
                // Down at start: the service starts on the locked file.
                QVERIFY2(service.killAndRestart(), qPrintable(service.errorString()));
                client = std::make_unique<ServiceClient>(service.baseUrl());
            }
            QElapsedTimer timer;
            timer.start();
            const httplib::Result refused = client->Get("/user/login.php", Query({{"username", kPhone}, {"passwd", "demo1234"}}));
            QVERIFY(refused);
            QCOMPARE(refused->status, 200);
            const QJsonObject body = ServiceClient::Json(refused);
            QCOMPARE(body["state"].toInt(), 2);
            QCOMPARE(body["mess"].toString(), QString("服务器繁忙，请稍后再试"));
            QVERIFY2(timer.elapsed() < 8000, "a write waited far past the request's bound for the lock");
            QCOMPARE(client->GetJson("/get_new_video.php", Query({{"pingtai", "1"}}))["state"].toInt(), 1);

            writer->Release();
            QVERIFY(!MemberSignIn::PasswordToken(*client, kPhone, "demo1234").isEmpty());
        }
    }

    // The database file deleted under a running service: what is written
    // from then on would go into the unlinked file and be lost at the next
    // start, so requests answer the database failure as JSON instead of
    // success, and the service stays up.
    void aDeletedFileFailsRequestsAsJson()
    {
        if (LocalService::UsesPostgres())
            QSKIP("a database file is SQLite's");
        LocalService service;
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        ServiceClient client(service.baseUrl());
        QCOMPARE(client.GetJson("/get_new_video.php", Query({{"pingtai", "1"}}))["state"].toInt(), 1);
        QVERIFY(QFile::remove(QDir(service.dataDir()).filePath("catalogue.sqlite")));
        // A write at once after the delete would go into the unlinked file
        // and be lost at the next start: it is refused, not answered as done.
        const QJsonObject signIn = client.GetJson("/user/login.php", Query({{"username", kPhone}, {"passwd", "demo1234"}}));
        QCOMPARE(signIn["state"].toInt(), 2);
        QCOMPARE(signIn["mess"].toString(), QString("服务器繁忙，请稍后再试"));
        // Reads notice it within about a second.
        QTRY_COMPARE_WITH_TIMEOUT(client.GetJson("/get_new_video.php", Query({{"pingtai", "1"}}))["state"].toInt(), 2, 10000);
        for (const char *path : {"/get_new_video.php", "/user/login.php"}) {
            const QJsonObject reply = client.GetJson(path, Query({{"pingtai", "1"}, {"username", kPhone}, {"passwd", "demo1234"}}));
            QCOMPARE(reply["state"].toInt(), 2);
            QCOMPARE(reply["mess"].toString(), QString("服务器繁忙，请稍后再试"));
        }
        QCOMPARE(client.GetJson("/version/down_update.php")["state"].toInt(), 1);
    }

    // A catalogue thread the system ran late opens its connection only after
    // the file was deleted. Opening the path then made a new, empty catalogue
    // beside the old file's journal (and dropped that journal): the late
    // connection met input/output errors while the others went on answering
    // from the unlinked file, so one listing failed and the next succeeded.
    // Once the file is gone every listing fails, the first one included, no
    // file appears at the path, the journal is left alone and one line says why.
    void aConnectionOpenedAfterTheFileWentMakesNoNewFile()
    {
        if (LocalService::UsesPostgres())
            QSKIP("a database file is SQLite's");
        QTemporaryDir logDir;
        QVERIFY(logDir.isValid());
        const QString log = logDir.filePath("service.log");
        LocalService service(LocalService::Options{true, QString(), {"--database-workers", "2", "--hold-database-opens", "1"}, nullptr, log});
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        ServiceClient client(service.baseUrl());
        // Served by the thread that opened at start: the other one waits.
        QCOMPARE(client.GetJson("/get_new_video.php", Query({{"pingtai", "1"}}))["state"].toInt(), 1);
        const QString file = QDir(service.dataDir()).filePath("catalogue.sqlite");
        const FileIdentity journal = IdentityOf(file + "-wal");
        QVERIFY(journal.exists);
        QVERIFY(QFile::remove(file));
        QCOMPARE(client.GetJson("/test/open_held")["state"].toInt(), 1);

        // Either thread may serve each of these.
        for (int i = 0; i < 6; ++i) {
            const QJsonObject reply = client.GetJson("/get_new_video.php", Query({{"pingtai", "1"}}));
            QCOMPARE(reply["state"].toInt(), 2);
            QCOMPARE(reply["mess"].toString(), QString("服务器繁忙，请稍后再试"));
        }
        QVERIFY2(!QFile::exists(file), "a connection opened after the delete made a new, empty catalogue");
        QVERIFY2(IdentityOf(file + "-wal") == journal, "the deleted file's journal was replaced");
        QFile lines(log);
        QVERIFY(lines.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(lines.readAll());
        QCOMPARE(text.count("was deleted or replaced while the service ran"), 1);
        QVERIFY2(!text.contains("input/output errors"), qPrintable(text));
    }

    // A file that is not a database: one clear line and exit code 1, no
    // crash, and the file is left as it was.
    // The database server goes away under a running service: requests answer
    // the database failure as JSON (quickly, not after a hang), one line says
    // so, and once the server is back the same service works again. A service
    // started while the server is down ends with a clear line.
    void aServerThatGoesAwayFailsAsJsonAndRecovers()
    {
        if (!LocalService::UsesPostgres())
            QSKIP("SQLite has no server to lose; the SQLite run locks the file instead");
        LocalService service;
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        ServiceClient client(service.baseUrl());
        QCOMPARE(client.GetJson("/get_new_video.php", Query({{"pingtai", "1"}}))["state"].toInt(), 1);
        PostgresCluster &cluster = PostgresCluster::Shared();
        QVERIFY(cluster.stopServer());

        for (const char *path : {"/get_new_video.php", "/user/send_weixin.php"}) {
            QElapsedTimer timer;
            timer.start();
            const httplib::Result reply = client.Get(path, Query({{"pingtai", "1"}}));
            QVERIFY(reply);
            const QJsonObject body = ServiceClient::Json(reply);
            QCOMPARE(body["state"].toInt(), 2);
            QCOMPARE(body["mess"].toString(), QString("服务器繁忙，请稍后再试"));
            QVERIFY2(timer.elapsed() < 8000, "a request waited long for a server that is gone");
        }
        QCOMPARE(client.GetJson("/version/down_update.php")["state"].toInt(), 1);

        QTemporaryDir data;
        QFile settings(data.filePath("service.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QString("[database]\ndriver=QPSQL\nname=brindlex\nhost=127.0.0.1\nport=%1\nuser=brindlex\n")
                           .arg(cluster.port()).toUtf8());
        settings.close();
        QProcess refused;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("BRINDLEX_DB_PASSWORD", cluster.password());
        refused.setProcessEnvironment(environment);
        refused.start(QStringLiteral(BRINDLEX_SERVICE_BIN), {"--data", data.path(), "--port", "0", "--quiet"});
        QVERIFY(refused.waitForFinished(20000));
        QCOMPARE(refused.exitCode(), 1);
        const QString error = QString::fromUtf8(refused.readAllStandardError());
        QVERIFY2(error.contains("brindlex-service: cannot open the database"), qPrintable(error));
        QVERIFY2(!error.contains(cluster.password()), "the password was logged");

        QVERIFY2(cluster.startServer(), qPrintable(cluster.errorString()));
        QCOMPARE(client.GetJson("/get_new_video.php", Query({{"pingtai", "1"}}))["state"].toInt(), 1);
        QVERIFY(!MemberSignIn::PasswordToken(client, kPhone, "demo1234").isEmpty());
    }

    void anUnreadableDatabaseStopsTheStartWithAClearLine()
    {
        if (LocalService::UsesPostgres())
            QSKIP("makes its own SQLite data folder: the SQLite run covers it");
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QFile settings(data.filePath("service.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[database]\ndriver=QSQLITE\nname=catalogue.sqlite\n");
        settings.close();
        QFile garbage(data.filePath("catalogue.sqlite"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        const QByteArray bytes = QByteArray("this is not a database\n").repeated(500);
        garbage.write(bytes);
        garbage.close();

        QProcess service;
        service.start(QStringLiteral(BRINDLEX_SERVICE_BIN), {"--data", data.path(), "--port", "0", "--quiet"});
        QVERIFY(service.waitForFinished(20000));
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 1);
        const QString error = QString::fromUtf8(service.readAllStandardError());
        QVERIFY2(error.contains("brindlex-service: ") && error.contains("database"), qPrintable(error));
        QVERIFY(!service.readAllStandardOutput().contains("listening on"));
        QVERIFY(garbage.open(QIODevice::ReadOnly));
        QCOMPARE(garbage.readAll(), bytes);
    }
};

BRINDLEX_SERVICE_TEST_MAIN(TestDurability)
#include "tst_durability.moc"
