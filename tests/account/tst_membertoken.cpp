// The member token of a sign-in travels on every request to the service's API
// and analysis hosts, and nowhere else: not to other addresses, not into the
// settings file, not into the debug output. A service that issues no token
// sees the requests exactly as before.
#include "AccountTesting.h"
#include "Comm.h"
#include "FixtureServer.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "UserLogin.h"
#include "UserSession.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QThread>
#include <QtTest>
#include <memory>

namespace {

// Made of letters, digits, '-' and '_', so the settings file and the log can be searched for it as
// it stands.
const QByteArray Token = "q9Zt-4mW_pL2xR7vK0bN3cY8eH5uJ1sD6fG0aT2iE4o";

// Looks at the latest request to the path, so it must be called right after the request it is
// meant for. The placeholder makes a missing request fail with a readable difference instead of
// looking like one without the header.
QByteArray AuthorizationOf(const FixtureServer &server, const QString &path)
{
    const auto requests = server.requests(path);
    return requests.isEmpty() ? QByteArray("(no request)") : requests.last().headers.value("authorization");
}

}

class TestMemberToken : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Timing::set(Timing::scaled(100)); }
    void init();
    void cleanup();

    void signInTokenTravelsOnlyToTheService_data();
    void signInTokenTravelsOnlyToTheService();
    void withoutATokenRequestsAreAsBefore_data();
    void withoutATokenRequestsAreAsBefore();
    void aMalformedTokenIsNeverSent();

private:
    // Signs in by account or by QR code against `api` with `datas` members.
    void SignIn(bool byQrCode, const QByteArray &datas);

    // Three separate servers: two play the service's hosts, the third any other address. They
    // differ in address alone, which is what decides whether the token is sent.
    std::unique_ptr<FixtureServer> api;
    std::unique_ptr<FixtureServer> analysis;
    std::unique_ptr<FixtureServer> elsewhere;
    std::unique_ptr<SandboxDir> sandbox;
};

void TestMemberToken::init()
{
    // The session is shared by the whole process, so a token left by an earlier test would spoil
    // the checks.
    UserSession::instance().Clear();
    api = std::make_unique<FixtureServer>();
    analysis = std::make_unique<FixtureServer>();
    elsewhere = std::make_unique<FixtureServer>();
    sandbox = std::make_unique<SandboxDir>();
    sandbox->useService(api->url());
    // Needs the sandbox, whose settings file it writes. useService() is given the API server
    // alone, so the analysis host is set here.
    Comm().SetConfigValue(sandbox->settingsFile(), "/Service/AnalysisHost", analysis->url());
    // Equal replies on all three leave the request headers as the only difference to look at.
    for (FixtureServer *server : {api.get(), analysis.get(), elsewhere.get()})
        server->setReply("/member.php", FixtureServer::json(R"({"state":1,"mess":"ok"})"));
}

void TestMemberToken::cleanup()
{
    // Drops the token so that it does not outlive the test that signed in.
    UserSession::instance().Clear();
    sandbox.reset();
    elsewhere.reset();
    analysis.reset();
    api.reset();
}

void TestMemberToken::SignIn(bool byQrCode, const QByteArray &datas)
{
    // The members are pasted into the JSON text as they are, so they need their own quotes and
    // commas. They must not be empty: in the QR reply they follow a comma.
    api->setReply("/user/login.php", FixtureServer::json(R"({"state":1,"mess":"登录成功","datas":{)" + datas + "}}"));
    api->setReply("/user/send_weixin.php", FixtureServer::json(R"({"state":1,"datas":{"uuid":5,"image":""}})"));
    api->setReply("/user/check_login.php", FixtureServer::json(R"({"state":1,"datas":{"w_name":"微信用户","w_opid":"oWx5",)" + datas + "}}"));

    UserLogin login;
    QSignalSpy shown(&login, &UserLogin::Send2ShowVideo);
    if (byQrCode) {
        // Opening the second tab is enough; the QR login then runs without a click.
        login.findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    } else {
        login.findChild<QLineEdit *>("phone")->setText("13800138000");
        login.findChild<QLineEdit *>("passwd")->setText("pw");
        QTest::mouseClick(login.findChild<QPushButton *>("insertButton"), Qt::LeftButton);
    }
    // Waits because the QR login finishes later than the tab change. The window is gone when this
    // method returns; what remains of the sign-in is in the shared session.
    QTRY_COMPARE(shown.count(), 1);
}

void TestMemberToken::signInTokenTravelsOnlyToTheService_data()
{
    QTest::addColumn<bool>("byQrCode");
    QTest::newRow("account") << false;
    QTest::newRow("QR code") << true;
}

