// The service's database layer on its own: the bound on statement time and
// opening data folders written by older versions.
#include "Database.h"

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
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
