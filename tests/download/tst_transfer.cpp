/*
 * Runs MediaTransfer against an in-process HTTP server and checks the bytes on disk by hash and
 * the request headers by what the server recorded. Many cases follow one path: a first transfer is
 * cut off and leaves a ".part" file, the server's reply is changed, and a second start with resume
 * set must end with the right file under the final name. RunToEnd() drives one transfer at a time;
 * cases that pause or run two at once use the signals directly. The last cases cover httpfile's
 * size probe and speed meter. Timing values are shared by all cases, so one that changes them sets
 * them back.
 */
#include "DownloadFixture.h"
#include "FileSizeLimit.h"
#include "MediaTransfer.h"
#include "Timing.h"
#include "httpfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace DownloadFixture;

namespace {

// Runs a transfer to its end and reports whether it succeeded.
bool RunToEnd(MediaTransfer &transfer, const QUrl &url, const QString &path, bool resume)
{
    // The spy is attached before Start() so that it sees the signal whenever it comes.
    QSignalSpy finished(&transfer, &MediaTransfer::Send2Finished);
    if (!transfer.Start(url, path, resume))
        return false;
    // False stands for three outcomes: the transfer could not start, did not end within ten
    // seconds, or ended in failure. Cases that expect a failure therefore check the files as well.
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
    // Short waits for the whole run. Cases that need longer ones put this setting back at their
    // end.
    void initTestCase() { Timing::set(Timing::scaled(100)); }

    void wholeFileArrives();
    void pauseAndResumeIsByteExact();
    void ignoredRangeRestartsTheFile();
    void changedRemoteFileIsNotSpliced_data();
    void changedRemoteFileIsNotSpliced();
    void errorStatusIsAFailureAndNeverSaved_data();
    void errorStatusIsAFailureAndNeverSaved();
    void droppedConnectionFailsAndResumes();
    void redirectIsFollowed();
    void resumeOfCompleteFileSucceeds();
    void freshStartKeepsExistingFiles();
    void unwritableFolderCannotStart();
    void failedStartLeavesNoEmptyFile();
    void refusedWriteIsAFailure_data();
    void refusedWriteIsAFailure();
    void remoteSizeReadsContentLength();
    void remoteSizeOfSilentServerGivesUp();
    void speedMeterMeasuresTheTransfer();
    void speedMeterWaitsForItsFirstTick();
};

void TestTransfer::wholeFileArrives()
{
    FixtureServer server;
    // The extra 17 bytes keep the size off any round block, so a lost last piece would show:
    // 3145745 bytes in all.
    const QByteArray body = Media(3 * 1024 * 1024 + 17);
    server.setReply("/v.mp4", MediaReply(body));
    QTemporaryDir dir;
    MediaTransfer transfer;
    QSignalSpy progress(&transfer, &MediaTransfer::Send2Progress);
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), dir.filePath("v.mp4"), false));
    QCOMPARE(FileSha(dir.filePath("v.mp4")), Sha(body));
    QVERIFY(!progress.isEmpty());
    // The last progress report must reach the full size, received and total alike, or a progress
    // display would stop short of the end.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(body.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(body.size()));
}

