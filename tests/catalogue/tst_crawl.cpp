/*
 * Tests the export crawl at three levels: the address built for one page, the paging loop fed with
 * scripted replies, and the query thread talking to a FixtureServer. The loop tests go through
 * RunLoop, which fills the hooks with recorders, so a test can compare the pages asked and one
 * ordered list of rows, pacing marks and the closing event. The thread tests must point the
 * service at the fixture through a SandboxDir before the thread starts, and then count its signals
 * with spies.
 */
#include "AddExportTableThread.h"
#include "CrawlLoop.h"
#include "ExportQuery.h"
#include "FixtureServer.h"
#include "SandboxDir.h"
#include "Timing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A catalogue page of `rows` rows titled "p<page>r<i>".
QByteArray PageReply(int page, int rows)
{
    QJsonArray article;
    for (int i = 0; i < rows; ++i)
        article.append(QJsonObject{{"title", QStringLiteral("p%1r%2").arg(page).arg(i)}, {"url", "http://x/"}});
    // The count matches the rows really carried, and with no rows the reply still has state 1.
    // Replies where the two disagree, or with another state, are written by hand in the tests.
    const QJsonObject mess{{"page", page}, {"count", rows}, {"article", article}};
    return QJsonDocument(QJsonObject{{"state", 1}, {"mess", mess}}).toJson(QJsonDocument::Compact);
}

}

// The export query and the paging loop behind the query threads: the
// address of every page, how many pages a count needs, pacing, pause and stop.
class TestCrawl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void exportAddress_data();
    void exportAddress();
    void pagesNeverExceedTheCount_data();
    void pagesNeverExceedTheCount();
    void pacingPoints();
    void emptyAnswerEndsOrFails_data();
    void emptyAnswerEndsOrFails();
    void unusableRepliesAreFailures_data();
    void unusableRepliesAreFailures();
    void brokenRowsGoOn();
    void nothingWantedAsksNothing();

    void threadAsksTheService();
    void pausedThenStopped();
    void stopDuringASilentRequest();

private:
    // Row titles, "pace", "error <text>" and "done" share one list, so their order relative to
    // each other can be compared; pages holds the page numbers in the order they were asked.
    struct Run {
        QStringList events;
        QList<int> pages;
    };
    // Runs the loop over scripted pages (page number → reply body).
    Run RunLoop(int wanted, const std::function<QByteArray(int)> &reply);
};

void TestCrawl::initTestCase()
{
    // Qt Test calls initTestCase once before the first test, so this timing holds for every loop
    // and thread below.
    Timing::set(Timing::scaled(100));
}

void TestCrawl::exportAddress_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("startOffset");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("expectedTail");
    QTest::newRow("plain") << QStringList{"a", "b"} << -3 << "100" << QString();
    // Start and end fall on the same day here, and both times are then expected as 0 instead of a
    // midnight. The empty count must still be sent as a key with an empty value.
    QTest::newRow("one day") << QStringList{} << 0 << "" << QString();
    // Values full of separators have to decode to exactly what was put in, without adding a key to
    // the query.
    QTest::newRow("hostile values") << QStringList{"a&b=c", "猫 #?"} << -1 << "1&x=2" << QString();
}

