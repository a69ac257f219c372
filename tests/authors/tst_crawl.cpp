/*
 * Runs AddAuthorVideoTableThread against scripted HTTP replies and compares the events it reports,
 * as lines of text, with an expected sequence. A crawl POSTs the link to one fixed path; that
 * reply may name a continuation address, and each page fetched from there may name the next. Each
 * test points the sandbox at its server before building the thread, and attaches recorder or spies
 * before start(), so no early event is missed. Results are read after wait() returns, except where
 * a test watches a crawl still running. The last test uses the local service instead of scripted
 * replies.
 */
#include "AddAuthorVideoTableThread.h"
#include "AuthorTesting.h"
#include "CrawlRecorder.h"
#include "FixtureServer.h"
#include "LocalService.h"
#include "PlatformLogin.h"
#include "SandboxDir.h"
#include "SecretStoreTesting.h"
#include "ServiceConfig.h"
#include "Timing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QtTest>

namespace {

// Path of the first request of a crawl. continuationChain() also filters on it to tell that
// request from the continuation requests.
const QString FirstPath = QStringLiteral("/piliang/get_new_author_info.php");

// `count` row objects titled PREFIX0, PREFIX1, ... as JSON array text.
QByteArray Rows(const QString &prefix, int count)
{
    // The text is spliced unquoted into hand-written replies as the value of "mess", so it has to
    // stay a complete JSON array, even for a count of 0.
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{"title", prefix + QString::number(i)}, {"go_detail_count", "5"}});
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Counterpart of Rows(): RowEvents("a", 2) gives "row:a0", "row:a1", so a comparison catches lost,
// repeated and reordered rows alike.
QStringList RowEvents(const QString &prefix, int count)
{
    QStringList events;
    for (int i = 0; i < count; ++i)
        events << QStringLiteral("row:") + prefix + QString::number(i);
    return events;
}

// What a crawl reports when the page stops it after its fourth row.
QStringList StoppedAfterFourRows()
{
    AddAuthorVideoTableThread crawl(QStringLiteral("link"), 0);
    CrawlRecorder recorder(crawl);
    // Set before start(), so the running thread never meets a half-assigned callback. Callers
    // expect exactly four rows, which holds only if the stop takes effect before the fifth is
    // sent.
    recorder.onRow = [&crawl](int rows) {
        if (rows == 4)
            crawl.QuitCrawl(true);
    };
    crawl.start();
    // A crawl that overruns is stopped and joined before returning, because destroying a QThread
    // that still runs aborts the whole test program. "no end" then fails the caller's comparison
    // with a readable text.
    if (!crawl.wait(20000)) {
        crawl.QuitCrawl(true);
        crawl.wait();
        return {QStringLiteral("no end")};
    }
    return recorder.events();
}

// "METHOD /path?query body"; the server lists query items sorted by name and
// with the form's own items among them, which are left out here.
QString Described(const FixtureServer::Request &request)
{
    QString text = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    QUrlQuery query = request.query;
    // A POST to /p1?author=1&page=1 with body "cookie=" is listed with author, cookie and page;
    // dropping cookie leaves the address as it was sent. removeQueryItem() takes out one pair per
    // call, so an address item that shares a form item's name still shows once.
    for (const auto &item : request.form().queryItems())
        query.removeQueryItem(item.first);
    // Without this check a bare address would read "GET /p2?" and match no expectation.
    if (!query.isEmpty())
        text += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    // The body is appended undecoded, so expectations can check the percent-encoding itself.
    if (!request.body.isEmpty())
        text += QLatin1Char(' ') + QString::fromUtf8(request.body);
    return text;
}

}

