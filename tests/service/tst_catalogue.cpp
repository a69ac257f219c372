// Catalogue search, export zone and field list of brindlex-service, over HTTP.
#include "ServiceTestMain.h"
#include "LocalService.h"
#include "ServiceClient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// These keys must hold JSON strings in a search row, counts and times included, so tests convert
// them before comparing numbers. Rows may carry further keys: platform_name is read by other tests
// but not demanded here.
const QStringList kRowKeys{"title", "url", "go_detail_count", "comments_count", "digg_count", "tag_c",
                           "author_name", "durationStr", "behot_time", "is_original", "is_original_str"};

// Qt gives an empty object or array for a key that is missing or of another type, so a reply whose
// mess is a text message yields no rows instead of an error. Tests that loop over the result need
// their own check that it is not empty, or they pass without comparing anything.
QJsonArray Rows(const QJsonObject &reply)
{
    return reply["mess"].toObject()["article"].toArray();
}

// Each part shifts the total by a factor of 60, so the number of parts does not matter: "1:02:05"
// gives 1, then 1*60+2 = 62, then 62*60+5 = 3725. An empty text gives 0.
int Seconds(const QString &duration)
{
    int total = 0;
    for (const QString &part : duration.split(':'))
        total = total * 60 + part.toInt();
    return total;
}

// Reads the "article" list of a JSON file below config/ in the source tree that
// BRINDLEX_SOURCE_DIR names. A file that cannot be opened or parsed gives an empty array, the same
// as a file without entries.
QJsonArray ConfigArticles(const QString &relativePath)
{
    QFile file(QDir(qEnvironmentVariable("BRINDLEX_SOURCE_DIR")).filePath("config/" + relativePath));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    return QJsonDocument::fromJson(file.readAll()).object()["article"].toArray();
}

using RowCheck = std::function<bool(const QJsonObject &)>;

} // namespace

// Lets QTest::addColumn and QFETCH carry the std::function in a QVariant. The macro specialises a
// Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(RowCheck)

class TestCatalogue : public QObject
{
    Q_OBJECT

private:
    QJsonObject Search(const QUrlQuery &query) { return client->GetJson("/get_new_video.php", query); }

    // Reads the service's own database, as a second opinion on what a search
    // must answer: the two columns of every row, one after the other.
    QStringList PeekRows(const QString &sql)
    {
        // Flat list: row i of the statement sits at 2*i and 2*i+1, so a statement passed here must
        // select at least two columns, and callers step through the list in twos.
        QStringList values;
        {
            // The inner block ends the life of the query and the database handle before
            // removeDatabase() runs. Qt warns that a connection is still in use when either
            // outlives it.
            QSqlDatabase db = service->openDatabase("peek", true);
            if (db.isOpen()) {
                QSqlQuery query(db);
                // A failed statement is only logged. next() then returns false, the list stays
                // empty, and the comparison in the calling test shows the failure.
                if (!query.exec(sql))
                    qWarning() << query.lastError().text();
                while (query.next())
                    values << query.value(0).toString() << query.value(1).toString();
            }
        }
        QSqlDatabase::removeDatabase("peek");
        return values;
    }

