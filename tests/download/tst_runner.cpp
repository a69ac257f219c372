#include "DownloadFixture.h"
#include "DownloadRunner.h"
#include "SandboxDir.h"
#include "Timing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace DownloadFixture;

// One list job run by the engine alone, under a QCoreApplication: no widget,
// every step answering by signal. Against a real analysis service and media
// server on 127.0.0.1.
class TestDownloadRunner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyRetryAsksForAFreshAddress();
    void stopAtEachStep_data();
    void stopAtEachStep();
    void deletedAtEachStep_data();
    void deletedAtEachStep();

private:
    DownloadRunner *MakeRunner(const QString &name);

    FixtureServer *m_server = nullptr;
    SandboxDir *m_sandbox = nullptr;
    QList<QPointer<DownloadRunner>> m_runners;
};

void TestDownloadRunner::initTestCase()
{
    TimingValues quick = Timing::scaled(100);
    quick.headAttemptMs = 2000;
    Timing::set(quick);
}

void TestDownloadRunner::init()
{
    m_server = new FixtureServer;
    ServeAnalysis(*m_server);
    m_sandbox = new SandboxDir;
    m_sandbox->useService(m_server->url());
}

void TestDownloadRunner::cleanup()
{
    // A runner left on its way would reach the next test's server.
    for (const QPointer<DownloadRunner> &runner : qAsConst(m_runners))
        delete runner;
    m_runners.clear();
    delete m_sandbox;
    delete m_server;
}

DownloadRunner *TestDownloadRunner::MakeRunner(const QString &name)
{
    auto *runner = new DownloadRunner;
    m_runners.append(runner);
    DownloadJob job;
    job.setLink(Link(name));
    job.setFolder(m_sandbox->path());
    runner->SetJob(job);
    return runner;
}

// Media addresses expire: the first one fails for good, the second analysis
// gives one that works, and the file continues there.
void TestDownloadRunner::everyRetryAsksForAFreshAddress()
{
    const QByteArray body = Media(300000, 11);
    const QString base = m_server->url();
    std::atomic_int analyses{0};
    m_server->setHandler("/get_jiexi.php", [&analyses, base](const FixtureServer::Request &) {
        const QString media = ++analyses == 1 ? "/m/old" : "/m/new";
        const QJsonObject data{{"video", base + media}, {"title", "clip"}};
        return FixtureServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson());
    });
    FixtureServer::Reply expired = MediaReply("gone");
    expired.status = 503;
    m_server->setHandler("/m/old", [expired](const FixtureServer::Request &request) {
        return request.method == "HEAD" ? MediaReply("x") : expired;
    });
    m_server->setReply("/m/new", MediaReply(body));

    DownloadRunner *runner = MakeRunner("clip");
    QSignalSpy finished(runner, &DownloadRunner::Send2Finished);
    QSignalSpy failed(runner, &DownloadRunner::Send2Failed);
    runner->Start();
    QVERIFY(runner->IsPreparing()); // nothing waited for inside Start()
    QVERIFY(finished.wait(10000));
    QVERIFY(failed.isEmpty());
    QCOMPARE(analyses.load(), 2);
    QVERIFY(runner->Job().isFinished());
    QCOMPARE(runner->Job().mediaUrl(), base + "/m/new");
    QCOMPARE(runner->Job().reason(), FailureReason::None);
    QCOMPARE(FileSha(m_sandbox->filePath("clip.mp4")), Sha(body));
}

void TestDownloadRunner::stopAtEachStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("analysis") << "analysis";
    QTest::newRow("size probe") << "probe";
    QTest::newRow("transfer") << "transfer";
}

namespace {

constexpr int HeldMs = 400;

// The step named answers only after a while, so the test can act while it
// runs, and a step that was not really stopped would go on afterwards.
void HoldStep(FixtureServer &server, const QString &step, const QByteArray &body)
{
    const QString base = server.url();
    server.setHandler("/get_jiexi.php", [step, base](const FixtureServer::Request &) {
        const QJsonObject data{{"video", base + "/m/clip"}, {"title", "clip"}};
        FixtureServer::Reply reply = FixtureServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson());
        reply.delayMs = step == "analysis" ? HeldMs : 0;
        return reply;
    });
    server.setHandler("/m/clip", [step, body](const FixtureServer::Request &request) {
        FixtureServer::Reply reply = MediaReply(body);
        const bool held = request.method == "HEAD" ? step == "probe" : step == "transfer";
        reply.delayMs = held ? HeldMs : 0;
        return reply;
    });
}

int RequestsOnTheWay(FixtureServer &server, const QString &step)
{
    if (step == "analysis")
        return server.requests("/get_jiexi.php").size();
    int count = 0;
    for (const FixtureServer::Request &request : server.requests("/m/clip"))
        count += (request.method == "HEAD") == (step == "probe") ? 1 : 0;
    return count;
}

}

void TestDownloadRunner::stopAtEachStep()
{
    QFETCH(QString, step);
    HoldStep(*m_server, step, Media(5000));
    DownloadRunner *runner = MakeRunner("clip");
    QSignalSpy paused(runner, &DownloadRunner::Send2Paused);
    QSignalSpy ended(runner, &DownloadRunner::Send2Finished);
    QSignalSpy failed(runner, &DownloadRunner::Send2Failed);
    runner->Start();
    QTRY_COMPARE(RequestsOnTheWay(*m_server, step), 1);
    const int requests = m_server->requests().size();
    runner->Stop();
    QCOMPARE(paused.size(), 1);
    QVERIFY(runner->Job().isPaused());
    QVERIFY(!runner->IsOnItsWay());
    // Nothing of the stopped step goes on by itself.
    QTest::qWait(2 * HeldMs);
    QCOMPARE(m_server->requests().size(), requests);
    QVERIFY(ended.isEmpty() && failed.isEmpty());
    QVERIFY(!QFile::exists(m_sandbox->filePath("clip.mp4")));

    // And a new start goes all the way.
    HoldStep(*m_server, QString(), Media(5000));
    runner->Start();
    QVERIFY(ended.wait(10000));
    QCOMPARE(FileSha(m_sandbox->filePath("clip.mp4")), Sha(Media(5000)));
}

void TestDownloadRunner::deletedAtEachStep_data()
{
    stopAtEachStep_data();
}

void TestDownloadRunner::deletedAtEachStep()
{
    QFETCH(QString, step);
    HoldStep(*m_server, step, Media(5000));
    QPointer<DownloadRunner> runner = MakeRunner("clip");
    runner->Start();
    QTRY_COMPARE(RequestsOnTheWay(*m_server, step), 1);
    delete runner;
    // The held reply is dropped with it; the event loop goes on untouched.
    QTest::qWait(2 * HeldMs);
    QVERIFY(runner.isNull());
    QVERIFY(!QFile::exists(m_sandbox->filePath("clip.mp4")));
}

QTEST_GUILESS_MAIN(TestDownloadRunner)
#include "tst_runner.moc"
