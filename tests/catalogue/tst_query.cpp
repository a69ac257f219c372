/*
 * Checks how a search form becomes a query string, and how many pages the crawl thread then
 * requests for it. The string tests parse the result back, so they compare decoded values as well
 * as the raw text. The crawl tests run a real thread against a local server, which records the
 * requests and answers with generated pages. In each of them the sandbox is pointed at the server
 * before the thread starts, and the thread is joined before its results are counted.
 */
#include "CatalogueQuery.h"
#include "AddVideoTableThread.h"
#include "FixtureServer.h"
#include "SandboxDir.h"
#include "Timing.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Titles are numbered from `offset`, so a test can tell which page a row came from: Page(40, 200)
// holds t200 to t239.
QJsonObject Page(int rows, int offset = 0)
{
    QJsonArray article;
    for (int i = 0; i < rows; ++i)
        article.append(QJsonObject{{"title", QString("t%1").arg(offset + i)}});
    return QJsonObject{{"state", 1}, {"mess", QJsonObject{{"page", 1}, {"count", rows}, {"article", article}}}};
}

}

// The catalogue query and its crawl thread, without a window.
class TestQuery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Timing::set(Timing::scaled(100)); }
    void queryString_data();
    void queryString();
    void everyValueIsEncoded();
    void crawlThreadAgainstAServer();
    void wantedCountNeverAsksForMorePages_data();
    void wantedCountNeverAsksForMorePages();
};

void TestQuery::queryString_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("daysApart");
    QTest::addColumn<QStringList>("words");
    // A row lists only the pairs it is about; queryString checks the keys and the fixed values for
    // all rows alike.
    QTest::addColumn<QString>("expected"); // key=value pairs that must appear
    QTest::newRow("all durations") << 0 << 4 << QStringList() << "is_rediaTime=0&str_fa_time=0&end_fa_time=0&search=";
    // Bounds are in seconds. This one starts at 1, while 0 and 0 stand for all durations in the
    // row above.
    QTest::newRow("0-1分") << 1 << 4 << QStringList() << "is_rediaTime=1&str_fa_time=1&end_fa_time=60";
    QTest::newRow("1-3分") << 2 << 4 << QStringList() << "is_rediaTime=2&str_fa_time=60&end_fa_time=180";
    QTest::newRow("3-4分") << 3 << 4 << QStringList() << "is_rediaTime=3&str_fa_time=180&end_fa_time=240";
    QTest::newRow("5-10分") << 4 << 4 << QStringList() << "is_rediaTime=4&str_fa_time=300&end_fa_time=600";
    // Equal dates mean no date limit, so both times are sent as 0.
    QTest::newRow("equal dates") << 0 << 0 << QStringList() << "str_time=0&end_time=0";
    // Each word is followed by a bar, the last one too.
    QTest::newRow("words") << 0 << 1 << QStringList{"a", "b"} << "search=a|b|";
    // Repeated words are kept, and a space inside a word does not split it.
    QTest::newRow("word twice") << 0 << 1 << QStringList{"a b", "a b"} << "search=a b|a b|";
}

void TestQuery::queryString()
{
    QFETCH(int, duration);
    QFETCH(int, daysApart);
    QFETCH(QStringList, words);
    QFETCH(QString, expected);
    CatalogueQuery::Form form;
    form.durationId = duration;
    form.startDate = QDate(2026, 12, 12);
    form.endDate = form.startDate.addDays(daysApart);
    form.words = words;
    form.wanted = 600;
    form.platformId = 3;
    const QUrlQuery query(CatalogueQuery::QueryString(form, 2));
    const QStringList keys{"count", "commentsCount", "search", "str_time", "end_time", "is_rediaTime", "original",
                           "orderY", "tag", "CrawleNumStr", "page", "checklabel", "str_fa_time", "end_fa_time",
                           "pingtai"};
    QStringList sent;
    for (const auto &item : query.queryItems())
        sent.append(item.first);
    // Comparing whole lists fixes the order of the keys and also catches a missing, extra or
    // doubled one.
    QCOMPARE(sent, keys);
    for (const QString &pair : expected.split('&')) {
        const QString key = pair.section('=', 0, 0);
        // Splits at the first equals sign only, so a value may contain more of them; "search="
        // expects an empty value.
        QCOMPARE(query.queryItemValue(key, QUrl::FullyDecoded), pair.section('=', 1));
    }
    QCOMPARE(query.queryItemValue("page"), QString("2"));
    QCOMPARE(query.queryItemValue("CrawleNumStr"), QString("600"));
    QCOMPARE(query.queryItemValue("pingtai"), QString("3"));
    // With equal dates both times are 0, which the "equal dates" row checks through its pairs.
    if (daysApart != 0) {
        QCOMPARE(query.queryItemValue("str_time").toLongLong(),
                 QDateTime(QDate(2026, 12, 12), QTime(0, 0)).toSecsSinceEpoch());
        // Four days apart gives 345600 seconds. The product matches only while no clock change
        // falls between the two midnights.
        QCOMPARE(query.queryItemValue("end_time").toLongLong() - query.queryItemValue("str_time").toLongLong(),
                 qint64(daysApart) * 86400);
    }
}