    // Videos whose titles hold the characters a search must take literally,
    // written into the service's file by another writer, as an operator's
    // import would.
    void AddSearchFixtures()
    {
        // The substring test calls this for each of its data rows, while the ids below are fixed,
        // so the inserts must run once. The flag is set before the work, so a failed attempt is
        // not repeated by the next data row.
        if (fixturesAdded)
            return;
        fixturesAdded = true;
        // Each title serves data rows of the substring test: percent and underscore, both kinds of
        // quotes, letters in mixed case with an accented one, and an underscore between letters.
        // Changing a title changes what those rows must find.
        const QStringList titles{"限时折扣100%_真的吗", "他说\"好吃\"和'不错'", "Brindlex Café TEST x", "A_B 网友"};
        QSqlDatabase db = service->openDatabase("writer");
        QVERIFY(db.isOpen());
        for (int i = 0; i < titles.size(); ++i) {
            QSqlQuery insert(db);
            // Copies the video with the lowest id and replaces id, title and url, so the other
            // columns hold values the service already works with. The copies also share
            // publication time and counts, which makes them ties in any sort order.
            insert.prepare("INSERT INTO items (id, kind, platform, tag_e, tag_c, title, labels, author_id, plays, comments,"
                           " likes, duration, published, is_original, media_size, url)"
                           " SELECT ?, kind, platform, tag_e, tag_c, ?, labels, author_id, plays, comments, likes, duration,"
                           " published, is_original, media_size, ? FROM items WHERE kind = 2 ORDER BY id LIMIT 1");
            // Gives ids 5000000 to 5000003, clear of 5000100, which the page text test inserts
            // into the same database.
            insert.addBindValue(5000000 + i);
            insert.addBindValue(titles[i]);
            insert.addBindValue(QString("https://www.ixigua.com/search-fixture-%1").arg(i));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        // The handle lives until the end of the function, so it is replaced by an empty one before
        // the connection is removed. The insert queries are already gone, each with its own turn
        // of the loop.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("writer");
    }

    // One service and client are shared by the tests, and rows that a test inserts stay there for
    // the tests after it. Qt Test runs the slots in the order of declaration, so moving a test can
    // change the data it sees.
    std::unique_ptr<LocalService> service;
    std::unique_ptr<ServiceClient> client;
    // The same demo data, every search word taken as common.
    std::unique_ptr<LocalService> everyWordCommon;
    // And every search word taken as so common that titles are read along the order.
    std::unique_ptr<LocalService> everyWordWalked;
    bool fixturesAdded = false;

private slots:
    void initTestCase()
    {
        // A zone far from China's, so a time shown in UTC+8 would stand out;
        // the service inherits it.
        qputenv("TZ", "UTC");
        // The time zone must be set before this line, as a child process takes its environment
        // when it starts. The tests also read shown times back as local time, so both sides need
        // the same zone.
        service = std::make_unique<LocalService>();
        // A failure in initTestCase() makes Qt Test skip the test functions, so they do not run
        // with a client that was never created.
        QVERIFY2(service->isReady(), qPrintable(service->errorString()));
        client = std::make_unique<ServiceClient>(service->baseUrl());
    }

    void replyHasDocumentedKeysAndTypes()
    {
        const QJsonObject reply = Search(Query({{"pingtai", "1"}, {"page", "1"}, {"CrawleNumStr", "100"}}));
        QVERIFY(reply["state"].isDouble());
        QCOMPARE(reply["state"].toInt(), 1);
        const QJsonObject mess = reply["mess"].toObject();
        QVERIFY(mess["count"].isDouble());
        const QJsonArray rows = mess["article"].toArray();
        QVERIFY(!rows.isEmpty());
        // The count is that of the rows in this reply, not of the rows matching in the whole
        // catalogue.
        QCOMPARE(mess["count"].toInt(), rows.size());
        for (const QJsonValue &row : rows) {
            for (const QString &key : kRowKeys)
                QVERIFY2(row[key].isString(), qPrintable(key));
            QCOMPARE(row["is_original_str"].toString(), row["is_original"].toString() == "1" ? QString("原创") : QString("非原创"));
            // fromString() gives an invalid time unless the whole text fits the pattern, so this
            // checks the format as well as the date.
            QVERIFY(QDateTime::fromString(row["behot_time"].toString(), "yyyy-MM-dd hh:mm:ss").isValid());
        }
    }

    // Pages are written as text while the rows are read: the bytes must be
    // what a JSON library makes of the same object (keys in order, escapes,
    // UTF-8), for plain pages and for a title holding every character that
    // needs escaping, with times shown as the programs show them.
    void pagesAreTheCanonicalJsonOfTheirRows()
    {
        const QString title = QString::fromUtf8("引号\"反斜杠\\制表\t换行\n回车\r退格\b换页\f控制\x01\x1f删除\x7f表情😀 多少人的心");
        {
            QSqlDatabase db = service->openDatabase("escapes");
            QVERIFY(db.isOpen());
            QSqlQuery insert(db);
            // The literals in this statement are asserted again at the end of the test: 1234567
            // plays, 3725 seconds shown as 1:02:05, and -86400 shown as the last day of 1969.
            insert.prepare("INSERT INTO items (id, kind, platform, tag_e, tag_c, title, labels, author_id, plays, comments,"
                           " likes, duration, published, is_original, media_size, url)"
                           " SELECT 5000100, kind, platform, tag_e, tag_c, ?, labels, author_id, 1234567, 0, 7, 3725,"
                           " -86400, 1, media_size, 'https://www.ixigua.com/escapes' FROM items WHERE kind = 2 ORDER BY id LIMIT 1");
            insert.addBindValue(title);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        // Must follow the block above, whose end destroys the query and the handle that use this
        // connection.
        QSqlDatabase::removeDatabase("escapes");
        // A first page by plays, a deeper page in the default order, and a search that finds the
        // row inserted above, so the escapes really occur in one of the compared bodies.
        const QList<QUrlQuery> queries{Query({{"pingtai", "0"}, {"orderY", "2"}}), Query({{"pingtai", "0"}, {"page", "2"}, {"CrawleNumStr", "1000"}}),
                                       Query({{"pingtai", "0"}, {"search", "退格|"}})};
        for (const QUrlQuery &query : queries) {
            // The raw body is fetched here because the comparison is about bytes, which a parsed
            // reply no longer shows.
            const httplib::Result reply = client->Get("/get_new_video.php", query);
            QVERIFY(reply);
            const QByteArray body = QByteArray::fromStdString(reply->body);
            const QJsonDocument parsed = QJsonDocument::fromJson(body);
            QVERIFY2(parsed.isObject(), body.left(200).constData());
            // QJsonDocument writes object keys sorted and, in compact form, without spaces. A body
            // with another key order, extra blanks or a different escape for the same character
            // therefore fails, though it would parse to the same object.
            QCOMPARE(body, parsed.toJson(QJsonDocument::Compact));
            QVERIFY(!Rows(parsed.object()).isEmpty());
        }
        const QJsonArray found = Rows(Search(Query({{"pingtai", "0"}, {"search", "退格|"}})));
        // The word is expected in the inserted title alone. Demo titles or fixtures that contain
        // it would break this count.
        QCOMPARE(found.size(), 1);
        const QJsonObject row = found.first().toObject();
        QCOMPARE(row["title"].toString(), title);
        QCOMPARE(row["go_detail_count"].toString(), QString("1234567"));
        QCOMPARE(row["durationStr"].toString(), QString("1:02:05"));
        QCOMPARE(row["is_original_str"].toString(), QString("原创"));
        // A day before 1970, in the test's zone (UTC).
        QCOMPARE(row["behot_time"].toString(), QString("1969-12-31 00:00:00"));
    }

    void pagesHoldHundredRowsUpToTheNumberWanted()
    {
        QSet<QString> seen;
        // The number wanted is 250, so the third page is cut: 100 + 100 + 50.
        const QList<int> expected{100, 100, 50};
        for (int page = 1; page <= 3; ++page) {
            const QJsonArray rows = Rows(Search(Query({{"pingtai", "0"}, {"page", QString::number(page)}, {"CrawleNumStr", "250"}})));
            QCOMPARE(rows.size(), expected[page - 1]);
            for (const QJsonValue &row : rows)
                seen.insert(row["url"].toString());
        }
        // Urls go into a set, so 250 entries mean that no row came back on two pages.
        QCOMPARE(seen.size(), 250);
        // Page 4 would start after row 300, past the 250 wanted, and is answered like a search
        // that found nothing.
        QCOMPARE(Search(Query({{"pingtai", "0"}, {"page", "4"}, {"CrawleNumStr", "250"}}))["state"].toInt(), 2);
    }

    // Each data row pairs a query with a check that the returned rows must pass. The checks run
    // after this function has returned, so those that need its local values capture them by copy.
    void filtersSelectMatchingRows_data()
    {
        QTest::addColumn<QUrlQuery>("query");
        QTest::addColumn<RowCheck>("matches");
        using Check = RowCheck;
        // Requests send the field's key, tag_e, while rows show its name, tag_c. Both come from
        // the same entry of the configuration, so the test follows changes to that file.
        const QString firstTagKey = ConfigArticles("1.json")[0].toObject()["tag_e"].toString();
        const QString firstTagName = ConfigArticles("1.json")[0].toObject()["tag_c"].toString();
        const qint64 weekAgo = QDateTime::currentSecsSinceEpoch() - 7 * 86400;
        QTest::newRow("platform") << Query({{"pingtai", "3"}}) << Check([](const QJsonObject &r) { return r["platform_name"] == "企鹅视频"; });
        QTest::newRow("field") << Query({{"pingtai", "1"}, {"tag", firstTagKey}})
                               << Check([=](const QJsonObject &r) { return r["tag_c"].toString() == firstTagName; });
        QTest::newRow("plays") << Query({{"pingtai", "0"}, {"count", "100000"}})
                               << Check([](const QJsonObject &r) { return r["go_detail_count"].toString().toLongLong() >= 100000; });
        // The blanks around the number are deliberate: the threshold must still be read as 2000,
        // or rows with fewer comments would come back and fail the check.
        QTest::newRow("comments") << Query({{"pingtai", "0"}, {"commentsCount", " 2000 "}})
                                  << Check([](const QJsonObject &r) { return r["comments_count"].toString().toLongLong() >= 2000; });
        // Both ends belong to the band: a video of exactly 60 or 180 seconds passes.
        QTest::newRow("1-3 minutes") << Query({{"pingtai", "0"}, {"is_rediaTime", "2"}, {"str_fa_time", "60"}, {"end_fa_time", "180"}})
                                     << Check([](const QJsonObject &r) { const int s = Seconds(r["durationStr"].toString()); return s >= 60 && s <= 180; });
        // No bounds are sent here, so the service has to derive 300 to 600 seconds from the band
        // id.
        QTest::newRow("band id alone") << Query({{"pingtai", "0"}, {"is_rediaTime", "4"}})
                                       << Check([](const QJsonObject &r) { const int s = Seconds(r["durationStr"].toString()); return s >= 300 && s <= 600; });
        // The request and the rows use different codes: original=1 selects rows showing "1", and
        // original=2 selects rows showing "0".
        QTest::newRow("original") << Query({{"pingtai", "0"}, {"original", "1"}}) << Check([](const QJsonObject &r) { return r["is_original"] == "1"; });
        QTest::newRow("not original") << Query({{"pingtai", "0"}, {"original", "2"}}) << Check([](const QJsonObject &r) { return r["is_original"] == "0"; });
        // The end lies 8 days after weekAgo, which is one day ahead of now, so the newest items
        // are not cut off.
        QTest::newRow("last week") << Query({{"pingtai", "0"}, {"str_time", QString::number(weekAgo)}, {"end_time", QString::number(weekAgo + 8 * 86400)}})
                                   << Check([=](const QJsonObject &r) {
                                          return QDateTime::fromString(r["behot_time"].toString(), "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch() >= weekAgo - 1;
                                      });
        // The date edits can show days before 1970 and far beyond 2100.
        QTest::newRow("from 1960 to 3000") << Query({{"pingtai", "0"}, {"str_time", QString::number(QDateTime(QDate(1960, 1, 1), QTime(0, 0)).toSecsSinceEpoch())},
                                                     {"end_time", QString::number(QDateTime(QDate(3000, 1, 1), QTime(0, 0)).toSecsSinceEpoch())}})
                                           << Check([](const QJsonObject &) { return true; });
        // Words are separated by a bar and the text ends in one. A title needs to hold just one of
        // the words.
        QTest::newRow("title words a|b|") << Query({{"pingtai", "0"}, {"search", "新手|一分钟|"}})
                                          << Check([](const QJsonObject &r) { const QString t = r["title"].toString(); return t.contains("新手") || t.contains("一分钟"); });
    }

    void filtersSelectMatchingRows()
    {
        QFETCH(QUrlQuery, query);
        QFETCH(RowCheck, matches);
        query.addQueryItem("CrawleNumStr", "10000");
        const QJsonArray rows = Rows(Search(query));
        // Without this check an empty reply would satisfy any condition in the loop below.
        QVERIFY(!rows.isEmpty());
        for (const QJsonValue &row : rows)
            QVERIFY2(matches(row.toObject()), qPrintable(QJsonDocument(row.toObject()).toJson()));
    }

    void searchInTagsDiffersFromTitles()
    {
        // Field names are among each video's tags but rarely in its title.
        const QString field = ConfigArticles("1.json")[0].toObject()["tag_c"].toString();
        const QJsonArray byTag = Rows(Search(Query({{"pingtai", "1"}, {"search", field + "|"}, {"checklabel", "1"}})));
        const QJsonArray byTitle = Rows(Search(Query({{"pingtai", "1"}, {"search", field + "|"}, {"checklabel", "0"}})));
        QVERIFY(!byTag.isEmpty());
        // A reply stops at a page of 100 rows, so the strict comparison can hold only while fewer
        // than 100 titles on this platform contain the field name.
        QVERIFY(byTag.size() > byTitle.size());
    }

    void wildcardCharactersInSearchAreLiteral()
    {
        // State 2 means that no title holds either character, so this must run before
        // AddSearchFixtures() adds titles with both. Read as SQL wildcards, the two would match
        // titles and give state 1.
        QCOMPARE(Search(Query({{"pingtai", "0"}, {"search", "%|_|"}}))["state"].toInt(), 2);
        QCOMPARE(Search(Query({{"pingtai", "0"}, {"search", "' OR 1=1 --|"}}))["state"].toInt(), 2);
        // Found by fuzzing: a NUL cut the index's query text short and the
        // statement failed as "服务器繁忙".
        const QJsonObject withNul = Search(Query({{"pingtai", "0"}, {"search", QString("%6") + QChar(0) + QChar(0) + "|红烧肉|"}}));
        QCOMPARE(withNul["error"].toString(), QString());
        QVERIFY(withNul["state"].toInt() == 1 || withNul["state"].toInt() == 2);
    }

    // Whatever index serves a search word, the rows found are exactly those
    // whose title (or tags) contain it as typed, ASCII letters in any case
    // (on PostgreSQL every letter in any case).
    void searchFindsExactlyTheSubstringMatches_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("inLabels");
        QTest::addColumn<bool>("found");
        QTest::newRow("one Chinese character") << "网|" << false << true;
        QTest::newRow("two Chinese characters") << "网友|" << false << true;
        QTest::newRow("three Chinese characters") << "红烧肉|" << false << true;
        QTest::newRow("one Latin letter") << "x|" << false << true;
        QTest::newRow("Latin, other case") << "tEsT|" << false << true;
        // SQLite does not take É and é as the same letter, so nothing is expected there, while
        // PostgreSQL finds the fixture with "Café". The expected result therefore depends on the
        // database in use.
        QTest::newRow("non-ASCII letters in another case") << "CAFÉ|" << false << LocalService::UsesPostgres();
        QTest::newRow("non-ASCII letters as written") << "Café|" << false << true;
        QTest::newRow("percent and underscore") << "100%_|" << false << true;
        QTest::newRow("underscore alone") << "_|" << false << true;
        QTest::newRow("double quotes") << "\"好吃\"|" << false << true;
        QTest::newRow("single quotes") << "'不错'|" << false << true;
        // The words look like an operator of a full-text query. Taken as plain text they occur in
        // no title, so the right answer is empty and not an error.
        QTest::newRow("index syntax is text") << "NEAR(a b)|" << false << false;
        QTest::newRow("several long words") << "红烧肉|家常豆腐|" << false << true;
        QTest::newRow("long and short words") << "红烧肉|网友|" << false << true;
        QTest::newRow("in tags") << "美食|" << true << true;
        QTest::newRow("no match") << "不存在的词语|" << false << false;
    }

    void searchFindsExactlyTheSubstringMatches()
    {
        QFETCH(QString, search);
        QFETCH(bool, inLabels);
        QFETCH(bool, found);
        // Must come before PeekRows(), so that the expected list and the service's answer are
        // drawn from the same rows.
        AddSearchFixtures();
        const QString column = inLabels ? "labels" : "title";
        // SQLite folds ASCII letters only; PostgreSQL folds every letter.
        const bool foldEveryLetter = LocalService::UsesPostgres();
        // Takes the text by value, since the loop changes it in place. It is applied to both the
        // column and the word: on SQLite "tEsT" and "TEST" both become "test", while "É" stays as
        // it is.
        const auto fold = [foldEveryLetter](QString text) {
            if (foldEveryLetter)
                return text.toLower();
            for (QChar &c : text)
                if (c.unicode() < 128)
                    c = c.toLower();
            return text;
        };
        QStringList expected;
        // The closing bar leaves an empty last part. Kept, it would count as contained in any text
        // and make each row an expected one.
        const QStringList words = search.split('|', Qt::SkipEmptyParts);
        const QStringList rows = PeekRows("SELECT url, " + column + " FROM items WHERE kind = 2");
        for (int i = 0; i + 1 < rows.size(); i += 2) {
            if (std::any_of(words.cbegin(), words.cend(), [&](const QString &word) { return fold(rows[i + 1]).contains(fold(word)); }))
                expected.append(rows[i]);
        }
        QStringList answered;
        // 100 pages of 100 rows match the 10000 wanted. A page with fewer than 100 rows is the
        // last; when the matches are an exact multiple of 100, the following empty page ends the
        // loop.
        for (int page = 1; page <= 100; ++page) {
            const QJsonObject reply = Search(Query({{"pingtai", "0"}, {"search", search}, {"checklabel", inLabels ? "1" : "0"},
                                                    {"page", QString::number(page)}, {"CrawleNumStr", "10000"}}));
            const QJsonArray rows = Rows(reply);
            for (const QJsonValue &row : rows)
                answered.append(row["url"].toString());
            if (rows.size() < 100)
                break;
        }
        // The order of the answer does not matter in this test, so both lists are sorted. They
        // stay lists and not sets, so a url answered twice still shows as a difference.
        expected.sort();
        answered.sort();
        // Guards the data row itself: if the data no longer held a matching title, the comparison
        // below would pass with two empty lists.
        QCOMPARE(!expected.isEmpty(), found);
        QCOMPARE(answered, expected);
    }

    // Every page in turn, up to the number wanted: the urls in the order
    // answered.
    QStringList AllPages(ServiceClient &from, QUrlQuery query)
    {
        // Qt Test does not run this helper as a test, although it stands among the slots, because
        // it takes arguments and returns a value.
        QStringList urls;
        query.addQueryItem("CrawleNumStr", "10000");
        for (int page = 1; page <= 100; ++page) {
            // addQueryItem() appends and does not replace, so each turn starts from the query
            // without a page. Otherwise the second request would carry both page=1 and page=2.
            QUrlQuery paged = query;
            paged.addQueryItem("page", QString::number(page));
            const QJsonArray rows = Rows(from.GetJson("/get_new_video.php", paged));
            for (const QJsonValue &row : rows)
                urls.append(row["url"].toString());
            if (rows.size() < 100)
                break;
        }
        return urls;
    }

    // Deep pages take their ids from the order alone and read only their own
    // rows: every page must still hold exactly the next rows of the order.
    void everyPageHoldsTheNextRowsOfTheOrder_data()
    {
        // Pairs the request's order number with the SQL order it stands for, which the test uses
        // to build the expected list itself.
        QTest::addColumn<QString>("orderY");
        QTest::addColumn<QString>("orderBy");
        QTest::newRow("newest first") << "0" << "published DESC";
        QTest::newRow("plays ascending") << "1" << "plays ASC";
        QTest::newRow("comments descending") << "4" << "comments DESC";
    }

    void everyPageHoldsTheNextRowsOfTheOrder()
    {
        QFETCH(QString, orderY);
        QFETCH(QString, orderBy);
        QStringList expected;
        // Rows with equal values follow by descending id, also when the main order is ascending.
        // The search fixtures, copied from one video, tie in this way and come as 5000003 down to
        // 5000000. The id is selected because PeekRows() reads two columns; the loop below skips
        // it.
        const QStringList rows = PeekRows("SELECT url, id FROM items WHERE kind = 2 ORDER BY " + orderBy + ", id DESC");
        for (int i = 0; i < rows.size(); i += 2)
            expected.append(rows[i]);
        // Several pages, so that deep ones are read.
        QVERIFY(expected.size() > 200);
        QCOMPARE(AllPages(*client, Query({{"pingtai", "0"}, {"orderY", orderY}})), expected);
    }

    // A rare word is found by sorting what the index named, a common one by
    // walking the order's index keeping the rows the index named, a very
    // common one by walking the order reading titles: all three ways give
    // the same pages.
    void commonWordsAnswerAsRareOnes_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("orderY");
        QTest::addColumn<QString>("platform");
        // Words used here must not occur in titles the other tests insert. Where the services do
        // not share a database, those rows exist in the first one only, and the page lists would
        // differ.
        QTest::newRow("newest first") << "红烧肉|" << "0" << "0";
        QTest::newRow("by plays") << "红烧肉|" << "2" << "0";
        QTest::newRow("two words, by comments ascending") << "红烧肉|家常豆腐|" << "3" << "0";
        QTest::newRow("one platform, by comments descending") << "红烧肉|" << "4" << "5";
    }

    void commonWordsAnswerAsRareOnes()
    {
        QFETCH(QString, search);
        QFETCH(QString, orderY);
        QFETCH(QString, platform);
        // Starting services is costly, so the two are created with the first data row and kept for
        // the later ones.
        if (!everyWordCommon) {
            LocalService::Options options;
            // The paths are chosen per request: on PostgreSQL the three can
            // read one database, which saves two of demo data.
            if (LocalService::UsesPostgres())
                options.shareDatabaseOf = service.get();
            // The two services differ in --walk-word-rows alone, 0 here and 1 below. The options
            // object is reused, so a shared database set above applies to both.
            options.extraArguments = QStringList{"--common-word-rows", "1", "--walk-word-rows", "0"};
            everyWordCommon = std::make_unique<LocalService>(options);
            QVERIFY2(everyWordCommon->isReady(), qPrintable(everyWordCommon->errorString()));
            options.extraArguments = QStringList{"--common-word-rows", "1", "--walk-word-rows", "1"};
            everyWordWalked = std::make_unique<LocalService>(options);
            QVERIFY2(everyWordWalked->isReady(), qPrintable(everyWordWalked->errorString()));
        }
        ServiceClient common(everyWordCommon->baseUrl());
        ServiceClient walked(everyWordWalked->baseUrl());
        const QUrlQuery query = Query({{"pingtai", platform}, {"search", search}, {"orderY", orderY}});
        // The service with default options gives the reference. The lists are not sorted before
        // the comparison, so the order of the rows must agree too, ties included.
        const QStringList rare = AllPages(*client, query);
        QVERIFY(!rare.isEmpty());
        QCOMPARE(AllPages(common, query), rare);
        QCOMPARE(AllPages(walked, query), rare);
    }

    void orderSortsRows_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ascending");
        QTest::newRow("plays ascending") << 1 << "go_detail_count" << true;
        QTest::newRow("plays descending") << 2 << "go_detail_count" << false;
        QTest::newRow("comments ascending") << 3 << "comments_count" << true;
        QTest::newRow("comments descending") << 4 << "comments_count" << false;
    }