void TestTransfer::pauseAndResumeIsByteExact()
{
    FixtureServer server;
    // Large enough for four pauses before the end; the loop checks after each one that the file
    // was still incomplete.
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
        // Pauses only when the file has grown past the last pause, so each cycle adds something.
        // The running check ignores a progress signal that arrives once the transfer has stopped.
        if (pausing && transfer.IsRunning() && transfer.FileSize() > before) {
            transfer.Stop();
            // Read after Stop(), so it is the size that stays on disk, which the next request's
            // Range must match exactly.
            pausedAt.append(transfer.FileSize());
        }
    });
    for (int cycle = 0; cycle < 4; ++cycle) {
        // The first start is a fresh one and the later three resume.
        QVERIFY(transfer.Start(server.url("/v.mp4"), path, cycle > 0));
        QTRY_COMPARE_WITH_TIMEOUT(pausedAt.size(), cycle + 1, 10000);
        QVERIFY(pausedAt.last() < body.size());
    }
    // Disarms the handler, or the last run would be paused as well and never finish.
    pausing = false;
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(FileSha(path), Sha(body));

    const auto requests = server.requests("/v.mp4");
    // Four paused runs and the final one make five requests, so no run asked twice.
    QCOMPARE(requests.size(), 5);
    QVERIFY(!requests.at(0).headers.contains("range"));
    // Request i continues from pause i - 1: the second request starts at the size noted by the
    // first pause.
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
        // A partial file under the final name with no record beside it, which the resume has to
        // accept as a starting point.
        QFile partial(path);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(body.left(700000));
    }
    FixtureServer::Reply reply = MediaReply(body);
    // The server sends the whole body from byte 0 although a tail was asked for.
    reply.ignoreRange = true;
    server.setReply("/v.mp4", reply);

    MediaTransfer transfer;
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(server.requests("/v.mp4").first().headers.value("range"), QByteArray("bytes=700000-"));
    // Appending that reply would give 700000 + 2097152 = 2797152 bytes; the right size shows that
    // the file was started anew.
    QCOMPARE(QFileInfo(path).size(), qint64(body.size()));
    QCOMPARE(FileSha(path), Sha(body));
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
    // The error comes with a body of its own, 23 bytes that must not get into the video.
    FixtureServer::Reply error = MediaReply("<html>error page</html>");
    error.status = status;
    server.setReply("/v.mp4", error);
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    {
        QFile partial(path);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        // The start of the real body, so that the later resume can complete it correctly.
        partial.write(body.left(1000));
    }
    MediaTransfer transfer;
    QVERIFY(!RunToEnd(transfer, server.url("/v.mp4"), path, true));
    // The partial file of an older list is now marked as such, bytes kept.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(transfer.FilePath(), path + ".part");
    // Exactly 1000 bytes: had the error page been appended there would be 1023.
    QCOMPARE(QFileInfo(transfer.FilePath()).size(), qint64(1000));

    server.setReply("/v.mp4", MediaReply(body));
    // Called with the final name although the bytes are now under ".part"; the transfer has to
    // find them itself.
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(FileSha(path), Sha(body));
}

void TestTransfer::droppedConnectionFailsAndResumes()
{
    FixtureServer server;
    const QByteArray body = Media(2 * 1024 * 1024 + 3);
    FixtureServer::Reply dropped = MediaReply(body);
    // Cuts the reply after 1000000 of 2097155 bytes.
    dropped.dropAfter = 1000000;
    server.setReply("/v.mp4", dropped);
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    MediaTransfer transfer;
    QVERIFY(!RunToEnd(transfer, server.url("/v.mp4"), path, false));
    QVERIFY(!QFileInfo::exists(path));
    // Measured, not assumed: some of the bytes sent may never have reached the file, so 1000000 is
    // only the upper limit.
    const qint64 kept = QFileInfo(path + ".part").size();
    QVERIFY(kept > 0);
    QVERIFY(kept <= 1000000);

    server.setReply("/v.mp4", MediaReply(body));
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    // The resume starts at what is really on disk. Asking from the cut point would leave a gap
    // whenever fewer bytes were kept.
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
    // The cut applies to the redirect target only; the shared address itself answers with nothing
    // but the redirect.
    server.setReply("/cdn/v.mp4", cut);
    FixtureServer::Reply moved;
    moved.status = 302;
    moved.body = "moved";
    moved.contentType = "text/plain";
    // The whole address, as the header goes out exactly as given here.
    moved.headers.insert("Location", server.url("/cdn/v.mp4").toUtf8());
    server.setReply("/v.mp4", moved);
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    MediaTransfer transfer;

    QVERIFY(!RunToEnd(transfer, server.url("/v.mp4"), path, false));
    const qint64 kept = QFileInfo(path + ".part").size();
    QVERIFY(kept > 0 && kept <= 300000);
    server.setReply("/cdn/v.mp4", MediaReply(body));
    // Resumes through the shared address again, so the redirect is followed a second time.
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(FileSha(path), Sha(body));
    // The Range header has to survive the redirect; without it the target would send the whole
    // file again.
    QCOMPARE(server.requests("/cdn/v.mp4").last().headers.value("range"), "bytes=" + QByteArray::number(kept) + "-");
}

