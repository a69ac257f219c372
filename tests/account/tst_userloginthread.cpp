/*
 * Runs UserLoginThread without a window and checks the three ways it ends: giving up, reporting a
 * scanned user and stopping on request. The server and the sandbox are set up before the thread
 * starts, since it polls the configured service.
 */
#include "FixtureServer.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "UserLoginThread.h"

#include <QSignalSpy>
#include <QtTest>

class TestUserLoginThread : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Timing::set(Timing::scaled(100)); }

    void givesUpAfter61Requests();
    void reportsTheScannedUserInOrder();
    void stopsWhenAskedTo();
};

void TestUserLoginThread::givesUpAfter61Requests()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply("/user/check_login.php", FixtureServer::json(R"({"state":0,"mess":"waiting"})"));

    UserLoginThread poller(42);
    QSignalSpy reported(&poller, &UserLoginThread::Send2UserLoginOK);
    poller.start();
    // Waits for the thread to end, so the number of requests is final when it is read.
    QVERIFY(poller.wait(30000));

    const auto requests = server.requests("/user/check_login.php");
    QCOMPARE(requests.size(), 61);
    QCOMPARE(requests.first().query.queryItemValue("uuid"), QStringLiteral("42"));
    QCOMPARE(reported.count(), 0);
}

void TestUserLoginThread::reportsTheScannedUserInOrder()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    int polls = 0;
    // The first two polls find no scan and the third returns the user, so exactly three requests
    // are expected.
    server.setHandler("/user/check_login.php", [&polls](const FixtureServer::Request &) {
        if (++polls < 3)
            return FixtureServer::json(R"({"state":0})");
        return FixtureServer::json(R"({"state":1,"datas":{"phone":"P","vipNum":7,"vipTime":"T",)"
                                   R"("w_name":"N","w_image":"http://img/x.png","w_opid":"O","token":"K"}})");
    });

    UserLoginThread poller(9);
    // The spy records the signal directly in the emitting thread, so no event loop is needed here.
    // It is read only after wait().
    QSignalSpy reported(&poller, &UserLoginThread::Send2UserLoginOK);
    poller.start();
    QVERIFY(poller.wait(30000));

    QCOMPARE(server.requests("/user/check_login.php").size(), 3);
    QCOMPARE(reported.count(), 1);
    // The order of the signal's arguments, which receivers depend on. The number 7 is compared as
    // text.
    const QStringList expected{"P", "7", "T", "N", "http://img/x.png", "O", "K"};
    QStringList got;
    for (const QVariant &value : reported.first())
        got << value.toString();
    QCOMPARE(got, expected);
}

void TestUserLoginThread::stopsWhenAskedTo()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply("/user/check_login.php", FixtureServer::json(R"({"state":0})"));

    UserLoginThread poller(1);
    poller.start();
    // An interruption request has no effect on a thread that isn't running, so it is sent only
    // after the first poll.
    QTRY_VERIFY(!server.requests("/user/check_login.php").isEmpty());
    poller.requestInterruption();
    QVERIFY(poller.wait(5000));
    // Fewer than 61 requests show that the thread stopped early and did not just give up.
    QVERIFY(server.requests("/user/check_login.php").size() < 61);
}

QTEST_GUILESS_MAIN(TestUserLoginThread)
#include "tst_userloginthread.moc"