    void orderSortsRows()
    {
        QFETCH(int, order);
        QFETCH(QString, key);
        QFETCH(bool, ascending);
        const QJsonArray rows = Rows(Search(Query({{"pingtai", "0"}, {"orderY", QString::number(order)}})));
        // A full page is required, as the loop below would accept an empty one.
        QCOMPARE(rows.size(), 100);
        for (int i = 1; i < rows.size(); ++i) {
            // The counts arrive as text, where "9" would sort after "10", so they are compared as
            // numbers.
            const qint64 previous = rows[i - 1].toObject()[key].toString().toLongLong();
            const qint64 current = rows[i].toObject()[key].toString().toLongLong();
            // Neighbours may be equal, since several videos can have the same count.
            QVERIFY(ascending ? previous <= current : previous >= current);
        }
    }

    void publicationTimesLieUpToNowInTheLocalZone()
    {
        // Taken before the request, so a second may pass until the reply; the check below allows
        // for one. A time shown in UTC+8 would lie hours ahead of it and fail.
        const QDateTime now = QDateTime::currentDateTime();
        const QJsonArray newest = Rows(Search(Query({{"pingtai", "0"}, {"orderY", "0"}})));
        QVERIFY(!newest.isEmpty());
        const QDateTime shown = QDateTime::fromString(newest[0].toObject()["behot_time"].toString(), "yyyy-MM-dd hh:mm:ss");
        QVERIFY(shown.isValid());
        QVERIFY2(shown <= now.addSecs(1), qPrintable(shown.toString() + " is after " + now.toString()));
        // 40 % of the demo items are from the last week, so the newest is recent.
        QVERIFY(shown >= now.addDays(-7));
    }