// Signs in, then sends requests to each server and compares what arrived. Finally it searches the
// settings file and the captured log for the token, and the log for the member data as well.
void TestMemberToken::signInTokenTravelsOnlyToTheService()
{
    QFETCH(bool, byQrCode);
    const DebugCapture debug;
    // The VIP number and the phone are distinctive values that the log is searched for at the end;
    // the requests below repeat them in the address and the body.
    SignIn(byQrCode, R"("vipNum":"4711","VipTime":"2030","vipTime":"2030","phone":"13912345678","token":")" + Token + "\"");
    QCOMPARE(UserSession::instance().Token(), QString::fromLatin1(Token));

    const QByteArray expected = "Bearer " + Token;
    // Created without being handed a token, so it has to take it from the shared session.
    const Comm comm;
    QCOMPARE(comm.ParseReplyObject(comm.HttpGet(api->url("/member.php?phone=13912345678")))["state"].toInt(), 1);
    QCOMPARE(AuthorizationOf(*api, "/member.php"), expected);
    QCOMPARE(comm.ParseReplyObject(comm.HttpPost(api->url("/member.php"), "phone=13912345678&vipTime=4711"))["state"].toInt(), 1);
    QCOMPARE(AuthorizationOf(*api, "/member.php"), expected);
    // Confirms that the header just compared belongs to the POST and not to the GET before it.
    QCOMPARE(api->requests("/member.php").last().method, QByteArray("POST"));
    comm.HttpGet(analysis->url("/member.php?url=x"));
    QCOMPARE(AuthorizationOf(*analysis, "/member.php"), expected);
    // Media hosts, platform pages and any other address never see it.
    comm.HttpGet(elsewhere->url("/member.php"));
    comm.HttpPost(elsewhere->url("/member.php"), "a=1");
    for (const auto &request : elsewhere->requests("/member.php"))
        QVERIFY(!request.headers.contains("authorization"));
    // Worker threads send it as well.
    const std::unique_ptr<QThread> worker(QThread::create([this] { Comm().HttpGet(api->url("/worker.php")); }));
    // The worker builds its own Comm, so the token must be available outside the thread that
    // signed in. The path has no scripted reply, as only the header matters.
    worker->start();
    // Returns false if the thread is still running after ten seconds; on success the request has
    // been sent before it is looked up.
    QVERIFY(worker->wait(10000));
    QCOMPARE(AuthorizationOf(*api, "/worker.php"), expected);

    QFile settings(sandbox->settingsFile());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains(Token));
    const QString lines = DebugCapture::All();
    QVERIFY(!lines.contains(QString::fromLatin1(Token)));
    // On failure the whole log is printed, which shows the line that gave the value away. The
    // token check above prints no log.
    QVERIFY2(!lines.contains("4711"), qPrintable(lines));
    QVERIFY2(!lines.contains("13912345678"), qPrintable(lines));
}

void TestMemberToken::withoutATokenRequestsAreAsBefore_data()
{
    // Reuses the rows for account and QR login.
    signInTokenTravelsOnlyToTheService_data();
}

void TestMemberToken::withoutATokenRequestsAreAsBefore()
{
    QFETCH(bool, byQrCode);
    // The same kind of sign-in with no token member in the reply.
    SignIn(byQrCode, R"("vipNum":"12","VipTime":"2030","vipTime":"2030","phone":"13800138000")");
    QCOMPARE(UserSession::instance().vipNum, 12);
    QVERIFY(UserSession::instance().Token().isEmpty());
    const Comm comm;
    // Requests without a token must still be answered as usual on both hosts.
    QCOMPARE(comm.ParseReplyObject(comm.HttpPost(api->url("/member.php"), "phone=13800138000&vipTime=12"))["state"].toInt(), 1);
    QCOMPARE(comm.ParseReplyObject(comm.HttpGet(analysis->url("/member.php")))["state"].toInt(), 1);
    // Goes through all requests of both servers, including those of the sign-in itself, and names
    // the path on failure.
    for (const FixtureServer *server : {api.get(), analysis.get()})
        for (const auto &request : server->requests())
            QVERIFY2(!request.headers.contains("authorization"), qPrintable(request.path));
}

// The raw string keeps \r\n as JSON escapes, which the parser turns into a real line break inside
// the token. Such a token must be dropped as a whole: sending the part before the break, "abc",
// would fail the test too.
void TestMemberToken::aMalformedTokenIsNeverSent()
{
    // A reply must not be able to put a line break into a request header.
    SignIn(false, R"("vipNum":"12","token":"abc\r\nX-Injected: 1")");
    Comm().HttpGet(api->url("/member.php"));
    const auto request = api->requests("/member.php").last();
    QVERIFY(!request.headers.contains("authorization"));
    // A header of this name would mean that the text after the line break had been read as a
    // header of its own.
    QVERIFY(!request.headers.contains("x-injected"));
}

QTEST_MAIN(TestMemberToken)
#include "tst_membertoken.moc"
