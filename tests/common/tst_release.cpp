/*
 * Checks how a service reply is judged to announce a newer program, and how that reply is fetched.
 * The rule is tested on JSON literals handed straight to the parser, so those rows need no
 * network. The two fetch tests run the same verdict over HTTP, one against a fixture server and
 * one against a port whose server is gone. In both, the sandbox must point the program at the
 * service address before the fetch starts.
 */
#include "ReleaseInfo.h"
#include "FixtureServer.h"
#include "SandboxDir.h"
#include "Version.h"

#include <QJsonDocument>
#include <QtTest>

class TestRelease : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newerRule_data();
    void newerRule();
    void fetchReadsTheVersionEndpoint();
    void unreachableServiceAnnouncesNothing();
};

void TestRelease::newerRule_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("newer");
    // Widened to 64 bits before adding, so the sum cannot overflow an int. One second past the
    // release time is the smallest step that counts as later.
    const qint64 later = qint64(ReleaseTime) + 1;
    QTest::newRow("same version, later time")
        << QByteArray(R"({"state":1,"Version":"3.0.6","Time":1900000000})") << false;
    QTest::newRow("other version, equal time")
        << QStringLiteral(R"({"state":1,"Version":"3.0.7","Time":%1})").arg(ReleaseTime).toUtf8() << false;
    QTest::newRow("other version, one second later")
        << QStringLiteral(R"({"state":1,"Version":"3.0.7","Time":%1})").arg(later).toUtf8() << true;
    QTest::newRow("state not 1")
        << QStringLiteral(R"({"state":2,"Version":"3.0.7","Time":%1})").arg(later).toUtf8() << false;
    // The number in quotes would be late enough, so this row shows that a string is not converted
    // to a time.
    QTest::newRow("time as text") << QByteArray(R"({"state":1,"Version":"3.0.7","Time":"1900000000"})") << false;
    QTest::newRow("empty") << QByteArray("{}") << false;
    // Found by fuzzing: the conversion of such a time was undefined.
    QTest::newRow("time beyond any date") << QByteArray(R"({"state":1,"Version":"9","Time":1e300})") << false;
    QTest::newRow("time before any date") << QByteArray(R"({"state":1,"Version":"9","Time":-1e300})") << false;
}

void TestRelease::newerRule()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, newer);
    QCOMPARE(ReleaseInfo::FromReply(QJsonDocument::fromJson(reply).object()).IsNewerThanThisProgram(), newer);
}

void TestRelease::fetchReadsTheVersionEndpoint()
{
    FixtureServer server;
    server.setReply("/version/down_update.php",
                    FixtureServer::json(R"({"state":1,"Version":"3.1.0","Time":1700000000,)"
                                        R"("UpdateContent":"修复若干问题","DownloadUri":"http://x/BrindlexVideo_32.msi"})"));
    SandboxDir sandbox;
    sandbox.useService(server.url());
    const ReleaseInfo info = ReleaseInfo::Fetch();
    QVERIFY(info.IsNewerThanThisProgram());
    QCOMPARE(info.updateContent, QStringLiteral("修复若干问题"));
    QCOMPARE(info.downloadUri, QStringLiteral("http://x/BrindlexVideo_32.msi"));
    // The version request carries no parameters.
    QVERIFY(server.requests("/version/down_update.php").first().query.isEmpty());
}

void TestRelease::unreachableServiceAnnouncesNothing()
{
    int port = 0;
    {
        // The port is read while the server lives. The block then destroys it, leaving an address
        // where this fixture no longer answers.
        FixtureServer gone;
        port = gone.port();
    }
    SandboxDir sandbox;
    sandbox.useService(QStringLiteral("http://127.0.0.1:%1").arg(port));
    QVERIFY(!ReleaseInfo::Fetch().IsNewerThanThisProgram());
}

QTEST_MAIN(TestRelease)
#include "tst_release.moc"