    void newestFirstByDefault()
    {
        // No orderY is sent, so the order seen is the service's default.
        const QJsonArray rows = Rows(Search(Query({{"pingtai", "2"}})));
        // Comparing the texts is enough: the format has a fixed width and runs from year to
        // second, so text order is time order.
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i - 1].toObject()["behot_time"].toString() >= rows[i].toObject()["behot_time"].toString());
    }

    void requestsAsThePagesBuildThemAnswerRows_data()
    {
        QTest::addColumn<QString>("target");
        // Every key in the pages' order; untouched forms send empty thresholds,
        // no words, field "0" and, for equal dates, 0 for both times.
        QTest::newRow("search, untouched form")
            << "/get_new_video.php?count=&commentsCount=&search=&str_time=0&end_time=0&is_rediaTime=0&original=0&orderY=0"
               "&tag=0&CrawleNumStr=100&page=1&checklabel=0&str_fa_time=0&end_fa_time=0&pingtai=1";
        QTest::newRow("search, 1-3 minutes, tags")
            << "/get_new_video.php?count=0&commentsCount=0&search=%E7%BE%8E%E9%A3%9F%7C&str_time=0&end_time=0&is_rediaTime=2"
               "&original=0&orderY=2&tag=0&CrawleNumStr=600&page=1&checklabel=1&str_fa_time=60&end_fa_time=180&pingtai=1";
        QTest::newRow("export articles, no platform")
            << "/get_brindlex_all_article.php?count=&commentsCount=&search=&str_time=0&end_time=0&is_rediaTime=0&original=0"
               "&orderY=0&tag=0&CrawleNumStr=100&page=1&checklabel=0&str_fa_time=0&end_fa_time=0&platform=0&checkHeader=1";
        QTest::newRow("export videos, platform 6")
            << "/get_brindlex_all_article.php?count=&commentsCount=&search=&str_time=0&end_time=0&is_rediaTime=0&original=0"
               "&orderY=4&tag=0&CrawleNumStr=100&page=1&checklabel=0&str_fa_time=0&end_fa_time=0&platform=6&checkHeader=2";
    }

    void requestsAsThePagesBuildThemAnswerRows()
    {
        QFETCH(QString, target);
        // The target goes out as written, so that the key order, the empty values and the percent
        // escapes reach the service unchanged instead of being put together again by a QUrlQuery.
        const QJsonObject reply = ServiceClient::Json(client->Raw().Get(target.toStdString()));
        QCOMPARE(reply["state"].toInt(), 1);
        QVERIFY(reply["mess"].toObject()["count"].toInt() > 0);
        QCOMPARE(reply["mess"].toObject()["count"].toInt(), Rows(reply).size());
    }

    void nothingFoundIsState2()
    {
        const QJsonObject reply = Search(Query({{"pingtai", "1"}, {"count", "999999999999"}}));
        QVERIFY(reply["state"].isDouble());
        QCOMPARE(reply["state"].toInt(), 2);
        // The page text test leaves a video dated 1969-12-31, so the bound has to lie before that
        // day for the search to stay empty. The value is negative and must count as a real limit,
        // unlike the 0 that untouched forms send.
        const QString before1970 = QString::number(QDateTime(QDate(1965, 1, 1), QTime(0, 0)).toSecsSinceEpoch());
        QCOMPARE(Search(Query({{"pingtai", "0"}, {"end_time", before1970}}))["state"].toInt(), 2);
    }

    void badParametersAreRefusedWithAMessage_data()
    {
        QTest::addColumn<QUrlQuery>("query");
        QTest::newRow("text count") << Query({{"count", "abc"}});
        QTest::newRow("negative count") << Query({{"count", "-5"}});
        // Far beyond the range of a 64-bit integer, so the number must be refused and not wrapped
        // or cut to some other threshold.
        QTest::newRow("huge count") << Query({{"count", "99999999999999999999999999999"}});
        QTest::newRow("page 0") << Query({{"page", "0"}});
        QTest::newRow("unknown platform") << Query({{"pingtai", "99"}});
        QTest::newRow("unknown field") << Query({{"pingtai", "1"}, {"tag", "no_such_field"}});
        QTest::newRow("order 7") << Query({{"orderY", "7"}});
        QTest::newRow("nothing wanted") << Query({{"CrawleNumStr", "0"}});
        QTest::newRow("text time") << Query({{"str_time", "yesterday"}});
        QTest::newRow("huge search") << Query({{"search", QString(5000, 'a')}});
    }

    void badParametersAreRefusedWithAMessage()
    {
        QFETCH(QUrlQuery, query);
        const QJsonObject reply = Search(query);
        QCOMPARE(reply["state"].toInt(), 2);
        // Refusals share state 2 with searches that find nothing, so the test also asks for a
        // message: mess has to be a text here, where a successful reply holds an object.
        QVERIFY(!reply["mess"].toString().isEmpty());
        // A plain search right after the refusal shows that the service still answers normally.
        QCOMPARE(Search(Query({{"pingtai", "1"}}))["state"].toInt(), 1);
    }

    void exportZonesSeparateArticlesFromVideos()
    {
        // checkHeader chooses the zone, 1 for articles and 2 for videos, and platform 0 sets no
        // platform.
        const QJsonArray articles = Rows(client->GetJson("/get_brindlex_all_article.php", Query({{"platform", "0"}, {"checkHeader", "1"}})));
        const QJsonArray videos = Rows(client->GetJson("/get_brindlex_all_article.php", Query({{"platform", "0"}, {"checkHeader", "2"}})));
        QVERIFY(!articles.isEmpty());
        QVERIFY(!videos.isEmpty());
        QSet<QString> videoUrls;
        for (const QJsonValue &video : videos) {
            // The duration tells the two kinds apart in the rows: videos show one, articles leave
            // it empty.
            QVERIFY(!video["durationStr"].toString().isEmpty());
            videoUrls.insert(video["url"].toString());
        }
        for (const QJsonValue &article : articles) {
            QVERIFY(article["durationStr"].toString().isEmpty());
            // The articles and videos of these two replies must have no url in common.
            QVERIFY(!videoUrls.contains(article["url"].toString()));
            QVERIFY(article["is_original_str"].isString());
        }
        const QJsonArray platform2 = Rows(client->GetJson("/get_brindlex_all_article.php", Query({{"platform", "2"}, {"checkHeader", "1"}})));
        for (const QJsonValue &article : platform2)
            QCOMPARE(article["platform_name"].toString(), QString("好看视频"));
    }

    void everyConfiguredFieldIsAcceptedAndHasData()
    {
        // Each entry names a pattern for the field files, the path that serves those fields, the
        // key for the platform and the export zone. A null zone marks the search page, which has
        // no checkHeader.
        const struct { const char *file; const char *path; const char *platformKey; const char *zone; } lists[] = {
            {"%1.json", "/get_new_video.php", "pingtai", nullptr},
            {"brindlex/video/%1.json", "/get_brindlex_all_article.php", "platform", "2"},
            {"brindlex/article/%1.json", "/get_brindlex_all_article.php", "platform", "1"},
        };
        // The search page sends its button number; the export page loads the
        // field file of the list position and sends that entry's platform_id.
        const QJsonArray exportPlatforms = ConfigArticles("platform.json");
        for (const auto &list : lists) {
            for (int platform = 1; platform <= 6; ++platform) {
                const QJsonArray fields = ConfigArticles(QString(list.file).arg(platform));
                QVERIFY(!fields.isEmpty());
                // Positions count from 1 and the array from 0, so file 3.json of an export zone
                // goes with entry 2 of platform.json. The platform_id sent may differ from the
                // position.
                const QString sent = list.zone ? exportPlatforms[platform - 1].toObject()["platform_id"].toString() : QString::number(platform);
                for (const QJsonValue &field : fields) {
                    QUrlQuery query = Query({{list.platformKey, sent}, {"tag", field["tag_e"].toString()}});
                    if (list.zone)
                        query.addQueryItem("checkHeader", list.zone);
                    const QJsonObject reply = client->GetJson(list.path, query);
                    // The message names the file and the field key, since one test function goes
                    // through many combinations.
                    QVERIFY2(reply["state"].toInt() == 1, qPrintable(QString(list.file).arg(platform) + " " + field["tag_e"].toString()));
                    // Having rows is not enough: the first one must show the name configured
                    // beside the key, or key and name have drifted apart between the configuration
                    // and the service.
                    QCOMPARE(Rows(reply)[0].toObject()["tag_c"].toString(), field["tag_c"].toString());
                }
            }
        }
    }

    void fieldListCoversEveryConfiguredField()
    {
        const QJsonObject reply = client->GetJson("/export/get_all_tag.php");
        QSet<QString> keys;
        // In this reply the list stands at the top level and not under mess, so Rows() would find
        // nothing.
        for (const QJsonValue &field : reply["article"].toArray()) {
            QVERIFY(field["tag_c"].isString());
            keys.insert(field["tag_e"].toString());
        }
        for (int platform = 1; platform <= 6; ++platform) {
            for (const QString &file : {QString("%1.json"), QString("brindlex/article/%1.json")})
                for (const QJsonValue &field : ConfigArticles(file.arg(platform)))
                    QVERIFY(keys.contains(field["tag_e"].toString()));
        }
    }

    void platformFilesListTheServicePlatforms()
    {
        // Other tests loop over platforms 1 to 6 and index this list by position, so its length
        // has to match.
        QCOMPARE(ConfigArticles("platform.json").size(), 6);
        for (const QJsonValue &platform : ConfigArticles("platform_author.json")) {
            // The id must be a JSON string, because toString() on a JSON number gives an empty
            // text.
            QVERIFY(platform["platform_id"].isString());
            QVERIFY(!platform["platform_name"].toString().isEmpty());
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included after
// it, as the last line does.
BRINDLEX_SERVICE_TEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
