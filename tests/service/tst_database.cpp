// The service's database layer on its own: the bound on statement time,
// opening data folders written by older versions, and a database server that
// goes away and comes back.
#include "ServiceTestMain.h"
#include "Database.h"
#include "PostgresCluster.h"

#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

// Exercises the Database functions directly, on one database that all slots share: an SQLite file
// in a temporary folder, or a new database on the shared PostgreSQL cluster. Qt Test runs the
// slots in the order they are declared, and what one leaves behind is there for the next. The slot
// that builds an old items table therefore has to come before the first CreateSchema call. Slots
// that concern one driver skip themselves on the other, and statements report failure through the
// ok flag handed to Run.
class TestDatabase : public QObject
{
    Q_OBJECT

private:
    // A member, so the folder outlives every slot; QTemporaryDir removes it with its contents when
    // the test object goes.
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
            // An empty name means the database could not be created, so it is checked before the
            // settings are used.
            settings.name = cluster.createDatabase();
            QVERIFY2(!settings.name.isEmpty(), qPrintable(cluster.errorString()));
            settings.host = cluster.host();
            settings.port = cluster.port();
            settings.user = cluster.user();
            settings.password = cluster.password();
        }
        Database::Configure(settings, dir.path());
        // When a check in initTestCase fails, Qt Test runs none of the other slots, so they can
        // rely on an open connection.
        QVERIFY(Database::Connection().isOpen());
    }

    void runawayStatementIsCancelledAndTheConnectionKeepsWorking()
    {
        Database::StartTimeBound(200);
        bool ok = true;
        // Counts forever unless something stops it.
        QSqlQuery endless = Database::Run("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n)"
                                          " SELECT COUNT(*) FROM n", {}, &ok);
        // The cancellation may surface when the statement is run or only when its first row is
        // fetched; either counts, but a delivered row does not.
        QVERIFY(!ok || !endless.next());
        // Lets go of the cancelled statement, so that it is no longer active on the connection
        // when the next one runs.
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
        // There is no IF NOT EXISTS, so this fails if items already exists. In SQLite only INTEGER
        // PRIMARY KEY makes a column the rowid; with BIGINT the id and the rowid are separate
        // numbers.
        Database::Run("CREATE TABLE items (id BIGINT PRIMARY KEY, kind INTEGER NOT NULL, platform INTEGER NOT NULL,"
                      " tag_e TEXT NOT NULL, tag_c TEXT NOT NULL, title TEXT NOT NULL, labels TEXT NOT NULL,"
                      " author_id BIGINT NOT NULL, plays BIGINT NOT NULL, comments BIGINT NOT NULL, likes BIGINT NOT NULL,"
                      " duration INTEGER NOT NULL, published BIGINT NOT NULL, is_original INTEGER NOT NULL,"
                      " media_size BIGINT NOT NULL, url TEXT NOT NULL UNIQUE)", {}, &ok);
        QVERIFY(ok);
        // Stored before any search index exists, so only CreateSchema can bring this row into it.
        Database::Run("INSERT INTO items VALUES (1000, 2, 1, 'meishi', '美食', '老字号红烧肉做法', '美食', 1, 5, 1, 1, 60,"
                      " 1600000000, 1, 1024, 'https://www.ixigua.com/1')", {}, &ok);
        QVERIFY(ok);

        QVERIFY(Database::CreateSchema());
        QVERIFY(Database::CreateSchema()); // and again, as every start does

        // The match is limited to the title column, and the phrase stands in the middle of a title
        // written without spaces.
        QSqlQuery found = Database::Run("SELECT rowid FROM items_search WHERE items_search MATCH ?", {"title : \"红烧肉\""}, &ok);
        QVERIFY(ok);
        QVERIFY(found.next());
        // The index has to carry the item's id: the old table's own rowid for its first row would
        // be 1, not 1000.
        QCOMPARE(found.value(0).toLongLong(), 1000LL);
        // A single hit also shows that the second CreateSchema did not index the row twice.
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
        // Counts on no earlier slot having written to follows.
        QCOMPARE(kept.value(0).toInt(), 1);
    }

    // A PostgreSQL database made before its order indexes ended in the id:
    // the next start replaces them, and a deep page's skipped ids then come
    // from the index alone.
    void olderPostgresDatabaseGetsIndexOnlyDeepPages()
    {
        if (!LocalService::UsesPostgres())
            QSKIP("SQLite's indexes end in the row's key by themselves");
        QVERIFY(Database::CreateSchema());
        bool ok = false;
        const QStringList older{"items_query ON items (kind, platform, published)", "items_published ON items (kind, published)",
                                "items_plays ON items (kind, plays, published)", "items_comments ON items (kind, comments, published)",
                                "items_platform_plays ON items (kind, platform, plays)",
                                "items_platform_comments ON items (kind, platform, comments)",
                                "items_field ON items (kind, tag_e, published)"};
        for (const QString &index : older) {
            // The first word of an entry is the old index name: "items_query ON items ..." drops
            // items_query_id, and the next statement creates items_query.
            Database::Run("DROP INDEX IF EXISTS " + index.section(' ', 0, 0) + "_id", {}, &ok);
            QVERIFY(ok);
            Database::Run("CREATE INDEX " + index, {}, &ok);
            QVERIFY(ok);
        }
        Database::Run("INSERT INTO authors VALUES (1, 1, '作者', '', '', 'https://example.com/a') ON CONFLICT DO NOTHING", {}, &ok);
        QVERIFY(ok);
        // Platform is 1 + n % 3, so 2000 of the 6000 rows have platform 1, enough for the page at
        // offset 1000 below.
        Database::Run("INSERT INTO items SELECT n, 2, 1 + n % 3, 'meishi', '美食', '标题' || n, '', 1, n, n, n, 60, 1600000000 + n, 1, 1024,"
                      " 'https://example.com/v' || n FROM generate_series(1, 6000) AS n",
                      {}, &ok);
        QVERIFY(ok);

        QVERIFY(Database::CreateSchema());

        // The backslash makes the underscore literal; unescaped, LIKE would accept any character
        // there.
        QSqlQuery names = Database::Run("SELECT string_agg(indexname, ' ' ORDER BY indexname) FROM pg_indexes"
                                        " WHERE tablename = 'items' AND indexname LIKE 'items\\_%' AND indexname NOT LIKE '%trgm'",
                                        {}, &ok);
        QVERIFY(ok && names.next());
        QCOMPARE(names.value(0).toString(),
                 QString("items_author items_comments_id items_field_id items_pkey items_platform_comments_id"
                         " items_platform_plays_id items_plays_id items_published_id items_query_id items_url_key"));

        // Steers the planner away from a full table scan, so the plan shows whether an index can
        // serve the query, not whether this table is big enough to make it worthwhile.
        Database::Run("SET enable_seqscan = off", {}, &ok);
        QVERIFY(ok);
        QSqlQuery plan = Database::Run("EXPLAIN SELECT i.id FROM items i WHERE i.kind = 2 AND i.platform = 1"
                                       " ORDER BY i.published DESC, i.id DESC LIMIT 100 OFFSET 1000",
                                       {}, &ok);
        QVERIFY(ok);
        QString shown;
        while (plan.next())
            shown += plan.value(0).toString() + '\n';
        // The setting belongs to the session, and a failed QVERIFY2 leaves the slot at once, so it
        // is reset before the plan is checked.
        Database::Run("RESET enable_seqscan", {}, &ok);
        QVERIFY2(shown.contains("Index Only Scan"), qPrintable(shown));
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
        // The first round meets a connection that worked until now, the later ones a loss already
        // met; each must report failure.
        for (int i = 0; i < 3; ++i) {
            Database::Run("SELECT COUNT(*) FROM follows WHERE user_id = ?", {1}, &ok);
            QVERIFY(!ok);
        }
        QVERIFY2(cluster.startServer(), qPrintable(cluster.errorString()));
        // Nothing is configured or opened again here, so Run has to get a working connection by
        // itself.
        QSqlQuery back = Database::Run("SELECT COUNT(*) FROM follows WHERE user_id = ?", {1}, &ok);
        QVERIFY(ok);
        QVERIFY(back.next());
    }
};

BRINDLEX_SERVICE_TEST_MAIN(TestDatabase)
#include "tst_database.moc"
