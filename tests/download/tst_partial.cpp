/*
 * Runs real downloads from a local FixtureServer and checks three things: the files left in a
 * temporary folder, the requests the server saw, and the reported result. MediaTransfer makes a
 * single attempt, and RetryingTransfer adds further attempts, a size limit and a way to ask for a
 * new address. Bytes collect in a ".part" file with a JSON record beside it; success moves them to
 * a free final name, and a later start finds them again through PartialFile by target and source
 * link. Tests prepare the reply first and attach the signal spy before Start, then wait for the
 * end.
 */
#include "DownloadFixture.h"
#include "FailureReason.h"
#include "MediaTransfer.h"
#include "PartialFile.h"
#include "RetryingTransfer.h"
#include "Timing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace DownloadFixture;

namespace {

// Gives false for a refused start, for no end within 10 seconds and for an end that reports
// failure, so a caller expecting false cannot tell these apart. The wait counts signals that
// arrive while it runs, so the end must be signalled after Start has returned.
bool RunToEnd(MediaTransfer &transfer, const QUrl &url, const QString &path, bool resume)
{
    QSignalSpy finished(&transfer, &MediaTransfer::Send2Finished);
    if (!transfer.Start(url, path, resume))
        return false;
    return finished.wait(10000) && finished.first().first().toBool();
}

// Sorted by name so that whole lists can be compared, which also catches unexpected leftovers.
// Subfolders and hidden files are not listed.
QStringList Names(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

}

// A download is under a marked partial name until it is whole and checked;
// its record says what it is; what fails says why.
class TestPartial : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Under this scale a Retry-After unit lasts 10 ms, which keeps the retry tests short.
    void initTestCase() { Timing::set(Timing::scaled(100)); }

    void interruptedDownloadNeverHasTheFinalName();
    void wholeFileTakesTheFreeName();
    void partialOfAnotherLinkIsNotResumed();
    void errorPageIsNotMedia_data();
    void errorPageIsNotMedia();
    void sizeLimit_data();
    void sizeLimit();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void retryAfterIsHonoured();
    void everyRetryAsksForAFreshAddress();
    void recordStaysInItsFolder();
};

void TestPartial::interruptedDownloadNeverHasTheFinalName()
{
    FixtureServer server;
    const QByteArray body = Media(2 * 1024 * 1024 + 9);
    FixtureServer::Reply cut = MediaReply(body);
    // The connection breaks after 700000 of 2097161 bytes, so there is a real head to keep and a
    // real tail to fetch later.
    cut.dropAfter = 700000;
    cut.headers.insert("ETag", "\"v1\"");
    server.setReply("/v.mp4", cut);
    QTemporaryDir dir;
    const QString target = dir.filePath("标题.mp4");
    {
        // Gone before the next start, as at a restart: while it lives, its
        // partial file is its own and no other download takes it.
        MediaTransfer transfer;
        // The partial is tied to the share link and not to the media address, which may differ at
        // the next analysis.
        transfer.SetSource("http://share/a");
        QVERIFY(!RunToEnd(transfer, server.url("/v.mp4"), target, false));

        // The final name must be absent: whoever sees it may take the file for complete.
        QCOMPARE(Names(dir), QStringList({"标题.mp4.part", "标题.mp4.part.json"}));
        QCOMPARE(transfer.FilePath(), target + ".part");
        QVERIFY(PartialFile::FindResumable(target, "http://share/a").isEmpty());
        PartialFile::Record record;
        QVERIFY(PartialFile::ReadRecord(transfer.FilePath(), &record));
        QCOMPARE(record.source, QString("http://share/a"));
        QCOMPARE(record.target, target);
        QCOMPARE(record.validator.etag, QByteArray("\"v1\""));
        // The recorded size is that of the whole file as announced, not the 700000 bytes that
        // arrived.
        QCOMPARE(record.validator.size, qint64(body.size()));
    }

    // A new object, as after a restart: the record alone gives it the
    // validator, so the resume asks If-Range.
    FixtureServer::Reply whole = MediaReply(body);
    // The same ETag as before marks the file as unchanged, which is what allows the server to
    // answer If-Range with the missing part alone.
    whole.headers.insert("ETag", "\"v1\"");
    server.setReply("/v.mp4", whole);
    MediaTransfer later;
    later.SetSource("http://share/a");
    // The path handed in is the ".part" file; the final name is not passed again and comes from
    // the record.
    QVERIFY(RunToEnd(later, server.url("/v.mp4"), PartialFile::FindResumable(target, "http://share/a"), true));
    QCOMPARE(server.requests("/v.mp4").last().headers.value("if-range"), QByteArray("\"v1\""));
    QVERIFY(server.requests("/v.mp4").last().headers.value("range").startsWith("bytes="));
    QCOMPARE(later.FilePath(), target);
    // Both the partial and its record are gone after success, so a later start has nothing stale
    // to resume.
    QCOMPARE(Names(dir), QStringList({"标题.mp4"}));
    // The hash covers the join as well: a gap or an overlap at the resume point would change it.
    QCOMPARE(FileSha(target), Sha(body));
}

