/*
 * Runs the login window with a real browser page, against the local service for the full path and
 * against fixture pages for the special cases. The full path goes from a crawl that asks for a
 * login, through the window that signs in and stores the cookie, to a second crawl that uses it.
 * Other tests cover closing without a login, refused addresses and links that open new tabs. Page
 * state is read by running scripts and polling, since loading is asynchronous. Log messages are
 * collected during the whole run so that the session token can be searched for in them.
 */
#include "AddAuthorVideoTableThread.h"
#include "AuthorTesting.h"
#include "Comm.h"
#include "GetWebLogin.h"
#include "LocalService.h"
#include "MyWebEngine.h"
#include "PlatformLogin.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "SecretStoreTesting.h"
#include "ServiceConfig.h"
#include "Timing.h"
#include "WebTestSupport.h"

#include <QJsonArray>
#include <QMutex>
#include <QPointer>
#include <QSettings>
#include <QWebEnginePage>

namespace {

// Result of a script in the page, waited for.
QVariant RunScript(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    // Tells a finished script apart from one whose result is simply an invalid value.
    bool done = false;
    QEventLoop loop;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
        loop.quit();
    });
    // Ends the wait after five seconds; the result is then an invalid QVariant, which matches none
    // of the expected values.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    // If the callback has already run, its quit() came before exec() and had no effect, so
    // entering the loop would wait for the timer.
    if (!done)
        loop.exec();
    return result;
}

QList<GetWebLogin *> findWindows()
{
    QList<GetWebLogin *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<GetWebLogin *>(widget))
            windows << window;
    return windows;
}

// Runs `script` until it gives `expected` or `limitMs` pass.
bool ScriptGives(QWebEnginePage *page, const QString &script, const QVariant &expected, int limitMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    // The limit is checked between tries, so a script started just before it can add up to five
    // seconds.
    while (clock.elapsed() < limitMs) {
        if (RunScript(page, script) == expected)
            return true;
        QTest::qWait(50);
    }
    return false;
}

MyWebEngine *ViewOf(GetWebLogin *window)
{
    return window->findChild<MyWebEngine *>(QStringLiteral("MyWebEngine"));
}

// A static inside a function exists from its first use, so it is ready for whichever message comes
// first.
QStringList &DebugLines()
{
    static QStringList lines;
    return lines;
}

QMutex &DebugMutex()
{
    static QMutex mutex;
    return mutex;
}

void RecordDebug(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Messages may come from the crawl threads as well as the main thread. Nothing in here may
    // log, as that would call the handler again while the lock is held.
    const QMutexLocker lock(&DebugMutex());
    DebugLines() << message;
}

FixtureServer::Reply Html(const QString &body)
{
    FixtureServer::Reply page;
    page.body = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>%1</body></html>").arg(body).toUtf8();
    page.contentType = "text/html; charset=utf-8";
    // Keeps the browser from serving the page out of its cache, so that server.requests() counts
    // real loads.
    page.headers.insert("Cache-Control", "no-store");
    page.headers.insert("Connection", "close");
    return page;
}

QMessageBox::StandardButton Answer(QMessageBox::StandardButton button)
{
    // The button is captured by value because the answerer is called long after this function has
    // returned. Each call replaces the previous answer.
    Prompt::SetAnswerer([button](const Prompt::Shown &) { return button; });
    return button;
}

}

class TestWebLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Timing::set(Timing::scaled(100));
        // Installed before the first window or crawl, so that no message of the run is missed by
        // the token check.
        qInstallMessageHandler(&RecordDebug);
    }
    void cleanup()
    {
        // A failed check leaves its window open; the browser pages must go
        // before the profile does at exit.
        Answer(QMessageBox::Yes);
        // The list is complete before the first delete, so the loop does not depend on the
        // changing set of top-level windows.
        for (GetWebLogin *window : findWindows())
            delete window;
    }
    void init()
    {
        Prompt::ClearHistory();
        Answer(QMessageBox::Yes);
        AuthorTesting::UseMember();
    }

    void platformLoginThroughTheCrawl_data();
    void platformLoginThroughTheCrawl();
    void pagesWithoutASignedInUserAskBeforeClosing_data();
    void pagesWithoutASignedInUserAskBeforeClosing();
    void refusesAddressesThatAreNoWebPage_data();
    void refusesAddressesThatAreNoWebPage();
    void newTabsAndWindowsOpenInTheSameView();
};

void TestWebLogin::platformLoginThroughTheCrawl_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("sessionCookie");
    // Each platform shows a signed-in user by a different element, so the script comes with the
    // row.
    QTest::addColumn<QString>("signedIn");   // script: true once the page shows the signed-in user
    QTest::newRow("kuaishou") << "8" << "kuaishou.web.passToken" << "document.getElementsByClassName('user-info-profile').length == 1";
    QTest::newRow("qq") << "9" << "qq_skey" << "document.getElementById('welcome') != null";
}