// Qt Test calls init() before every test function and every data row, so a test may change the
// global timing without restoring it.
class TestCrawl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Pacing cut short, the POST limit kept whole: the fixture answers
        // at once, but with the limit cut to 300 ms too a first request under
        // load (two busy loops beside the suite) ran out and the crawl ended
        // with "网络错误" instead of its own answer.
        TimingValues quick = Timing::scaled(100);
        // A default-constructed TimingValues supplies the unscaled limit.
        quick.postTimeoutMs = TimingValues().postTimeoutMs;
        Timing::set(quick);
        AuthorTesting::UseMember();
    }

    void continuationChain_data();
    void continuationChain();
    void pausesBeforeEveryTenthRowAndBetweenPages();
    void stopInTheFirstReplyReportsAnExit();
    void stopInAContinuationPageEndsTheCrawl();
    void stopWhileTheServiceIsSilentEndsAtOnce();
    void pausedCrawlWaitsUntilWokenUp();
    void crawlsAnAuthorOfTheLocalService();
};

void TestCrawl::continuationChain_data()
{
    // isLogin is handed to the crawl's constructor; 0 is the mode the row names call normal, 1 is
    // login mode.
    QTest::addColumn<int>("isLogin");
    QTest::addColumn<QString>("storedCookie");
    // "{base}" in replies and expectations stands for the server's address, which is known only
    // once the fixture runs. An empty first reply is served as HTTP 500, like an empty page.
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QList<QByteArray>>("pages");   // replies of /p1, /p2, /p3 (empty: HTTP 500)
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("requests");      // continuation requests, in order
    // Stored cookie expected after the crawl; empty means that nothing may be left.
    QTest::addColumn<QString>("cookieAfter");

    const QByteArray single = R"({"state":1,"mess":"{base}/p1?author=1&page=1"})";
    // The same address with a third '&' part, login=, and a prompt in is_login. The rows below
    // show what that part changes: in normal mode a login is requested, in login mode the stored
    // cookie is sent.
    const QByteArray withLogin = R"({"state":1,"mess":"{base}/p1?author=1&page=1&login={base}/platform/kuaishou/login.php","is_login":"请先登录"})";
    const QByteArray twoRows = R"({"state":1,"mess":)" + Rows("a", 2) + "}";

    QTest::newRow("single & normal: GET as sent")
        << 0 << QString() << single << QList<QByteArray>{twoRows}
        << RowEvents("a", 2) + QStringList{"wan"} << QStringList{"GET /p1?author=1&page=1"} << QString();
    // Without a login part the stored "k=v" is neither sent nor touched: the body is "cookie=" and
    // the store still holds "k=v" afterwards.
    QTest::newRow("single & login mode: POST of an empty cookie")
        << 1 << QString("k=v") << single << QList<QByteArray>{twoRows}
        << RowEvents("a", 2) + QStringList{"wan"} << QStringList{"POST /p1?author=1&page=1 cookie="} << QString("k=v");
    // /p1 has a reply ready, yet no continuation request is expected: the crawl ends by asking for
    // a login, and the stored "old=1" is gone.
    QTest::newRow("three parts normal: cookie emptied, login requested")
        << 0 << QString("old=1") << withLogin << QList<QByteArray>{twoRows}
        << QStringList{"error:请先登录", "weblogin:{base}/platform/kuaishou/login.php"} << QStringList{} << QString();
    // The cookie holds ';', '=' and '&', so it must be encoded: a bare '&' would cut the form
    // value off after "b=". State 5000 leads on to the address in "pingtai", state 1 ends the
    // chain. The second page's login=x is no web address but is requested all the same.
    QTest::newRow("three parts login mode: every page POSTs the cookie")
        << 1 << QString("a=1;b=&2") << withLogin
        << QList<QByteArray>{R"({"state":5000,"mess":)" + Rows("a", 1) + R"(,"pingtai":"{base}/p2?author=1&page=2&login=x"})",
                             R"({"state":1,"mess":)" + Rows("b", 1) + "}"}
        << RowEvents("a", 1) + RowEvents("b", 1) + QStringList{"wan"}
        << QStringList{"POST /p1?author=1&login={base}/platform/kuaishou/login.php&page=1 cookie=a%3D1%3Bb%3D%262",
                       "POST /p2?author=1&login=x&page=2 cookie=a%3D1%3Bb%3D%262"}
        << QString("a=1;b=&2");
    QTest::newRow("three parts login mode without a cookie")
        << 1 << QString() << withLogin << QList<QByteArray>{twoRows}
        << QStringList{"error:登录未成功，抓取失败"} << QStringList{} << QString();
    // 3 + 2 + 12 rows arrive in page order with a single "wan" at the very end, not one per page.
    // State 0 closes the chain just as state 1 does.
    QTest::newRow("5000, 5000, 0: all rows, one end")
        << 0 << QString() << single
        << QList<QByteArray>{R"({"state":5000,"mess":)" + Rows("a", 3) + R"(,"pingtai":"{base}/p2"})",
                             R"({"state":5000,"mess":)" + Rows("b", 2) + R"(,"pingtai":"{base}/p3"})",
                             R"({"state":0,"mess":)" + Rows("c", 12) + "}"}
        << RowEvents("a", 3) + RowEvents("b", 2) + RowEvents("c", 12) + QStringList{"wan"}
        << QStringList{"GET /p1?author=1&page=1", "GET /p2", "GET /p3"} << QString();
    // Only a numeric 2 counts as an error on a continuation page. The text "boom" is no array, so
    // it yields no rows either, and the crawl ends normally.
    QTest::newRow("continuation state \"2\" as text is no error")
        << 0 << QString() << single << QList<QByteArray>{R"({"state":"2","mess":"boom"})"}
        << QStringList{"wan"} << QStringList{"GET /p1?author=1&page=1"} << QString();
    // After at least one good page the error is followed by "wan"; in the next row, where the
    // failing page is the only one, the error stands alone.
    QTest::newRow("continuation state 2 after a page")
        << 0 << QString() << single
        << QList<QByteArray>{R"({"state":5000,"mess":)" + Rows("a", 2) + R"(,"pingtai":"{base}/p2"})", R"({"state":2,"mess":"页面出错"})"}
        << RowEvents("a", 2) + QStringList{"error:页面出错", "wan"} << QStringList{"GET /p1?author=1&page=1", "GET /p2"} << QString();
    QTest::newRow("continuation state 2 on the only page")
        << 0 << QString() << single << QList<QByteArray>{R"({"state":2,"mess":"页面出错"})"}
        << QStringList{"error:页面出错"} << QStringList{"GET /p1?author=1&page=1"} << QString();
    // The empty page becomes HTTP 500. A continuation that fails ends with "wan" and no error,
    // whereas a failing first request reports "网络错误".
    QTest::newRow("failed continuation ends the crawl")
        << 0 << QString() << single << QList<QByteArray>{QByteArray()}
        << QStringList{"wan"} << QStringList{"GET /p1?author=1&page=1"} << QString();
    QTest::newRow("first reply state 2")
        << 0 << QString() << QByteArray(R"({"state":2,"mess":"未找到该链接的作者"})") << QList<QByteArray>{}
        << QStringList{"error:未找到该链接的作者"} << QStringList{} << QString();
    // Differs from a continuation page, where "2" as text passes silently: here the message is
    // still reported as an error.
    QTest::newRow("first reply state \"2\" as text ends with its text")
        << 0 << QString() << QByteArray(R"({"state":"2","mess":"未找到该链接的作者"})") << QList<QByteArray>{}
        << QStringList{"error:未找到该链接的作者"} << QStringList{} << QString();
    // Rows carried by the first reply itself are delivered before the closing error, and no
    // continuation is requested.
    QTest::newRow("first reply of another state: rows, then an error")
        << 0 << QString() << QByteArray(R"({"state":3,"mess":)" + Rows("x", 2) + "}") << QList<QByteArray>{}
        << RowEvents("x", 2) + QStringList{"error:网络错误"} << QStringList{} << QString();
    QTest::newRow("first request fails")
        << 0 << QString() << QByteArray() << QList<QByteArray>{}
        << QStringList{"error:网络错误"} << QStringList{} << QString();
    // The file: address is refused before any login is requested: there is no "weblogin" event, no
    // continuation request, and the stored "old=1" is emptied as well.
    QTest::newRow("login address that is no web page")
        << 0 << QString("old=1") << QByteArray(R"({"state":1,"mess":"{base}/p1?a=1&b=2&login=file:///etc/passwd","is_login":"请先登录"})")
        << QList<QByteArray>{} << QStringList{"error:平台登录地址有误，抓取失败"} << QStringList{} << QString();
    // With no '=' there is no address to take from the part, which has to end in the same error
    // and not in a login request for an empty address.
    QTest::newRow("login part without =")
        << 0 << QString() << QByteArray(R"({"state":1,"mess":"{base}/p1?a=1&b=2&login","is_login":"请先登录"})")
        << QList<QByteArray>{} << QStringList{"error:平台登录地址有误，抓取失败"} << QStringList{} << QString();
    // The part holds a second '=' inside "?from=a". Cutting at every '=' would lose the "a"; the
    // address has to come through whole.
    QTest::newRow("login address keeps its own query")
        << 0 << QString() << QByteArray(R"({"state":1,"mess":"{base}/p1?a=1&b=2&login={base}/platform/qq/login.php?from=a","is_login":"请先登录"})")
        << QList<QByteArray>{} << QStringList{"error:请先登录", "weblogin:{base}/platform/qq/login.php?from=a"} << QStringList{} << QString();
}

void TestCrawl::continuationChain()
{
    QFETCH(int, isLogin);
    QFETCH(QString, storedCookie);
    QFETCH(QByteArray, first);
    QFETCH(QList<QByteArray>, pages);
    QFETCH(QStringList, events);
    QFETCH(QStringList, requests);
    QFETCH(QString, cookieAfter);
    // Rows that neither store a cookie nor have a login part run without a secret store. The tag
    // is checked too because one "three parts" row starts with no cookie at all.
    if (!storedCookie.isEmpty() || QByteArray(QTest::currentDataTag()).contains("three parts"))
        REQUIRE_SECRET_STORE();

    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    const QByteArray base = server.url().toUtf8();
    // Takes its text by value because replace() changes the array in place; the test data stays as
    // fetched.
    const auto withBase = [&base](QByteArray text) { return text.replace("{base}", base); };
    server.setReply(FirstPath, first.isEmpty() ? FixtureServer::json("", 500) : FixtureServer::json(withBase(first)));
    // Index 0 serves /p1, index 1 serves /p2 and so on, matching the addresses written into the
    // replies.
    for (int i = 0; i < pages.size(); ++i) {
        const QString path = QStringLiteral("/p%1").arg(i + 1);
        server.setReply(path, pages.at(i).isEmpty() ? FixtureServer::json("", 500) : FixtureServer::json(withBase(pages.at(i))));
    }
    // Written for an empty cookie too, so each row starts from a known store. It must precede
    // start(), as the crawl may read or empty the cookie.
    PlatformLogin::WriteCookie(storedCookie);

    // The '&' and '=' in the link test its encoding: sent bare, "&b=2" would become a form item of
    // its own and "url" would end at "a=1".
    AddAuthorVideoTableThread crawl(QStringLiteral("https://www.ixigua.com/i1?a=1&b=2"), isLogin);
    CrawlRecorder recorder(crawl);
    crawl.start();
    QVERIFY(crawl.wait(20000));

    // Joined into one string so that a failure prints both whole sequences, not just the first
    // differing entry.
    QCOMPARE(recorder.events().join('\n'), QString::fromUtf8(withBase(events.join('\n').toUtf8())));
    QStringList seen;
    for (const FixtureServer::Request &request : server.requests())
        if (request.path != FirstPath)
            seen << Described(request);
    QCOMPARE(seen.join('\n'), QString::fromUtf8(withBase(requests.join('\n').toUtf8())));

    const QList<FixtureServer::Request> firsts = server.requests(FirstPath);
    // Exactly one first request: a repeated one would not show in the list above, which leaves
    // this path out.
    QCOMPARE(firsts.size(), 1);
    QCOMPARE(firsts.first().method, QByteArray("POST"));
    const QUrlQuery form = firsts.first().form();
    // FullyDecoded is needed here, since the default decoding leaves an encoded '&' as "%26" and
    // the comparison would fail.
    QCOMPARE(form.queryItemValue("url", QUrl::FullyDecoded), QStringLiteral("https://www.ixigua.com/i1?a=1&b=2"));
    QCOMPARE(form.queryItemValue("phone"), QStringLiteral("13800138000"));
    QCOMPARE(form.queryItemValue("vipTime"), QStringLiteral("12"));

    // Skipped when no cookie is involved, so those rows don't depend on the secret store.
    if (!storedCookie.isEmpty() || !cookieAfter.isEmpty())
        QCOMPARE(PlatformLogin::ReadCookie(), cookieAfter);
    // The cookie never rests in the settings file as clear text.
    const QString raw = QSettings(ServiceConfig::SettingsFile, QSettings::IniFormat).value(PlatformLogin::CookieKey).toString();
    // The empty case is checked separately because contains() is true for an empty string, which
    // would fail every row that expects no cookie.
    QVERIFY(cookieAfter.isEmpty() ? raw.isEmpty() : !raw.contains(cookieAfter));
}

void TestCrawl::pausesBeforeEveryTenthRowAndBetweenPages()
{
    // Starts from the values init() has set and raises only the pacing, to 150 ms, so that one
    // pause stands out from the time spent on requests.
    TimingValues timing = Timing::values();
    timing.pacingMs = 150;
    Timing::set(timing);
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply(FirstPath, FixtureServer::json(R"({"state":1,"mess":")" + server.url("/p1").toUtf8() + R"("})"));
    // Eleven rows, indexes 0 to 10, are the fewest that reach the second pause within a page.
    server.setReply("/p1", FixtureServer::json(R"({"state":5000,"mess":)" + Rows("a", 11) + R"(,"pingtai":")" + server.url("/p2").toUtf8() + R"("})"));
    server.setReply("/p2", FixtureServer::json(R"({"state":1,"mess":)" + Rows("b", 1) + "}"));

    AddAuthorVideoTableThread crawl(QStringLiteral("link"), 0);
    CrawlRecorder recorder(crawl);
    crawl.start();
    QVERIFY(crawl.wait(20000));
    const QList<qint64> times = recorder.rowTimes();
    // The indexes below rely on this count: 0 to 10 are the first page's rows, 11 is the single
    // row of the second.
    QCOMPARE(times.size(), 12);

    QVERIFY2(times.at(0) >= 150, qPrintable(QString::number(times.at(0))));
    QVERIFY2(times.at(10) - times.at(9) >= 150, "a pause before row 10");
    // Two seconds between the pages, then the pause before the new page's row 0.
    QVERIFY2(times.at(11) - times.at(10) >= 3 * 150, "pauses between the pages");
    // The nine gaps add up to the time from row 0 to row 9. A single pause among them would add at
    // least 150 ms, so one bound on the sum covers them all.
    qint64 otherGaps = 0;
    for (int i = 1; i < 10; ++i)
        otherGaps += times.at(i) - times.at(i - 1);
    QVERIFY2(otherGaps < 150, qPrintable(QStringLiteral("no pause before rows 1..9 (%1 ms)").arg(otherGaps)));
}

void TestCrawl::stopInTheFirstReplyReportsAnExit()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    // Left alone, a first reply of state 3 ends in "error:网络错误" after its rows; the exit text
    // therefore shows that the stop was noticed, with 26 rows still unsent.
    server.setReply(FirstPath, FixtureServer::json(R"({"state":3,"mess":)" + Rows("a", 30) + "}"));

    QCOMPARE(StoppedAfterFourRows(), RowEvents("a", 4) + QStringList{"error:抓取已退出"});
}