void TestCrawl::exportAddress()
{
    QFETCH(QStringList, words);
    QFETCH(int, startOffset);
    QFETCH(QString, count);
    const QDate end(2026, 5, 20);
    ExportQuery query;
    query.count = count;
    query.commentsCount = QStringLiteral("5");
    query.words = words;
    query.startDate = end.addDays(startOffset);
    query.endDate = end;
    query.original = 2;
    query.orderY = QStringLiteral("4");
    query.tag = QStringLiteral("keji");
    query.wanted = 600;
    query.checklabel = true;
    query.platform = 3;
    query.zone = 2;
    const QString path = query.PagePath(7);
    QVERIFY(path.startsWith("/get_brindlex_all_article.php?count="));
    // The dummy scheme and host only make the path a full address that QUrl can split.
    const QUrlQuery sent(QUrl(QStringLiteral("http://h") + path));
    // Both ends are local midnights: offset -3 gives the start of 17 May and the start of 20 May
    // 2026, not the end of that day.
    const qint64 start = startOffset ? end.addDays(startOffset).startOfDay().toSecsSinceEpoch() : 0;
    const qint64 stop = startOffset ? end.startOfDay().toSecsSinceEpoch() : 0;
    // The order of the keys is checked along with their values. Each search word is followed by a
    // bar, so a and b become "a|b|", while an empty list gives an empty value and not a lone bar.
    const QList<QPair<QString, QString>> expected{
        {"count", count}, {"commentsCount", "5"},
        {"search", words.isEmpty() ? QString() : words.join('|') + '|'},
        {"str_time", QString::number(start)}, {"end_time", QString::number(stop)},
        {"is_rediaTime", "0"}, {"original", "2"}, {"orderY", "4"}, {"tag", "keji"}, {"CrawleNumStr", "600"},
        {"page", "7"}, {"checklabel", "1"}, {"str_fa_time", "0"}, {"end_fa_time", "0"}, {"platform", "3"},
        {"checkHeader", "2"}};
    const auto items = sent.queryItems(QUrl::FullyDecoded);
    // Comparing the sizes first keeps the indexed loop below within items.
    QCOMPARE(items.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(items[i].first, expected[i].first);
        QCOMPARE(items[i].second, expected[i].second);
    }
    // Nothing a value holds can start another key or end the address.
    const QString query_ = path.mid(path.indexOf('?') + 1);
    // This looks at the encoded text: 16 keys give 15 ampersands and 16 equals signs. A count of
    // "1&x=2" sent unescaped would already raise these to 16 and 17.
    QCOMPARE(query_.count('&'), expected.size() - 1);
    QCOMPARE(query_.count('='), expected.size());
    QVERIFY(!query_.contains('#') && !query_.contains(' ') && !query_.contains('|'));
}

// Runs a whole crawl in the calling thread and returns once the loop has ended. The hooks write
// into the local run by reference, so they must not be used after this returns.
TestCrawl::Run TestCrawl::RunLoop(int wanted, const std::function<QByteArray(int)> &reply)
{
    Run run;
    CrawlLoop loop(wanted);
    CrawlLoop::Hooks hooks;
    // The address is just the page number, which the get hook turns back into an int; no real
    // address has to be parsed to know which page was asked.
    hooks.address = [](int page) { return QString::number(page); };
    hooks.get = [&](const QString &address) {
        run.pages.append(address.toInt());
        return reply(address.toInt());
    };
    // A row without a title, or one that was no object, is recorded as an empty string.
    hooks.row = [&](const QJsonObject &row) { run.events.append(row.value("title").toString()); };
    hooks.error = [&](const QString &text) { run.events.append("error " + text); };
    hooks.done = [&] { run.events.append("done"); };
    hooks.paced = [&] { run.events.append("pace"); };
    loop.Run(hooks);
    return run;
}

void TestCrawl::pagesNeverExceedTheCount_data()
{
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("rowsPerPage");
    QTest::addColumn<int>("pages");
    QTest::newRow("100 wanted") << 100 << 100 << 1;
    QTest::newRow("600 wanted, full pages") << 600 << 100 << 6;
    // Six pages of 30 rows bring only 180 of the 600 rows, and still no seventh page is asked: the
    // limit follows from the count wanted, at 100 rows a page, not from the rows received.
    QTest::newRow("600 wanted, short pages") << 600 << 30 << 6;
    QTest::newRow("600 wanted, empty pages") << 600 << 0 << 6;
    // A part page counts as a whole one: 250 rows need 3 pages.
    QTest::newRow("250 wanted") << 250 << 100 << 3;
}

void TestCrawl::pagesNeverExceedTheCount()
{
    QFETCH(int, wanted);
    QFETCH(int, rowsPerPage);
    QFETCH(int, pages);
    const Run run = RunLoop(wanted, [&](int page) { return PageReply(page, rowsPerPage); });
    QList<int> expected;
    for (int page = 1; page <= pages; ++page)
        expected.append(page);
    // Pages start at 1 and each is asked exactly once, in rising order.
    QCOMPARE(run.pages, expected);
    // Pages that all came back empty found nothing: that is no finished crawl.
    const QString end = rowsPerPage > 0 ? QStringLiteral("done") : QStringLiteral("error 本次查询数据为空，请更换查询条件");
    QCOMPARE(run.events.last(), end);
    // The closing event is both the last one and the only one of its kind.
    QCOMPARE(run.events.count(end), 1);
}