void TestPartial::wholeFileTakesTheFreeName()
{
    FixtureServer server;
    const QByteArray body = Media(300000, 1);
    server.setReply("/v.mp4", MediaReply(body));
    QTemporaryDir dir;
    // The wanted name is taken before the download starts. The finished file must move aside to "T
    // (2).mp4" and leave the existing one as it was.
    const QString target = dir.filePath("T.mp4");
    {
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("kept");
    }
    MediaTransfer transfer;
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), target, false));
    QCOMPARE(transfer.FilePath(), dir.filePath("T (2).mp4"));
    QCOMPARE(FileSha(transfer.FilePath()), Sha(body));
    QCOMPARE(FileSha(target), Sha("kept"));
    // "T (2).mp4" sorts first because a blank comes before a dot.
    QCOMPARE(Names(dir), QStringList({"T (2).mp4", "T.mp4"}));
}

void TestPartial::partialOfAnotherLinkIsNotResumed()
{
    FixtureServer server;
    const QByteArray body = Media(200000, 2);
    server.setReply("/v.mp4", MediaReply(body));
    QTemporaryDir dir;
    const QString target = dir.filePath("T.mp4");
    {
        QFile other(PartialFile::PartPath(target));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("another video's head");
    }
    // The target matches but the source differs, and the validator is left empty; the source alone
    // must rule out a resume.
    QVERIFY(PartialFile::WriteRecord(PartialFile::PartPath(target), {"http://share/other", target, {}}));
    QVERIFY(PartialFile::FindResumable(target, "http://share/mine").isEmpty());

    MediaTransfer transfer;
    transfer.SetSource("http://share/mine");
    // Resuming is requested on the foreign partial although FindResumable did not offer it, to
    // check that Start looks at the source itself. Appending here would join two different videos
    // into one file.
    QVERIFY(RunToEnd(transfer, server.url("/v.mp4"), PartialFile::PartPath(target), true));
    // Without a Range header the file is fetched from its first byte.
    QVERIFY(!server.requests("/v.mp4").last().headers.contains("range"));
    QCOMPARE(FileSha(transfer.FilePath()), Sha(body));
    // The other link's partial keeps its bytes, so this download had to collect its own somewhere
    // else.
    QCOMPARE(FileSha(PartialFile::PartPath(target)), Sha("another video's head"));
}

void TestPartial::errorPageIsNotMedia_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("html page") << QByteArray("text/html; charset=utf-8") << QByteArray("<html><body>链接已过期</body></html>");
    QTest::newRow("json error") << QByteArray("application/json") << QByteArray("{\"code\":403,\"msg\":\"expired\"}");
    // This row and the next carry a type that fits media, so the start of the body has to give the
    // page away, even behind line breaks and blanks.
    QTest::newRow("page sent as video") << QByteArray("video/mp4") << QByteArray("\n  <!DOCTYPE html><html>denied</html>");
    QTest::newRow("json sent as bytes") << QByteArray("application/octet-stream") << QByteArray(" { \"error\": \"expired\" }");
}

void TestPartial::errorPageIsNotMedia()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    FixtureServer server;
    FixtureServer::Reply page = MediaReply(body);
    page.contentType = type;
    server.setReply("/v.mp4", page);
    QTemporaryDir dir;
    // The retrying class is used on purpose: with a single attempt, the request count below would
    // prove nothing.
    RetryingTransfer transfer;
    QSignalSpy finished(&transfer, &RetryingTransfer::Send2Finished);
    QVERIFY(transfer.Start(server.url("/v.mp4"), dir.filePath("T.mp4"), false));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(transfer.LastFailure().reason, FailureReason::NotMedia);
    // Not retried, and nothing left under any name.
    QCOMPARE(server.requests("/v.mp4").size(), 1);
    QCOMPARE(Names(dir), QStringList());
}

