#include "DownloadFixture.h"
#include "MediaTransfer.h"
#include "Timing.h"
#include "httpfile.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace DownloadFixture;

namespace {

// Runs a transfer to its end and reports whether it succeeded.
bool RunToEnd(MediaTransfer &transfer, const QUrl &url, const QString &path, bool resume)
{
    QSignalSpy finished(&transfer, &MediaTransfer::Send2Finished);
    if (!transfer.Start(url, path, resume))
        return false;
    if (!finished.wait(10000))
        return false;
    return finished.first().first().toBool();
}

}

// The media transfer against a real HTTP server: resume by Range, servers
// that ignore it, error statuses and dropped connections; and the size probe.
class TestTransfer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Timing::set(Timing::scaled(100)); }

    void wholeFileArrives();
    void pauseAndResumeIsByteExact();
    void ignoredRangeRestartsTheFile();
    void changedRemoteFileRestartsThroughIfRange();
    void errorStatusIsAFailureAndNeverSaved_data();
    void errorStatusIsAFailureAndNeverSaved();
    void droppedConnectionFailsAndResumes();
    void redirectIsFollowed();
    void resumeOfCompleteFileSucceeds();
    void freshStartDropsOldFile();
    void unwritableFolderCannotStart();
    void remoteSizeReadsContentLength();
    void remoteSizeOfSilentServerGivesUp();
    void speedMeterAverages();
};

void TestTransfer::wholeFileArrives()
{
    FixtureServer server;
    const QByteArray body = Media(3 * 1024 * 1024 + 17);
    server.setReply("/v.mp4", MediaReply(body));
    QTemporaryDir dir;
    MediaTransfer transfer;
    QSignalSpy progress(&transfer, &MediaTransfer::Send2Progress);
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), dir.filePath("v.mp4"), false));
    QCOMPARE(FileSha(dir.filePath("v.mp4")), Sha(body));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(body.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(body.size()));
}

void TestTransfer::pauseAndResumeIsByteExact()
{
    FixtureServer server;
    const QByteArray body = Media(32 * 1024 * 1024 + 5);
    server.setReply("/v.mp4", MediaReply(body));
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    MediaTransfer transfer;

    // Pause as soon as new data is on disk, several times over.
    QList<qint64> pausedAt;
    bool pausing = true;
    connect(&transfer, &MediaTransfer::Send2Progress, this, [&] {
        const qint64 before = pausedAt.isEmpty() ? 0 : pausedAt.last();
        if (pausing && transfer.IsRunning() && transfer.FileSize() > before) {
            transfer.Stop();
            pausedAt.append(transfer.FileSize());
        }
    });
    for (int cycle = 0; cycle < 4; ++cycle) {
        QVERIFY(transfer.Start(server.url("/v.mp4"), path, cycle > 0));
        QTRY_COMPARE_WITH_TIMEOUT(pausedAt.size(), cycle + 1, 10000);
        QVERIFY(pausedAt.last() < body.size());
    }
    pausing = false;
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(FileSha(path), Sha(body));

    const auto requests = server.requests("/v.mp4");
    QCOMPARE(requests.size(), 5);
    QVERIFY(!requests.at(0).headers.contains("range"));
    for (int i = 1; i < requests.size(); ++i)
        QCOMPARE(requests.at(i).headers.value("range"), QByteArray("bytes=%1-").replace("%1", QByteArray::number(pausedAt.at(i - 1))));
}

void TestTransfer::ignoredRangeRestartsTheFile()
{
    FixtureServer server;
    const QByteArray body = Media(2 * 1024 * 1024);
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    {
        QFile partial(path);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(body.left(700000));
    }
    FixtureServer::Reply reply = MediaReply(body);
    reply.ignoreRange = true;
    server.setReply("/v.mp4", reply);

    MediaTransfer transfer;
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(server.requests("/v.mp4").first().headers.value("range"), QByteArray("bytes=700000-"));
    QCOMPARE(QFileInfo(path).size(), qint64(body.size()));
    QCOMPARE(FileSha(path), Sha(body));
}