void TestTransfer::changedRemoteFileIsNotSpliced_data()
{
    // What tells the old file from the new one, and whether the server
    // itself answers a stale If-Range with the whole file.
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("oldValue");
    QTest::addColumn<QByteArray>("newValue");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<bool>("honoursIfRange");
    const QByteArray etag = "ETag";
    QTest::newRow("server honours if-range") << etag << QByteArray("\"v1\"") << QByteArray("\"v2\"") << 1024 * 1024 + 99 << true;
    // Both versions have 1048576 bytes, so the size cannot give the change away and only the tag
    // does.
    QTest::newRow("etag") << etag << QByteArray("\"v1\"") << QByteArray("\"v2\"") << 1024 * 1024 << false;
    // HTTP does not allow a weak tag in If-Range, so the client has to compare the tag of the
    // reply itself.
    QTest::newRow("weak etag") << etag << QByteArray("W/\"v1\"") << QByteArray("W/\"v2\"") << 1024 * 1024 << false;
    QTest::newRow("last modified") << QByteArray("Last-Modified") << QByteArray("Mon, 07 Dec 2026 10:00:00 GMT")
                                   << QByteArray("Tue, 08 Dec 2026 10:00:00 GMT") << 1024 * 1024 << false;
    // With no validator at all, only the total differs: 1048581 bytes instead of 1048576.
    QTest::newRow("size only") << QByteArray() << QByteArray() << QByteArray() << 1024 * 1024 + 5 << false;
}

void TestTransfer::changedRemoteFileIsNotSpliced()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, oldValue);
    QFETCH(QByteArray, newValue);
    QFETCH(int, newSize);
    QFETCH(bool, honoursIfRange);
    FixtureServer server;
    const QByteArray first = Media(1024 * 1024, 1);
    const QByteArray second = Media(newSize, 2);
    // Set by the test and read by the server's handler; being atomic, it may be read from another
    // thread.
    std::atomic_bool changed{false};
    // The reply is worked out anew for each request: the old file cut at 300000 bytes until
    // "changed" is set, the new file in full afterwards.
    server.setHandler("/v.mp4", [&](const FixtureServer::Request &request) {
        FixtureServer::Reply reply = MediaReply(changed ? second : first);
        const QByteArray value = changed ? newValue : oldValue;
        if (!header.isEmpty())
            reply.headers.insert(header, value);
        reply.dropAfter = changed ? -1 : 300000;
        // What such a server does with If-Range: a stale validator gets the whole file.
        reply.ignoreRange = honoursIfRange && request.headers.contains("if-range")
                            && request.headers.value("if-range") != value;
        return reply;
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    MediaTransfer transfer;
    QVERIFY(!RunToEnd(transfer, server.url("/v.mp4"), path, false));
    // What the cut left on disk, marked partial: up to 300000 bytes, less
    // when the end of it was still in the network layer's buffer.
    QVERIFY(!QFileInfo::exists(path));
    const qint64 kept = QFileInfo(path + ".part").size();
    QVERIFY(kept > 0 && kept <= 300000);

    changed = true;
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    // Old bytes followed by a new tail would have a plausible size, so the hash decides.
    QCOMPARE(FileSha(path), Sha(second));
    const auto requests = server.requests("/v.mp4");
    // A server that honours If-Range answers the resume with the whole file, so that request is
    // the last. Otherwise a second request for the whole file follows, and the resume is the one
    // before it.
    const auto resume = honoursIfRange ? requests.last() : requests.at(requests.size() - 2);
    QCOMPARE(resume.headers.value("range"), "bytes=" + QByteArray::number(kept) + "-");
    // Weak tags are left out because they may not be sent in If-Range. In the "size only" row
    // there is no validator, and a missing header matches that.
    if (!oldValue.startsWith("W/"))
        QCOMPARE(resume.headers.value("if-range"), oldValue);
    // Without If-Range the tail is refused and the whole file asked for again.
    if (!honoursIfRange)
        QVERIFY(!requests.last().headers.contains("range"));
}

void TestTransfer::resumeOfCompleteFileSucceeds()
{
    FixtureServer server;
    const QByteArray body = Media(1000);
    server.setHandler("/v.mp4", [&](const FixtureServer::Request &) {
        FixtureServer::Reply reply;
        // The body is never served, so success can only come from the reply's total of 1000
        // matching the 1000 bytes on disk.
        reply.status = 416;
        reply.headers.insert("Content-Range", "bytes */1000");
        return reply;
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    {
        // The complete file is already under its final name, as when a run ended just before
        // noticing that it was done.
        QFile whole(path);
        QVERIFY(whole.open(QIODevice::WriteOnly));
        whole.write(body);
    }
    MediaTransfer transfer;
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), path, true));
    QCOMPARE(FileSha(path), Sha(body));
}