void TestPartial::sizeLimit_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("within");
    // 3 MiB is 3145728 bytes against a limit of 2097152. Chunked replies carry no Content-Length,
    // so in those rows the excess can be noticed only while bytes arrive.
    QTest::newRow("announced, over") << false << 3 * 1024 * 1024 << false;
    QTest::newRow("unknown, over") << true << 3 * 1024 * 1024 << false;
    QTest::newRow("announced, within") << false << 1024 * 1024 << true;
    QTest::newRow("unknown, within") << true << 1024 * 1024 << true;
}

void TestPartial::sizeLimit()
{
    QFETCH(bool, chunked);
    QFETCH(int, size);
    QFETCH(bool, within);
    FixtureServer server;
    const QByteArray body = Media(size, 5);
    FixtureServer::Reply reply = MediaReply(body);
    reply.chunked = chunked;
    server.setReply("/v.mp4", reply);
    QTemporaryDir dir;
    RetryingTransfer transfer;
    // The limit has to be in place before Start, since an announced size is judged before any of
    // the body is taken.
    transfer.SetSizeLimit(2 * 1024 * 1024);
    qint64 mostReceived = 0;
    // Keeps the highest value seen, so a brief overshoot is noticed even if the partial file is
    // removed afterwards.
    connect(&transfer, &RetryingTransfer::Send2Progress, this,
            [&](qint64 received, qint64) { mostReceived = qMax(mostReceived, received); });
    QSignalSpy finished(&transfer, &RetryingTransfer::Send2Finished);
    QVERIFY(transfer.Start(server.url("/v.mp4"), dir.filePath("T.mp4"), false));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), within);
    if (within) {
        QCOMPARE(FileSha(dir.filePath("T.mp4")), Sha(body));
        return;
    }
    QCOMPARE(transfer.LastFailure().reason, FailureReason::SizeLimit);
    // A file that is too large stays too large, so there is no second attempt.
    QCOMPARE(server.requests("/v.mp4").size(), 1);
    QCOMPARE(Names(dir), QStringList());
    // Never more than the limit on disk; an announced size stops at once.
    QVERIFY(mostReceived <= 2 * 1024 * 1024);
    // With an announced size the transfer stops on the headers, and no progress above zero is
    // reported.
    if (!chunked)
        QCOMPARE(mostReceived, qint64(0));
}

void TestPartial::failureSaysWhy_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("dropAfter");
    QTest::addColumn<QString>("text");
    QTest::newRow("not found") << 404 << qint64(-1) << QString("服务器错误 404");
    QTest::newRow("forbidden") << 403 << qint64(-1) << QString("服务器错误 403");
    // The status was fine and the connection was not, so the text names a network error and leaves
    // out the 200.
    QTest::newRow("connection dropped") << 200 << qint64(1000) << QString("网络错误");
}

void TestPartial::failureSaysWhy()
{
    QFETCH(int, status);
    QFETCH(qint64, dropAfter);
    QFETCH(QString, text);
    FixtureServer server;
    FixtureServer::Reply reply = MediaReply(Media(100000, 6));
    reply.status = status;
    reply.dropAfter = dropAfter;
    reply.ignoreRange = true; // every try breaks off at the same byte
    server.setReply("/v.mp4", reply);
    QTemporaryDir dir;
    RetryingTransfer transfer;
    QSignalSpy finished(&transfer, &RetryingTransfer::Send2Finished);
    QVERIFY(transfer.Start(server.url("/v.mp4"), dir.filePath("T.mp4"), false));
    // Waits longer than the other tests because the end is reported after the retries are used up.
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toBool(), false);
    const RetryRule::Failure failure = transfer.LastFailure();
    // The text and the reason must convert both ways. The status goes into the text, but FromText
    // gives back just the reason, so 404 and 403 lead to the same one.
    QCOMPARE(Failure::Text(failure.reason, failure.status), text);
    QCOMPARE(Failure::FromText(text), failure.reason);
}