void TestTransfer::changedRemoteFileRestartsThroughIfRange()
{
    FixtureServer server;
    const QByteArray first = Media(1024 * 1024, 1);
    const QByteArray second = Media(1024 * 1024 + 99, 2);
    std::atomic_bool changed{false};
    server.setHandler("/v.mp4", [&](const FixtureServer::Request &request) {
        FixtureServer::Reply reply = MediaReply(changed ? second : first);
        const QByteArray tag = changed ? "\"v2\"" : "\"v1\"";
        reply.headers.insert("ETag", tag);
        reply.dropAfter = changed ? -1 : 300000;
        // What a server does with If-Range: a stale validator gets the whole file.
        reply.ignoreRange = request.headers.contains("if-range") && request.headers.value("if-range") != tag;
        return reply;
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    MediaTransfer transfer;
    QVERIFY(!RunToEnd(transfer, server.url("/v.mp4"), path, false));
    QVERIFY(QFileInfo(path).size() > 0);

    changed = true;
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(server.requests("/v.mp4").last().headers.value("if-range"), QByteArray("\"v1\""));
    QCOMPARE(FileSha(path), Sha(second));
}

void TestTransfer::errorStatusIsAFailureAndNeverSaved_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
    QTest::newRow("403") << 403;
}

void TestTransfer::errorStatusIsAFailureAndNeverSaved()
{
    QFETCH(int, status);
    FixtureServer server;
    const QByteArray body = Media(500000);
    FixtureServer::Reply error = MediaReply("<html>error page</html>");
    error.status = status;
    server.setReply("/v.mp4", error);
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    {
        QFile partial(path);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(body.left(1000));
    }
    MediaTransfer transfer;
    QVERIFY(!RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(QFileInfo(path).size(), qint64(1000));

    server.setReply("/v.mp4", MediaReply(body));
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(FileSha(path), Sha(body));
}

void TestTransfer::droppedConnectionFailsAndResumes()
{
    FixtureServer server;
    const QByteArray body = Media(2 * 1024 * 1024 + 3);
    FixtureServer::Reply dropped = MediaReply(body);
    dropped.dropAfter = 1000000;
    server.setReply("/v.mp4", dropped);
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    MediaTransfer transfer;
    QVERIFY(!RunToEnd(transfer, server.url("/v.mp4"), path, false));
    const qint64 kept = QFileInfo(path).size();
    QVERIFY(kept > 0);
    QVERIFY(kept <= 1000000);

    server.setReply("/v.mp4", MediaReply(body));
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(server.requests("/v.mp4").last().headers.value("range"), "bytes=" + QByteArray::number(kept) + "-");
    QCOMPARE(FileSha(path), Sha(body));
}

void TestTransfer::redirectIsFollowed()
{
    // Media hosts often answer the shared address with a redirect to a CDN.
    FixtureServer server;
    const QByteArray body = Media(900000, 4);
    FixtureServer::Reply cut = MediaReply(body);
    cut.dropAfter = 300000;
    server.setReply("/cdn/v.mp4", cut);
    FixtureServer::Reply moved;
    moved.status = 302;
    moved.body = "moved";
    moved.contentType = "text/plain";
    moved.headers.insert("Location", server.url("/cdn/v.mp4").toUtf8());
    server.setReply("/v.mp4", moved);
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    MediaTransfer transfer;

    QVERIFY(!RunToEnd(transfer, server.url("/v.mp4"), path, false));
    QCOMPARE(QFileInfo(path).size(), qint64(300000));
    server.setReply("/cdn/v.mp4", MediaReply(body));
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(FileSha(path), Sha(body));
    QCOMPARE(server.requests("/cdn/v.mp4").last().headers.value("range"), QByteArray("bytes=300000-"));
}

void TestTransfer::resumeOfCompleteFileSucceeds()
{
    FixtureServer server;
    const QByteArray body = Media(1000);
    server.setHandler("/v.mp4", [&](const FixtureServer::Request &) {
        FixtureServer::Reply reply;
        reply.status = 416;
        reply.headers.insert("Content-Range", "bytes */1000");
        return reply;
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    {
        QFile whole(path);
        QVERIFY(whole.open(QIODevice::WriteOnly));
        whole.write(body);
    }
    MediaTransfer transfer;
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(FileSha(path), Sha(body));
}

void TestTransfer::freshStartDropsOldFile()
{
    FixtureServer server;
    const QByteArray body = Media(4000);
    server.setReply("/v.mp4", MediaReply(body));
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content of another video");
    }
    MediaTransfer transfer;
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, false));
    QVERIFY(!server.requests("/v.mp4").first().headers.contains("range"));
    QCOMPARE(FileSha(path), Sha(body));
}

void TestTransfer::unwritableFolderCannotStart()
{
    MediaTransfer transfer;
    QVERIFY(!transfer.Start(QUrl("http://127.0.0.1:1/v.mp4"), "/nonexistent-folder/x/v.mp4", false));
    QVERIFY(!transfer.IsRunning());
}

void TestTransfer::remoteSizeReadsContentLength()
{
    TimingValues patient = Timing::values();
    patient.headAttemptMs = 5000;
    Timing::set(patient);
    FixtureServer server;
    server.setReply("/v.mp4", MediaReply(QByteArray(5 * 1048576, 'x')));
    QCOMPARE(httpfile::RemoteSize(server.url("/v.mp4"), 10), qint64(5 * 1048576));
    QCOMPARE(httpfile::RemoteSizeText(server.url("/v.mp4")), QString("5 M"));
    QCOMPARE(server.requests("/v.mp4").first().method, QByteArray("HEAD"));
    Timing::set(Timing::scaled(100));
}

void TestTransfer::remoteSizeOfSilentServerGivesUp()
{
    FixtureServer server;
    FixtureServer::Reply silent;
    silent.neverAnswer = true;
    server.setReply("/v.mp4", silent);
    for (int attempt = 0; attempt < 11; ++attempt)
        QTest::ignoreMessage(QtDebugMsg, "Request Timeout");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(httpfile::RemoteSizeText(server.url("/v.mp4")), QString());
    QVERIFY(clock.elapsed() >= 11 * Timing::values().headAttemptMs);
}

void TestTransfer::speedMeterAverages()
{
    httpfile meter;
    QTest::qWait(3 * Timing::values().speedTickMs);
    QCOMPARE(meter.SpeedText(), QString()); // younger than a second
    QTest::qWait(2000 - 3 * Timing::values().speedTickMs + 20);
    meter.UpdateProgress(3072, 0);
    meter.showSpeed();
    QCOMPARE(meter.SpeedText(), QString("1 KB/S"));
}

QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