void TestCrawl::stopInAContinuationPageEndsTheCrawl()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply(FirstPath, FixtureServer::json(R"({"state":1,"mess":")" + server.url("/p1").toUtf8() + R"("})"));
    server.setReply("/p1", FixtureServer::json(R"({"state":5000,"mess":)" + Rows("a", 30) + R"(,"pingtai":")" + server.url("/p2").toUtf8() + R"("})"));

    // The same stop on a continuation page ends in "wan", not in the exit error expected for the
    // first reply.
    QCOMPARE(StoppedAfterFourRows(), RowEvents("a", 4) + QStringList{"wan"});
    // State 5000 with a "pingtai" address would normally lead on to /p2, so its absence shows that
    // the stop also breaks the chain.
    QVERIFY(server.requests("/p2").isEmpty());
}

void TestCrawl::stopWhileTheServiceIsSilentEndsAtOnce()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    FixtureServer::Reply silent;
    silent.neverAnswer = true;
    server.setReply(FirstPath, silent);

    AddAuthorVideoTableThread crawl(QStringLiteral("link"), 0);
    CrawlRecorder recorder(crawl);
    crawl.start();
    // Waits until the request has reached the server; stopping earlier could end the crawl before
    // it sent anything and would miss the silent wait.
    QTRY_COMPARE(server.requests(FirstPath).size(), 1);
    crawl.QuitCrawl(true);
    // The server never answers, so the stop has to break off the pending request.
    QVERIFY(crawl.wait(5000));
    QCOMPARE(recorder.events(), QStringList{"error:抓取已退出"});
}