// The crawl asks for the login, the window signs in on the service's login
// page, stores the cookie protected, and the crawl in login mode lists the
// author's videos with it.
void TestWebLogin::platformLoginThroughTheCrawl()
{
    REQUIRE_SECRET_STORE();
    QFETCH(QString, platform);
    QFETCH(QString, sessionCookie);
    QFETCH(QString, signedIn);
    LocalService service;
    QVERIFY2(service.isReady(), qPrintable(service.errorString()));
    const SandboxDir sandbox;
    sandbox.useService(service.baseUrl());
    QVERIFY(!service.signInDemoMember().isEmpty());
    const Comm comm;
    // Takes a video link of the wanted platform from the service itself, so that the crawl gets a
    // link the service knows.
    const QJsonObject listing = comm.ParseReplyObject(
        comm.HttpGet(service.url("/authorshoulu/get_all_user_video.php?phone=13800138000&platform=" + platform)));
    const QString link = listing.value("mess").toObject().value("article").toArray().first().toObject().value("url").toString();
    QVERIFY(!link.isEmpty());
    // An old cookie is stored first, so that the empty cookie checked below proves that asking for
    // a login removes it.
    PlatformLogin::WriteCookie("stale=1");

    // With 0 as its second argument the crawl ends with an error and a login request; the crawl
    // further down passes 1 and uses the stored cookie.
    AddAuthorVideoTableThread asking(link, 0);
    QSignalSpy errors(&asking, &AddAuthorVideoTableThread::Send2Error);
    QSignalSpy login(&asking, &AddAuthorVideoTableThread::Send2Weblogin);
    asking.start();
    QVERIFY(asking.wait(30000));
    QTRY_COMPARE(login.count(), 1);
    QCOMPARE(errors.count(), 1);
    QVERIFY(!errors.first().first().toString().isEmpty());
    QCOMPARE(PlatformLogin::ReadCookie(), QString());
    const QString loginPage = login.first().first().toString();
    QVERIFY(loginPage.startsWith(service.baseUrl()));

    // Created on the heap because the window deletes itself on closing; the QPointer then turns
    // null, which is how the test sees it go.
    auto *window = new GetWebLogin(loginPage);
    const QPointer<GetWebLogin> alive(window);
    QSignalSpy stored(window, &GetWebLogin::Send2GetCokkieWan);
    window->show();
    MyWebEngine *view = ViewOf(window);
    QVERIFY(view);
    // After the load the window clicks the page's login element, which opens the form.
    QVERIFY(ScriptGives(view->page(), "getComputedStyle(document.getElementById('form')).display", QStringLiteral("block")));

    // Answering No must keep the window open and visible, with no cookie reported as stored.
    Answer(QMessageBox::No);
    window->close();
    QVERIFY(alive);
    QVERIFY(window->isVisible());
    QCOMPARE(Prompt::History().size(), 1);
    QCOMPARE(Prompt::History().first().title, QStringLiteral("提醒"));
    QCOMPARE(Prompt::History().first().text, QStringLiteral("用户未登录成功，是否退出？"));
    QCOMPARE(stored.count(), 0);

    RunScript(view->page(), "var f = document.getElementById('form'); f.account.value = '13800138000';"
                            "f.password.value = 'demo1234'; f.submit();");
    // Closing before the page shows the signed-in user would bring up the question again, so wait
    // for it.
    QVERIFY(ScriptGives(view->page(), signedIn, true));
    // Emptied so that the check after closing proves that a signed-in user is not asked.
    Prompt::ClearHistory();
    window->close();
    QTRY_VERIFY(!alive);
    QCOMPARE(stored.count(), 1);
    QVERIFY(Prompt::History().isEmpty());

    // Every cookie of the window in order, without the final separator.
    const QString cookie = PlatformLogin::ReadCookie();
    // Exactly two cookies, "did" and then the session cookie, with one semicolon between them and
    // none at the end. The cookie name is escaped because the dots in "kuaishou.web.passToken"
    // would otherwise match any character. The captured part is the token searched for below.
    const QRegularExpression form(QStringLiteral("^did=web_[^;]+;%1=([^;]+)$").arg(QRegularExpression::escape(sessionCookie)));
    const QRegularExpressionMatch match = form.match(cookie);
    // Prints at most the first 20 characters of the cookie on failure, not the whole value.
    QVERIFY2(match.hasMatch(), qPrintable(cookie.left(20)));
    const QString token = match.captured(1);
    // Reads the settings file directly instead of through ReadCookie(), to see the stored form: it
    // must be there but must not contain the token in plain text.
    const QString raw = QSettings(ServiceConfig::SettingsFile, QSettings::IniFormat).value(PlatformLogin::CookieKey).toString();
    QVERIFY(!raw.isEmpty());
    QVERIFY(!raw.contains(token));

    AddAuthorVideoTableThread crawl(link, 1);
    QSignalSpy rows(&crawl, &AddAuthorVideoTableThread::Send2TableAuthorVideo);
    QSignalSpy ended(&crawl, &AddAuthorVideoTableThread::Send2Wan);
    QSignalSpy failed(&crawl, &AddAuthorVideoTableThread::Send2Error);
    crawl.start();
    QVERIFY(crawl.wait(60000));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(rows.count() > 0);
    QCOMPARE(rows.first().first().toJsonObject().value("url").toString().isEmpty(), false);

    // Declared last, so the lock is released before the threads and the service are destroyed; a
    // message logged by them would otherwise block on it.
    const QMutexLocker lock(&DebugMutex());
    QVERIFY(!DebugLines().join('\n').contains(token));
}