void TestTransfer::freshStartKeepsExistingFiles()
{
    // Two videos of one title, started together, next to a file the user
    // keeps under that very name.
    FixtureServer server;
    const QByteArray first = Media(3 * 1024 * 1024, 1);
    const QByteArray second = Media(2 * 1024 * 1024 + 7, 2);
    server.setReply("/a.mp4", MediaReply(first));
    server.setReply("/b.mp4", MediaReply(second));
    QTemporaryDir dir;
    const QString path = dir.filePath("同名.mp4");
    {
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("the user's own file");
    }
    MediaTransfer one;
    MediaTransfer two;
    // Two spies rather than RunToEnd(), which would see one transfer through before the other
    // could start.
    QSignalSpy oneDone(&one, &MediaTransfer::Send2Finished);
    QSignalSpy twoDone(&two, &MediaTransfer::Send2Finished);
    QVERIFY(one.Start(server.url("/a.mp4"), path, false));
    // Same path and same moment: the two must not write into one partial file, which the two
    // hashes below would reveal.
    QVERIFY(two.Start(server.url("/b.mp4"), path, false));
    QTRY_VERIFY_WITH_TIMEOUT(oneDone.size() == 1 && twoDone.size() == 1, 10000);
    QVERIFY(oneDone.first().first().toBool());
    QVERIFY(twoDone.first().first().toBool());

    // Whichever is whole first takes the first free name.
    QCOMPARE(QSet<QString>({one.FilePath(), two.FilePath()}),
             QSet<QString>({dir.filePath("同名 (2).mp4"), dir.filePath("同名 (3).mp4")}));
    // Which of them got "(2)" depends on timing, so each is checked through the name it reports.
    QCOMPARE(FileSha(one.FilePath()), Sha(first));
    QCOMPARE(FileSha(two.FilePath()), Sha(second));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the user's own file"));
    // A fresh start asks for the whole file even though one of that name exists, since those bytes
    // are not its own.
    QVERIFY(!server.requests("/a.mp4").first().headers.contains("range"));
}

void TestTransfer::unwritableFolderCannotStart()
{
    MediaTransfer transfer;
    // The folder cannot be written, so Start() itself has to say no; a caller waiting for the
    // finished signal would otherwise wait in vain.
    QVERIFY(!transfer.Start(QUrl("http://127.0.0.1:1/v.mp4"), "/nonexistent-folder/x/v.mp4", false));
    QVERIFY(!transfer.IsRunning());
}