void TestCrawl::pausedCrawlWaitsUntilWokenUp()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply(FirstPath, FixtureServer::json(R"({"state":1,"mess":")" + server.url("/p1").toUtf8() + R"("})"));
    server.setReply("/p1", FixtureServer::json(R"({"state":1,"mess":)" + Rows("a", 5) + "}"));

    AddAuthorVideoTableThread crawl(QStringLiteral("link"), 0);
    CrawlRecorder recorder(crawl);
    // Pausing from the row callback fixes the point of the pause: two rows out, three still to
    // come.
    recorder.onRow = [&crawl](int rows) {
        if (rows == 2)
            crawl.PauseCrawl(true);
    };
    crawl.start();
    QTRY_COMPARE(recorder.rowTimes().size(), 2);
    // Ten pacing intervals would be ample for the remaining three rows, so an unchanged count
    // means the crawl is held and not merely slow.
    QTest::qWait(10 * Timing::values().pacingMs);
    QCOMPARE(recorder.rowTimes().size(), 2);
    QVERIFY(crawl.isRunning());
    // Quitting without stopping only wakes the crawl up.
    crawl.QuitCrawl(false);
    QVERIFY(crawl.wait(20000));
    // All five rows in order: the pause neither drops nor repeats the row it fell on.
    QCOMPARE(recorder.events(), RowEvents("a", 5) + QStringList{"wan"});
}

