#include "BatchFixture.h"
#include "PartialFile.h"
#include "SandboxDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <functional>

namespace {

// The driver's own limit for the waits at quit, and how long past its quit
// line the process may live: the waits are bounded by the limit, and the
// watchdog ends whatever is left at twice of it.
constexpr int QuitLimitMs = 2000;
constexpr int EndWithinMs = 3 * QuitLimitMs;

}

// Quitting at the moments that used to hang: each run is a process of its
// own, quit the way the program quits, and must be gone within its bound.
// (A loop of many quits is bench/quit_loop.sh.)
class TestQuit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void duringABatch();
    void rightAfterABatchWithCovers();
    void duringACrawl();

private:
    // Runs the driver in `mode` until it says it quits; returns the time from
    // then to the process's end, or -1 when it did not end.
    // `ready`, when given, is waited for once the driver says its batch is
    // done; then the driver is told to quit.
    qint64 RunAndQuit(const QString &mode, const SandboxDir &sandbox, const std::function<bool()> &ready = {});
};

qint64 TestQuit::RunAndQuit(const QString &mode, const SandboxDir &sandbox, const std::function<bool()> &ready)
{
    QProcess driver;
    driver.setWorkingDirectory(sandbox.path());
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QCoreApplication::applicationDirPath() + "/catalogue_quit_driver", {mode});
    if (!driver.waitForStarted(10000))
        return -1;
    QElapsedTimer sinceQuit;
    QByteArray said;
    bool told = false;
    while (!said.contains("quitting") && driver.state() == QProcess::Running) {
        driver.waitForReadyRead(100);
        said += driver.readAllStandardOutput();
        if (ready && !told && said.contains("batch done")) {
            QElapsedTimer waited;
            waited.start();
            while (!ready() && waited.elapsed() < 20000)
                QTest::qWait(20);
            driver.write("quit\n");
            told = true;
        }
    }
    if (!said.contains("quitting"))
        return -1;
    sinceQuit.start();
    if (!driver.waitForFinished(20000)) {
        driver.kill();
        driver.waitForFinished();
        return -1;
    }
    const qint64 took = sinceQuit.elapsed();
    if (driver.exitStatus() != QProcess::NormalExit || driver.exitCode() != 0)
        return -1;
    return took;
}

void TestQuit::duringABatch()
{
    FixtureServer server;
    BatchFixture fixture(server);
    fixture.Add("slow", {"slow", {}, {}});
    FixtureServer::Reply silent;
    silent.neverAnswer = true;
    server.setReply("/m/slow.mp4", silent);
    SandboxDir sandbox;
    sandbox.useService(server.url());

    const qint64 took = RunAndQuit("batch", sandbox);
    QVERIFY2(took >= 0 && took < EndWithinMs, qPrintable(QString::number(took)));
    // The stopped video is still a marked partial file its link finds again.
    const QString target = sandbox.filePath("save/slow.mp4");
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(PartialFile::FindResumable(target, BatchFixture::Link("slow")), target + ".part");
}

void TestQuit::rightAfterABatchWithCovers()
{
    // The rows are done and the covers still on their way from a server
    // that does not answer: that wait used to outlive the window by minutes.
    FixtureServer server;
    BatchFixture fixture(server);
    const QByteArray a = BatchFixture::Bytes(200000, 1);
    const QByteArray b = BatchFixture::Bytes(150000, 2);
    fixture.Add("a", {"A", a, {}});
    fixture.Add("b", {"B", b, {}});
    FixtureServer::Reply silent;
    silent.neverAnswer = true;
    server.setReply("/m/a.png", silent);
    server.setReply("/m/b.png", silent);
    SandboxDir sandbox;
    sandbox.useService(server.url());

    const auto coverAsked = [&server] {
        return server.requests("/m/a.png").size() + server.requests("/m/b.png").size() >= 1;
    };
    const qint64 took = RunAndQuit("covers", sandbox, coverAsked);
    QVERIFY2(took >= 0 && took < EndWithinMs, qPrintable(QString::number(took)));
    QCOMPARE(BatchFixture::FileSha(sandbox.filePath("save/A/A.mp4")), BatchFixture::Sha(a));
    QCOMPARE(BatchFixture::FileSha(sandbox.filePath("save/B/B.mp4")), BatchFixture::Sha(b));
    QVERIFY(server.requests("/m/a.png").size() + server.requests("/m/b.png").size() >= 1);
}

void TestQuit::duringACrawl()
{
    FixtureServer server;
    FixtureServer::Reply silent;
    silent.neverAnswer = true;
    server.setReply("/get_new_video.php", silent);
    SandboxDir sandbox;
    sandbox.useService(server.url());

    const qint64 took = RunAndQuit("crawl", sandbox);
    QVERIFY2(took >= 0 && took < EndWithinMs, qPrintable(QString::number(took)));
    QCOMPARE(server.requests("/get_new_video.php").size(), 1);
}

QTEST_GUILESS_MAIN(TestQuit)
#include "tst_quit.moc"