void TestPartial::retryAfterIsHonoured()
{
    // 503 with "Retry-After: 40": the next try comes no sooner than 40 units
    // (400 ms here), although the back-off alone would wait 20 ms.
    FixtureServer server;
    const QByteArray body = Media(50000, 7);
    QElapsedTimer clock;
    QList<qint64> at;
    server.setHandler("/v.mp4", [&](const FixtureServer::Request &) {
        // Noting the time before the size check makes the list hold 1 entry during the first
        // request, which then gets the 503; later requests get the file.
        at.append(clock.elapsed());
        if (at.size() == 1) {
            FixtureServer::Reply busy = MediaReply("busy");
            busy.status = 503;
            busy.headers.insert("Retry-After", "40");
            return busy;
        }
        return MediaReply(body);
    });
    QTemporaryDir dir;
    RetryingTransfer transfer;
    QSignalSpy finished(&transfer, &RetryingTransfer::Send2Finished);
    // The clock has to run before Start, as the handler reads it on the first request.
    clock.start();
    QVERIFY(transfer.Start(server.url("/v.mp4"), dir.filePath("T.mp4"), false));
    QVERIFY(finished.wait(10000));
    QVERIFY(finished.first().first().toBool());
    QCOMPARE(at.size(), 2);
    // Qt's timers may fire up to 5 % early.
    QVERIFY2(at.at(1) - at.at(0) >= 38 * RetryRule::RetryAfterUnitMs(),
             qPrintable(QString::number(at.at(1) - at.at(0))));
    QCOMPARE(FileSha(dir.filePath("T.mp4")), Sha(body));
}

void TestPartial::everyRetryAsksForAFreshAddress()
{
    // The address of the first analysis expires mid-download; the retry
    // resumes from the fresh one with If-Range.
    FixtureServer server;
    const QByteArray body = Media(900000, 8);
    FixtureServer::Reply cut = MediaReply(body);
    cut.dropAfter = 300000;
    cut.headers.insert("ETag", "\"e\"");
    server.setReply("/old.mp4", cut);
    FixtureServer::Reply fresh = MediaReply(body);
    fresh.headers.insert("ETag", "\"e\"");
    server.setReply("/new.mp4", fresh);
    QTemporaryDir dir;
    RetryingTransfer transfer;
    int asked = 0;
    // The first attempt uses the address given to Start; this source is consulted for the attempts
    // after it.
    transfer.SetAddressSource([&] {
        ++asked;
        return QUrl(server.url("/new.mp4"));
    });
    QSignalSpy finished(&transfer, &RetryingTransfer::Send2Finished);
    QVERIFY(transfer.Start(server.url("/old.mp4"), dir.filePath("T.mp4"), false));
    QVERIFY(finished.wait(10000));
    QVERIFY(finished.first().first().toBool());
    // (Qt may send a request cut off before its first byte once more itself.)
    QVERIFY(asked >= 1);
    // One request per answer shows that the fresh address is really used and not kept for a later
    // attempt.
    QCOMPARE(server.requests("/new.mp4").size(), asked);
    const FixtureServer::Request resumed = server.requests("/new.mp4").first();
    // Even the first request to the new address asks for a range: the bytes from the old address
    // are kept, and the ETag recorded there guards the join.
    QVERIFY(resumed.headers.value("range").startsWith("bytes="));
    QCOMPARE(resumed.headers.value("if-range"), QByteArray("\"e\""));
    QCOMPARE(FileSha(dir.filePath("T.mp4")), Sha(body));
}

void TestPartial::recordStaysInItsFolder()
{
    // A crafted record cannot send the finished file elsewhere.
    QTemporaryDir dir;
    const QString part = dir.filePath("T.mp4.part");
    {
        QFile file(PartialFile::RecordPath(part));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // No partial file is created, just its record, since reading the record does not depend on
        // the bytes.
        file.write("{\"source\":\"s\",\"target\":\"../../etc/evil.mp4\"}");
    }
    PartialFile::Record record;
    // The record is still accepted; its target is moved back into the folder of the partial file
    // and not followed upwards.
    QVERIFY(PartialFile::ReadRecord(part, &record));
    QCOMPARE(QFileInfo(record.target).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

// Runs without a GUI application, so no display is needed; the core application still provides the
// event loop for network and timers.
QTEST_GUILESS_MAIN(TestPartial)
#include "tst_partial.moc"