void TestCrawl::crawlsAnAuthorOfTheLocalService()
{
    LocalService service;
    QVERIFY2(service.isReady(), qPrintable(service.errorString()));
    const AuthorTesting::MemberSandbox sandbox(service);
    QVERIFY(sandbox.signedIn);
    // The link comes from the service's own listing, so the crawl asks for a video the service
    // knows, and the listed author name can be checked against the rows.
    const QJsonObject video =
        AuthorTesting::FirstListedVideo(service, "/authorshoulu/get_all_user_video.php?platform=1&phone=13800138000");
    QVERIFY(!video.value("url").toString().isEmpty());

    AddAuthorVideoTableThread crawl(video.value("url").toString(), 0);
    // QSignalSpy records directly in the emitting thread, so the counts are complete after wait()
    // although no event loop runs here meanwhile.
    QSignalSpy rows(&crawl, &AddAuthorVideoTableThread::Send2TableAuthorVideo);
    QSignalSpy ended(&crawl, &AddAuthorVideoTableThread::Send2Wan);
    QSignalSpy errors(&crawl, &AddAuthorVideoTableThread::Send2Error);
    crawl.start();
    QVERIFY(crawl.wait(60000));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(errors.count(), 0);
    // Without this the loop below would pass over an empty list and leave the author name
    // unchecked.
    QVERIFY(!rows.isEmpty());
    bool foundTheLink = false;
    for (const QList<QVariant> &signal : rows) {
        const QJsonObject row = signal.first().toJsonObject();
        QCOMPARE(row.value("author_name").toString(), video.value("author_name").toString());
        // Every row must carry the listed author, but the starting video need only appear in one
        // of them, hence the accumulated flag.
        foundTheLink = foundTheLink || row.value("url") == video.value("url");
    }
    QVERIFY(foundTheLink);
}

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCrawl)
#include "tst_crawl.moc"