void TestTransfer::failedStartLeavesNoEmptyFile()
{
    // An empty file left by a refused request would push the next download
    // of the title to "(2)" and pass for an existing video.
    FixtureServer server;
    FixtureServer::Reply missing = MediaReply("gone");
    missing.status = 404;
    server.setReply("/v.mp4", missing);
    QTemporaryDir dir;
    const QString path = dir.filePath("v.mp4");
    MediaTransfer transfer;
    QVERIFY(!RunToEnd(transfer, server.url("/v.mp4"), path, false));
    QVERIFY(!QFile::exists(path));

    const QByteArray body = Media(5000);
    server.setReply("/v.mp4", MediaReply(body));
    // Goes on from whatever name the failed transfer reports, as a retry would, and must still end
    // under the plain name without "(2)".
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), transfer.FilePath(), true));
    QCOMPARE(transfer.FilePath(), path);
    QCOMPARE(FileSha(path), Sha(body));
}

void TestTransfer::refusedWriteIsAFailure_data()
{
    // Small bodies: they fit in a write buffer and used to fail only at close.
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<qint64>("fileLimit");
    // Of 10000 bytes only the first 4096 fit, so the write is refused part-way.
    QTest::newRow("file size limit") << QString() << 10000 << qint64(4096);
}

void TestTransfer::refusedWriteIsAFailure()
{
    QFETCH(QString, target);
    QFETCH(int, bodySize);
    QFETCH(qint64, fileLimit);
    if (!target.isEmpty() && !QFileInfo::exists(target))
        QSKIP("no such device here");
    FixtureServer server;
    const QByteArray body = Media(bodySize, 3);
    server.setReply("/v.mp4", MediaReply(body));
    QTemporaryDir dir;
    const QString path = target.isEmpty() ? dir.filePath("v.mp4") : target;

    FileSizeLimit limit(fileLimit);
    QCOMPARE(limit.isActive(), fileLimit > 0);
    MediaTransfer transfer;
    // Kept in a variable so that the limit can be lifted before anything is checked; a failing
    // check leaves the function at once.
    const bool ok = RunToEnd(transfer, server.url("/v.mp4"), path, !target.isEmpty());
    limit.Lift();
    QVERIFY(!ok);
    QVERIFY(QFileInfo::exists(transfer.FilePath()));
    QVERIFY(!QFileInfo::exists(path));
    if (fileLimit <= 0)
        return;

    // What was written stays, and the download can go on once there is room.
    QCOMPARE(QFileInfo(transfer.FilePath()).size(), fileLimit);
    // The path passed in is the ".part" name itself, yet the finished file has to appear under the
    // final name checked below.
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), transfer.FilePath(), true));
    QCOMPARE(FileSha(path), Sha(body));
}

void TestTransfer::remoteSizeReadsContentLength()
{
    TimingValues patient = Timing::values();
    // Five seconds a try, so that a slow machine does not turn the size into a timeout.
    patient.headAttemptMs = 5000;
    Timing::set(patient);
    FixtureServer server;
    server.setReply("/v.mp4", MediaReply(QByteArray(5 * 1048576, 'x')));
    QCOMPARE(httpfile::RemoteSize(server.url("/v.mp4"), 10), qint64(5 * 1048576));
    // 5242880 / 1048576 = 5, shown as "5 M".
    QCOMPARE(httpfile::RemoteSizeText(server.url("/v.mp4")), QString("5 M"));
    // The size comes from a HEAD request, so no video data is fetched for it.
    QCOMPARE(server.requests("/v.mp4").first().method, QByteArray("HEAD"));

    // A shared address that redirects to the media host: the size is the video's.
    FixtureServer::Reply moved;
    moved.status = 302;
    moved.body = "moved";
    moved.contentType = "text/plain";
    moved.headers.insert("Location", server.url("/v.mp4").toUtf8());
    server.setReply("/share", moved);
    // Must be the size of the target, not the 5 bytes of the redirect's own body "moved".
    QCOMPARE(httpfile::RemoteSize(server.url("/share"), 10), qint64(5 * 1048576));
    Timing::set(Timing::scaled(100));
}