void TestCrawl::pacingPoints()
{
    // 200 wanted allows two pages. Page 1 carries 101 rows, so that a third pacing point, before
    // row 100, comes into reach.
    const Run run = RunLoop(200, [](int page) { return PageReply(page, page == 1 ? 101 : 3); });
    QStringList expected;
    for (int i = 0; i < 101; ++i) {
        // A pace comes before rows 0, 50 and 100 of the page, ahead of the row itself.
        if (i % 50 == 0)
            expected.append("pace");
        expected.append(QStringLiteral("p1r%1").arg(i));
    }
    // Pacing starts afresh on each page. A count running on from the 101 rows before would next
    // pace at row 150, and page 2 has only three rows.
    expected << "pace" << "p2r0" << "p2r1" << "p2r2" << "done";
    QCOMPARE(run.events, expected);
}

void TestCrawl::emptyAnswerEndsOrFails_data()
{
    QTest::addColumn<int>("rowsBefore");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("end");
    // All three replies have state 2, so the state alone can't tell an end from a failure. No
    // error key or "no_data" means that nothing more is there, while "database" means the query
    // itself failed.
    const QByteArray empty = R"({"state":2,"mess":"本次查询数据为空"})";
    const QByteArray noData = R"({"state":2,"mess":"没有更多视频了","error":"no_data"})";
    const QByteArray busy = R"({"state":2,"mess":"服务器繁忙，请稍后再试","error":"database"})";
    // 600 asked, 185 there: the rows found are the result.
    QTest::newRow("empty after rows") << 2 << empty << "done";
    QTest::newRow("no more after rows") << 2 << noData << "done";
    // With no row found the same reply becomes an error, and the text shown is longer than the
    // reply's own, as it also advises changing the query.
    QTest::newRow("empty at once") << 0 << empty << "error 本次查询数据为空，请更换查询条件";
    // The service could not look: never "no data", never done.
    QTest::newRow("refused after rows") << 2 << busy << "error 服务器繁忙，请稍后再试";
}

void TestCrawl::emptyAnswerEndsOrFails()
{
    QFETCH(int, rowsBefore);
    QFETCH(QByteArray, reply);
    QFETCH(QString, end);
    const Run run = RunLoop(300, [&](int page) { return page == 1 && rowsBefore > 0 ? PageReply(1, rowsBefore) : reply; });
    // 300 wanted would allow three pages, so stopping at page 1 or 2 shows that the reply ended
    // the crawl and not the page limit.
    QCOMPARE(run.pages, rowsBefore > 0 ? (QList<int>{1, 2}) : (QList<int>{1}));
    QCOMPARE(run.events.mid(run.events.size() - 1), QStringList{end});
    // Two rows give four events: one pace, the two rows and the end. When the first reply is
    // already the empty one, the error stands alone without a pace.
    QCOMPARE(run.events.count(), rowsBefore > 0 ? rowsBefore + 2 : 1);
}

void TestCrawl::unusableRepliesAreFailures_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");
    QTest::newRow("no answer") << QByteArray() << "网络错误";
    QTest::newRow("not JSON") << QByteArray("<html>502</html>") << "网络错误";
    // A reply that carries its own message passes it on as the reason; the other cases here end
    // with the general network error.
    QTest::newRow("unknown state") << QByteArray(R"({"state":0,"mess":"参数错误"})") << "参数错误";
    // Without a state the reply is refused although it holds a row, so "x" must not turn up among
    // the events.
    QTest::newRow("no state") << QByteArray(R"({"mess":{"count":1,"article":[{"title":"x"}]}})") << "网络错误";
}

void TestCrawl::unusableRepliesAreFailures()
{
    // The service lost after the first page: its rows came, then the crawl
    // fails with a reason instead of ending as if all were there.
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    const Run run = RunLoop(300, [&](int page) { return page == 1 ? PageReply(1, 2) : reply; });
    // Page 3 is still within the 300 wanted, but a failure ends the crawl without asking for it.
    QCOMPARE(run.pages, (QList<int>{1, 2}));
    QCOMPARE(run.events, (QStringList{"pace", "p1r0", "p1r1", "error " + error}));
}

void TestCrawl::brokenRowsGoOn()
{
    // A count above the rows carried, rows that are no objects: nothing
    // crashes and the crawl goes on to the next page.
    const Run run = RunLoop(300, [](int page) -> QByteArray {
        switch (page) {
        // The count claims 50 rows and the array has one: a single row event is expected, not 49
        // empty ones after it.
        case 1: return R"({"state":1,"mess":{"count":50,"article":[{"title":"only"}]}})";
        // Here the count is a string and neither entry is an object. Each still gives one row,
        // with an empty title, so pages 2 and 3 both add a pace and two empty strings.
        default: return R"({"state":1,"mess":{"count":"2","article":[1,"x"]}})";
        }
    });
    QCOMPARE(run.pages, (QList<int>{1, 2, 3}));
    QCOMPARE(run.events, (QStringList{"pace", "only", "pace", "", "", "pace", "", "", "done"}));
}

