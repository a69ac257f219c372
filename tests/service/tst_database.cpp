// The service's database layer on its own: the bound on statement time,
// opening data folders written by older versions, and a database server that
// goes away and comes back.
#include "ServiceTestMain.h"
#include "Database.h"
#include "PostgresCluster.h"

#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

class TestDatabase : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        DatabaseSettings settings;
        settings.driver = "QSQLITE";
        settings.name = "catalogue.sqlite";
        if (LocalService::UsesPostgres()) {
            PostgresCluster &cluster = PostgresCluster::Shared();
            QVERIFY2(cluster.isReady(), qPrintable(cluster.errorString()));
            settings.driver = "QPSQL";
            settings.name = cluster.createDatabase();
            QVERIFY2(!settings.name.isEmpty(), qPrintable(cluster.errorString()));
            settings.host = cluster.host();
            settings.port = cluster.port();
            settings.user = cluster.user();
            settings.password = cluster.password();
        }
        Database::Configure(settings, dir.path());
        QVERIFY(Database::Connection().isOpen());
    }

    void runawayStatementIsCancelledAndTheConnectionKeepsWorking()
    {
        Database::StartTimeBound(200);
        bool ok = true;
        // Counts forever unless something stops it.
        QSqlQuery endless = Database::Run("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n)"
                                          " SELECT COUNT(*) FROM n", {}, &ok);
        QVERIFY(!ok || !endless.next());
        endless = QSqlQuery();

        Database::StartTimeBound(5000);
        QSqlQuery quick = Database::Run("SELECT 41 + 1", {}, &ok);
        QVERIFY(ok);
        QVERIFY(quick.next());
        QCOMPARE(quick.value(0).toInt(), 42);
        Database::StartTimeBound(-1);
    }

    // A file from before the search index (and with the older key type) opens,
    // keeps its rows and becomes searchable.
    void olderFileGainsTheSearchIndex()
    {
        if (LocalService::UsesPostgres())
            QSKIP("the search index of an older file is SQLite's");
        bool ok = false;
        Database::Run("CREATE TABLE items (id BIGINT PRIMARY KEY, kind INTEGER NOT NULL, platform INTEGER NOT NULL,"
                      " tag_e TEXT NOT NULL, tag_c TEXT NOT NULL, title TEXT NOT NULL, labels TEXT NOT NULL,"
                      " author_id BIGINT NOT NULL, plays BIGINT NOT NULL, comments BIGINT NOT NULL, likes BIGINT NOT NULL,"
                      " duration INTEGER NOT NULL, published BIGINT NOT NULL, is_original INTEGER NOT NULL,"
                      " media_size BIGINT NOT NULL, url TEXT NOT NULL UNIQUE)", {}, &ok);
        QVERIFY(ok);
        Database::Run("INSERT INTO items VALUES (1000, 2, 1, 'meishi', '美食', '老字号红烧肉做法', '美食', 1, 5, 1, 1, 60,"
                      " 1600000000, 1, 1024, 'https://www.ixigua.com/1')", {}, &ok);
        QVERIFY(ok);

        QVERIFY(Database::CreateSchema());
        QVERIFY(Database::CreateSchema()); // and again, as every start does

        QSqlQuery found = Database::Run("SELECT rowid FROM items_search WHERE items_search MATCH ?", {"title : \"红烧肉\""}, &ok);
        QVERIFY(ok);
        QVERIFY(found.next());
        QCOMPARE(found.value(0).toLongLong(), 1000LL);
        QVERIFY(!found.next());
    }

    void schemaIsCreatedOnceAndAgain()
    {
        QVERIFY(Database::CreateSchema());
        QVERIFY(Database::CreateSchema());
        bool ok = false;
        Database::Run("INSERT INTO follows (user_id, author_id, tags, created) VALUES (?, ?, ?, ?)", {1, 2, "", 3}, &ok);
        QVERIFY(ok);
        QVERIFY(Database::CreateSchema());
        QSqlQuery kept = Database::Run("SELECT COUNT(*) FROM follows", {}, &ok);
        QVERIFY(ok && kept.next());
        QCOMPARE(kept.value(0).toInt(), 1);
    }

    // The server restarts under a running service: statements fail (no
    // crash, no hang) while it is away, and work again once it is back.
    void aServerThatComesBackIsUsedAgain()
    {
        if (!LocalService::UsesPostgres())
            QSKIP("SQLite has no server to lose");
        PostgresCluster &cluster = PostgresCluster::Shared();
        bool ok = false;
        Database::Run("SELECT 1", {}, &ok);
        QVERIFY(ok);
        QVERIFY(cluster.stopServer());
        for (int i = 0; i < 3; ++i) {
            Database::Run("SELECT COUNT(*) FROM follows WHERE user_id = ?", {1}, &ok);
            QVERIFY(!ok);
        }
        QVERIFY2(cluster.startServer(), qPrintable(cluster.errorString()));
        QSqlQuery back = Database::Run("SELECT COUNT(*) FROM follows WHERE user_id = ?", {1}, &ok);
        QVERIFY(ok);
        QVERIFY(back.next());
    }
};

BRINDLEX_SERVICE_TEST_MAIN(TestDatabase)
#include "tst_database.moc"
