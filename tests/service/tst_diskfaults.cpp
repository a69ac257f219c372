// The service's SQLite file in trouble: damaged, on a full disk, in a folder
// that cannot be written. Requests that need what is lost answer the
// "服务器繁忙" JSON (never a crash, never a success that was not stored), the
// rest go on, and the log says it once. Real mounts in a namespace of the
// test's own (PrivateMounts), skipped with the reason without root.
#include "LocalService.h"
#include "MemberSignIn.h"
#include "PrivateMounts.h"
#include "ServiceClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kBusy = QStringLiteral("服务器繁忙，请稍后再试");

int LinesContaining(const QString &logFile, const QString &text)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromUtf8(file.readAll()).count(text);
}

// Moves what the write-ahead log holds into the file itself and empties
// the log, through a connection of the test's own (the service stopped or idle).
bool Checkpoint(const LocalService &service)
{
    bool ok = false;
    MemberSignIn::WithDatabase(service, false, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        ok = query.exec("PRAGMA wal_checkpoint(TRUNCATE)") && query.next() && query.value(0).toInt() == 0;
    });
    return ok;
}

QJsonObject Follow(ServiceClient &client, const QString &token, const QString &link)
{
    const QUrlQuery form = Query({{"phone", "13800138000"}, {"vipTime", "12"}, {"authorUrl", link}, {"authorTag", "x|"}});
    return ServiceClient::Json(client.Raw().Post(ServiceClient::Target("/authorshoulu/add_author_user.php"), MemberSignIn::Bearer(token),
                                                 form.toString(QUrl::FullyEncoded).toStdString(), "application/x-www-form-urlencoded"));
}

QJsonObject SignIn(ServiceClient &client)
{
    return client.GetJson("/user/login.php", Query({{"username", "13800138000"}, {"passwd", "demo1234"}}));
}

} // namespace

class TestDiskFaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir logs;

    QString LogFile(const char *name) const { return logs.filePath(QString::fromLatin1(name) + ".log"); }

private slots:
    void initTestCase()
    {
        if (LocalService::UsesPostgres())
            QSKIP("the file faults are SQLite's; the server going away is tested in service_durability_pg");
    }

    void aDamagedFileAnswersBusy()
    {
        LocalService service(LocalService::Options{false, QString(), {}, nullptr, LogFile("damaged")});
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        // The authors' table is overwritten while the service is down: every
        // catalogue page joins it, sign-in does not read it.
        QVERIFY(service.killAndRestart([&] {
            QVERIFY(Checkpoint(service));
            qint64 page = 0;
            qint64 pageSize = 0;
            MemberSignIn::WithDatabase(service, true, [&](QSqlDatabase &db) {
                QSqlQuery query(db);
                query.exec("SELECT rootpage FROM sqlite_master WHERE name = 'authors'");
                page = query.next() ? query.value(0).toLongLong() : 0;
                query.exec("PRAGMA page_size");
                pageSize = query.next() ? query.value(0).toLongLong() : 0;
            });
            QVERIFY(page > 1 && pageSize > 0);
            QFile file(QDir(service.dataDir()).filePath("catalogue.sqlite"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek((page - 1) * pageSize));
            QCOMPARE(file.write(QByteArray(int(pageSize), char(0xA5))), pageSize);
        }));
        ServiceClient client(service.baseUrl());
        for (int i = 0; i < 3; ++i) {
            const QJsonObject reply = client.GetJson("/get_new_video.php", Query({{"pingtai", "0"}}));
            QCOMPARE(reply["state"].toInt(), 2);
            QCOMPARE(reply["mess"].toString(), kBusy);
            QCOMPARE(reply["error"].toString(), QString("database"));
        }
        QCOMPARE(SignIn(client)["state"].toInt(), 1);
        QCOMPARE(LinesContaining(LogFile("damaged"), "is damaged"), 1);
    }

    void aFullDiskAnswersBusyAndRecovers()
    {
        if (!PrivateMounts::Available())
            QSKIP(qPrintable("no small disk to fill: " + PrivateMounts::Reason()));
        QTemporaryDir disk;
        QString error;
        QVERIFY2(PrivateMounts::MountTmpfs(disk.path(), 64 << 20, &error), qPrintable(error));
        // The service's data folder on the small disk.
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(disk.path()));
        auto service = std::make_unique<LocalService>(LocalService::Options{false, QString(), {}, nullptr, LogFile("full")});
        qputenv("TMPDIR", tmp);
        QVERIFY2(service->isReady(), qPrintable(service->errorString()));
        ServiceClient client(service->baseUrl());
        const QString token = SignIn(client)["datas"].toObject()["token"].toString();
        QVERIFY(!token.isEmpty());
        // A video of an author the demo member does not follow yet.
        const QString link = client.GetJson("/get_new_video.php", Query({{"pingtai", "3"}}))["mess"].toObject()["article"].toArray()[0]
                                 .toObject()["url"].toString();
        QVERIFY(!link.isEmpty());

        // An empty log, then a disk with no room left.
        QVERIFY(Checkpoint(*service));
        QFile filler(QDir(disk.path()).filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray small(4096, 'f');
        while (filler.write(small) == small.size() && filler.flush()) {
        }
        filler.close();

        for (int i = 0; i < 3; ++i) {
            const QJsonObject refused = Follow(client, token, link);
            QCOMPARE(refused["mess"].toString(), kBusy);
            QCOMPARE(SignIn(client)["mess"].toString(), kBusy);
        }
        QCOMPARE(client.GetJson("/get_new_video.php", Query({{"pingtai", "0"}}))["state"].toInt(), 1);
        QCOMPARE(LinesContaining(LogFile("full"), "the disk is full"), 1);

        // Room again: the same request is stored once.
        QVERIFY(QFile::remove(filler.fileName()));
        QCOMPARE(Follow(client, token, link)["state"].toInt(), 1);
        QCOMPARE(Follow(client, token, link)["error"].toString(), QString("duplicate"));
        service.reset();
        PrivateMounts::Unmount(disk.path());
    }

    // A folder that cannot be written: SQLite cannot even open the file
    // (its shared-memory index must be writable), so the start ends with one
    // clear line instead of a service that would fail every request.
    void aReadOnlyFolderStopsTheStartWithAClearLine()
    {
        if (!PrivateMounts::Available())
            QSKIP(qPrintable("no read-only mount: " + PrivateMounts::Reason()));
        LocalService service(LocalService::Options{false, QString(), {}, nullptr, LogFile("readonly")});
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        const QString file = QDir(service.dataDir()).filePath("catalogue.sqlite");
        QByteArray before;
        QVERIFY(!service.killAndRestart([&] {
            QString error;
            QVERIFY2(PrivateMounts::MakeReadOnly(service.dataDir(), &error), qPrintable(error));
            QFile stored(file);
            QVERIFY(stored.open(QIODevice::ReadOnly));
            before = stored.readAll();
        }));
        QCOMPARE(LinesContaining(LogFile("readonly"), "brindlex-service: cannot"), 1);
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), before);
        service.kill();
        PrivateMounts::Unmount(service.dataDir());
    }
};

int main(int argc, char *argv[])
{
    PrivateMounts::Enter();
    QCoreApplication app(argc, argv);
    const QString unavailable = LocalService::DatabaseUnavailable();
    if (!unavailable.isEmpty()) {
        std::fprintf(stderr, "SKIPPED: this run tests the service on PostgreSQL, which is not available: %s\n", qPrintable(unavailable));
        return 77;
    }
    TestDiskFaults tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_diskfaults.moc"