void TestWebLogin::pagesWithoutASignedInUserAskBeforeClosing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("other platform") << "/login";
    QTest::newRow("kuaishou page without a profile picture") << "/kuaishou/login";
    QTest::newRow("qq page without a welcome") << "/qq/login";
}

void TestWebLogin::pagesWithoutASignedInUserAskBeforeClosing()
{
    QFETCH(QString, path);
    FixtureServer server;
    const SandboxDir sandbox;
    // A near miss for both platforms: there is a login link and a "user-info" element, but neither
    // "user-info-profile" nor "welcome", so no user counts as signed in.
    server.setReply(path, Html("<a class=\"login\" href=\"#\">登录</a><div class=\"user-info\">x</div>"));
    server.setReply("/favicon.ico", Html(QString()));
    auto *window = new GetWebLogin(server.url(path));
    const QPointer<GetWebLogin> alive(window);
    QSignalSpy stored(window, &GetWebLogin::Send2GetCokkieWan);
    QSignalSpy loaded(ViewOf(window), &QWebEngineView::loadFinished);
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    // The page was loaded once; following its "#" link must not fetch it again.
    QCOMPARE(server.requests(path).size(), 1);

    Answer(QMessageBox::Yes);
    window->close();
    QTRY_VERIFY(!alive);
    QCOMPARE(Prompt::History().size(), 1);
    QCOMPARE(Prompt::History().first().text, QStringLiteral("用户未登录成功，是否退出？"));
    QCOMPARE(stored.count(), 0);
    // Closing without a login must not even leave an empty cookie entry behind.
    QVERIFY(!QSettings(ServiceConfig::SettingsFile, QSettings::IniFormat).contains(PlatformLogin::CookieKey));
}

void TestWebLogin::refusesAddressesThatAreNoWebPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("javascript") << "javascript:document.title='x'";
    // This address and the one without a host contain a platform's name, which must not be enough
    // to have them opened.
    QTest::newRow("data") << "data:text/html,<p>kuaishou</p>";
    QTest::newRow("empty") << "";
    QTest::newRow("no host") << "http:///kuaishou";
}

void TestWebLogin::refusesAddressesThatAreNoWebPage()
{
    QFETCH(QString, address);
    const SandboxDir sandbox;
    auto *window = new GetWebLogin(address);
    const QPointer<GetWebLogin> alive(window);
    window->show();
    MyWebEngine *view = ViewOf(window);
    // The body can still be missing while the page loads; the script then gives an empty text and
    // is tried again.
    QVERIFY(ScriptGives(view->page(), "document.body ? document.body.innerText : ''", QStringLiteral("登录页面地址有误，无法打开")));
    QVERIFY(view->url().scheme() != QLatin1String("file"));
    window->close();
    QTRY_VERIFY(!alive);
}

void TestWebLogin::newTabsAndWindowsOpenInTheSameView()
{
    FixtureServer server;
    const SandboxDir sandbox;
    server.setReply("/start", Html("<a id=\"tab\" href=\"/second\" target=\"_blank\">tab</a>"));
    server.setReply("/second", Html("<p id=\"here\">second</p>"));
    server.setReply("/third", Html("<p id=\"here\">third</p>"));
    server.setReply("/favicon.ico", Html(QString()));
    // Counted before the window exists, so that the later total may grow by this one window and no
    // popup.
    const int windowsBefore = QApplication::topLevelWidgets().size();

    auto *window = new GetWebLogin(server.url("/start"));
    window->show();
    MyWebEngine *view = ViewOf(window);
    // The click below needs the link to be there, so wait until the page has built it.
    QVERIFY(ScriptGives(view->page(), "document.getElementById('tab') != null", true));

    RunScript(view->page(), "document.getElementById('tab').click()");
    QTRY_COMPARE_WITH_TIMEOUT(view->url().path(), QStringLiteral("/second"), 20000);
    // The address can change before the content does, so the text is waited for separately.
    QVERIFY(ScriptGives(view->page(), "document.getElementById('here').innerText", QStringLiteral("second")));
    RunScript(view->page(), "window.open('/third')");
    QTRY_COMPARE_WITH_TIMEOUT(view->url().path(), QStringLiteral("/third"), 20000);
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore + 1);
    QCOMPARE(window->findChildren<MyWebEngine *>().size(), 1);

    Answer(QMessageBox::Yes);
    const QPointer<GetWebLogin> alive(window);
    window->close();
    QTRY_VERIFY(!alive);
}

BRINDLEX_WEB_TEST_MAIN(TestWebLogin)
#include "tst_weblogin.moc"