void TestQuery::everyValueIsEncoded()
{
    CatalogueQuery::Form form;
    // Each value holds a character with a meaning in a URL. Unencoded, this one would add a second
    // page parameter, and the "#" below would end the query.
    form.minPlays = "1&page=99";
    form.minComments = "#x";
    form.words = QStringList{"a=b", "中文 词", "50%"};
    form.tag = "x y";
    const QString query = CatalogueQuery::QueryString(form, 1);
    // Looks at the raw string, since parsing could hide characters that were left unencoded.
    QVERIFY(!query.contains(' ') && !query.contains('#') && !query.contains("中"));
    const QUrlQuery parsed(query);
    // Asks for all values of the key, so a page smuggled in through the play count would show up
    // as a second entry.
    QCOMPARE(parsed.allQueryItemValues("page"), QStringList{"1"});
    QCOMPARE(parsed.queryItemValue("count", QUrl::FullyDecoded), QString("1&page=99"));
    QCOMPARE(parsed.queryItemValue("commentsCount", QUrl::FullyDecoded), QString("#x"));
    QCOMPARE(parsed.queryItemValue("search", QUrl::FullyDecoded), QString("a=b|中文 词|50%|"));
    QCOMPARE(parsed.queryItemValue("tag", QUrl::FullyDecoded), QString("x y"));
}

void TestQuery::crawlThreadAgainstAServer()
{
    FixtureServer server;
    SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setHandler("/get_new_video.php", [](const FixtureServer::Request &request) {
        const int page = request.query.queryItemValue("page").toInt();
        // Pages 1 and 2 hold 100 rows and page 3 holds 40, numbered on from page to page.
        return FixtureServer::json(QJsonDocument(Page(page < 3 ? 100 : 40, (page - 1) * 100)).toJson());
    });
    CatalogueQuery::Form form;
    form.wanted = 250;
    // Equal dates again, which is why the request checked below carries a str_time of 0.
    form.startDate = form.endDate = QDate::currentDate();
    AddVideoTableThread thread(form);
    QSignalSpy rows(&thread, &AddVideoTableThread::Send2TableVideo);
    QSignalSpy done(&thread, &AddVideoTableThread::Send2Wan);
    thread.start();
    QVERIFY(done.wait(10000));
    // Destroying a QThread that still runs aborts the program, so the thread is joined even though
    // it has already signalled its end.
    QVERIFY(thread.wait(5000));
    // 250 wanted rows need three pages of up to 100, and these hold 100 + 100 + 40 = 240. The
    // first and last titles show that they arrived in order.
    QCOMPARE(rows.count(), 240);
    QCOMPARE(rows.first().first().toJsonObject().value("title").toString(), QString("t0"));
    QCOMPARE(rows.last().first().toJsonObject().value("title").toString(), QString("t239"));
    QCOMPARE(server.requests("/get_new_video.php").size(), 3);
    QCOMPARE(server.requests("/get_new_video.php").first().query.queryItemValue("str_time"), QString("0"));

    // From here the server reports state 2, which must reach the user as an error message instead
    // of rows.
    server.setReply("/get_new_video.php", FixtureServer::json(R"({"state":2,"mess":"no data"})"));
    AddVideoTableThread empty(form);
    QSignalSpy error(&empty, &AddVideoTableThread::Send2Error);
    QSignalSpy emptyDone(&empty, &AddVideoTableThread::Send2Wan);
    empty.start();
    QVERIFY(error.wait(10000));
    QCOMPARE(error.first().first().toString(), QString("本次查询数据为空，请更换查询条件"));
    QVERIFY(empty.wait(5000));
    // Counted only after the thread has ended, so a late end signal would not be missed: a crawl
    // that fails this way sends the error alone.
    QCOMPARE(emptyDone.count(), 0);
}

void TestQuery::wantedCountNeverAsksForMorePages_data()
{
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("pageRows");
    QTest::addColumn<int>("requests");
    // The page count follows from the wanted number at 100 rows a page, not from the rows
    // received. Six pages of 30 bring only 180 of 600, yet no seventh is requested.
    QTest::newRow("600, short pages") << 600 << 30 << 6;
    QTest::newRow("600, full pages") << 600 << 100 << 6;
    // One row past a full page costs a second request, while exactly 100 needs just one.
    QTest::newRow("101") << 101 << 100 << 2;
    QTest::newRow("抓取数量 (100)") << 100 << 100 << 1;
}

void TestQuery::wantedCountNeverAsksForMorePages()
{
    QFETCH(int, wanted);
    QFETCH(int, pageRows);
    QFETCH(int, requests);
    FixtureServer server;
    SandboxDir sandbox;
    sandbox.useService(server.url());
    // Every page number gets this same reply; only the requests matter here, not the repeated
    // titles.
    server.setReply("/get_new_video.php", FixtureServer::json(QJsonDocument(Page(pageRows)).toJson()));
    CatalogueQuery::Form form;
    form.wanted = wanted;
    AddVideoTableThread thread(form);
    QSignalSpy done(&thread, &AddVideoTableThread::Send2Wan);
    thread.start();
    QVERIFY(done.wait(20000));
    QVERIFY(thread.wait(5000));
    const QList<FixtureServer::Request> asked = server.requests("/get_new_video.php");
    QCOMPARE(asked.size(), requests);
    // Page numbers start at 1 and rise by one, with no repeat or gap.
    for (int i = 0; i < asked.size(); ++i)
        QCOMPARE(asked.at(i).query.queryItemValue("page").toInt(), i + 1);
}

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