void TestCrawl::nothingWantedAsksNothing()
{
    // An empty body would end as a network error if it were ever fetched, so a lone "done" also
    // shows that no page was asked.
    const Run run = RunLoop(0, [](int) { return QByteArray(); });
    QVERIFY(run.pages.isEmpty());
    QCOMPARE(run.events, QStringList{"done"});
}

void TestCrawl::threadAsksTheService()
{
    SandboxDir sandbox;
    FixtureServer server;
    sandbox.useService(server.url());
    server.setHandler("/get_brindlex_all_article.php", [](const FixtureServer::Request &request) {
        return FixtureServer::json(PageReply(request.query.queryItemValue("page").toInt(), 60));
    });
    ExportQuery query;
    // 200 wanted is two pages, and at 60 rows each that makes the 120 rows expected below.
    query.wanted = 200;
    query.startDate = query.endDate = QDate(2026, 1, 1);
    query.words = QStringList{"猫"};
    AddExportTableThread thread(query);
    QSignalSpy rows(&thread, &AddExportTableThread::Send2TableVideo);
    QSignalSpy done(&thread, &AddExportTableThread::Send2Wan);
    thread.start();
    // wait() blocks without running this thread's event loop. The spies still count, because
    // QSignalSpy is connected directly and records in the emitting thread; once the thread is
    // joined the counts are final.
    QVERIFY(thread.wait(10000));
    QCOMPARE(rows.count(), 120);
    QCOMPARE(done.count(), 1);
    const QList<FixtureServer::Request> asked = server.requests("/get_brindlex_all_article.php");
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].query.queryItemValue("page"), QStringLiteral("2"));
    QCOMPARE(asked[0].query.queryItemValue("search", QUrl::FullyDecoded), QStringLiteral("猫|"));
    QCOMPARE(rows.first().first().toJsonObject().value("title").toString(), QStringLiteral("p1r0"));
}

void TestCrawl::pausedThenStopped()
{
    SandboxDir sandbox;
    FixtureServer server;
    sandbox.useService(server.url());
    server.setHandler("/get_brindlex_all_article.php", [](const FixtureServer::Request &request) {
        return FixtureServer::json(PageReply(request.query.queryItemValue("page").toInt(), 100));
    });
    ExportQuery query;
    query.wanted = 500;
    AddExportTableThread thread(query);
    QSignalSpy rows(&thread, &AddExportTableThread::Send2TableVideo);
    QSignalSpy done(&thread, &AddExportTableThread::Send2Wan);
    // Paused before the start, so the thread can't send its first request ahead of the pause.
    thread.PauseCrawl(true);
    thread.start();
    QTest::qWait(100);
    QVERIFY(thread.isRunning());
    QCOMPARE(rows.count(), 0);
    QVERIFY(server.requests().isEmpty());
    thread.PauseCrawl(false);
    QTRY_VERIFY(rows.count() > 0);
    // Stopping at the first rows leaves most of the five pages unasked. The thread must still
    // report its end once, and fewer than 500 rows show that the stop cut the crawl short.
    thread.QuitCrawl(true);
    QVERIFY(thread.wait(5000));
    QCOMPARE(done.count(), 1);
    QVERIFY(rows.count() < 500);
}

void TestCrawl::stopDuringASilentRequest()
{
    SandboxDir sandbox;
    FixtureServer server;
    sandbox.useService(server.url());
    FixtureServer::Reply silent;
    silent.neverAnswer = true;
    server.setReply("/get_brindlex_all_article.php", silent);
    ExportQuery query;
    AddExportTableThread thread(query);
    QSignalSpy done(&thread, &AddExportTableThread::Send2Wan);
    QSignalSpy errors(&thread, &AddExportTableThread::Send2Error);
    thread.start();
    // Waits until the request has reached the server, so the stop meets a GET that is under way
    // and not a thread that has yet to ask.
    QTRY_COMPARE(server.requests().size(), 1);
    // The service would hold the request for the whole GET limit (a minute).
    thread.QuitCrawl(true);
    // Five seconds is far below the GET limit, so this passes only if the stop breaks off the open
    // request.
    QVERIFY(thread.wait(5000));
    // The dropped request is the stop's doing, not a failure of the service.
    QCOMPARE(done.count(), 1);
    QCOMPARE(errors.count(), 0);
}

QTEST_MAIN(TestCrawl)
#include "tst_crawl.moc"