void TestTransfer::remoteSizeOfSilentServerGivesUp()
{
    FixtureServer server;
    FixtureServer::Reply silent;
    silent.neverAnswer = true;
    server.setReply("/v.mp4", silent);
    // Each call accounts for one message, and Qt Test fails the case if an expected one does not
    // appear. So eleven tries must time out.
    for (int attempt = 0; attempt < 11; ++attempt)
        QTest::ignoreMessage(QtDebugMsg, "Request Timeout");
    QElapsedTimer clock;
    clock.start();
    // An unknown size gives an empty text rather than a made-up zero.
    QCOMPARE(httpfile::RemoteSizeText(server.url("/v.mp4")), QString());
    // Each of the eleven tries has to wait its full time; giving up sooner would show here.
    QVERIFY(clock.elapsed() >= 11 * Timing::values().headAttemptMs);
}

void TestTransfer::speedMeterMeasuresTheTransfer()
{
    // Real waits, so the meter's clock and the test's agree well enough.
    TimingValues slow = Timing::values();
    // Long enough for whole-millisecond clocks to measure with little error.
    slow.speedTickMs = 200;
    Timing::set(slow);
    httpfile meter;
    meter.StopMeter();
    QVERIFY(!meter.IsMetering());

    // Long idle, then 5 MiB already on disk from an earlier run, then a
    // transfer that brings 400 KiB within a known time.
    meter.UpdateProgress(5 * 1048576, -1);
    // Idle time before the start must not be averaged in, or the speed would come out far too low.
    QTest::qWait(1500);
    // The outer clock starts before the meter and stops after it, the inner one runs within the
    // meter's span. The true speed lies between the two: 409600 bytes in about 300 ms is some
    // 1365000 bytes a second.
    QElapsedTimer outer;
    outer.start();
    meter.StartMeter();
    QVERIFY(meter.IsMetering());
    QElapsedTimer inner;
    inner.start();
    QTest::qWait(300);
    meter.UpdateProgress(5 * 1048576 + 400 * 1024, -1);
    const qint64 innerMs = inner.elapsed();
    meter.showSpeed();
    const qint64 outerMs = outer.elapsed();
    const qint64 bytes = 400 * 1024;
    // Two clocks read in whole milliseconds: a little slack on both sides.
    QVERIFY2(meter.Speed() >= bytes * 1000 / (outerMs + 2) && meter.Speed() <= bytes * 1000 / (innerMs - 2),
             qPrintable(QString::number(meter.Speed())));
    QCOMPARE(meter.SpeedText(), httpfile::SpeedText(meter.Speed()));

    // A transfer that stalls drops to nothing within a few ticks.
    QTest::qWait(4 * slow.speedTickMs);
    meter.showSpeed();
    // Zero means stalled, unlike the -1 of a meter that has not measured anything yet.
    QCOMPARE(meter.Speed(), qint64(0));
    QCOMPARE(meter.SpeedText(), QString("0 B/S"));

    meter.StopMeter();
    QVERIFY(!meter.IsMetering());
    // Back to the short waits for the cases that follow.
    Timing::set(Timing::scaled(100));
}

void TestTransfer::speedMeterWaitsForItsFirstTick()
{
    httpfile meter;
    // No StartMeter() here: a new meter is given its first bytes and asked for a speed at once,
    // with no time passed to divide by.
    meter.UpdateProgress(3072, 0);
    meter.showSpeed();
    QCOMPARE(meter.SpeedText(), QString()); // no wild first guess
    QCOMPARE(meter.Speed(), qint64(-1));
    // Nothing more is reported or asked for; while the event loop runs, the meter has to fill in
    // its text by itself.
    QTRY_VERIFY(!meter.SpeedText().isEmpty());
}

// Runs the private slots in the order they are declared, with a QApplication or a plainer
// application object depending on the Qt modules in use.
QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
