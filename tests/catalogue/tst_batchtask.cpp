/*
 * Runs BatchDownload and its pool tasks against a local HTTP server, then compares three things:
 * the files on disk by hash, the text and state of each row, and the requests the server recorded.
 * Server, fixture and sandbox are new for each test and each data row, so request counts start at
 * zero. A row's number is its position in the list given to Rows(). Tests that need a whole run
 * use RunToEnd; those that pause, stop or restart call Start themselves and steer by the recorded
 * requests or the row's progress.
 */
#include "BatchDownload.h"
#include "BatchFixture.h"
#include "PartialFile.h"
#include "CMyRunnable.h"
#include "DownVideoThread.h"
#include "FinishSound.h"
#include "RunSummary.h"
#include "SandboxDir.h"
#include "Timing.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>
#include <atomic>
#include <memory>

// The batch download against a real HTTP server: what lands on disk, what
// each row shows, pause and resume, stops and late reports.
class TestBatchTask : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void coverAndOwnFolder_data();
    void coverAndOwnFolder();
    void noCoverAddressLeavesNoCoverFile();
    void pauseThenResumeSendsRangeAndIsByteExact();
    void rowsStartingWhilePausedWait();
    void failedRequestIsAFailedRow_data();
    void failedRequestIsAFailedRow();
    void repeatFilter_data();
    void repeatFilter();
    void skippedRows_data();
    void skippedRows();
    void hostileTitlesStayInTheFolder();
    void stoppedBatchIsResumedWithRepeatFilter();
    void startedAgainAtOnceAfterAStopContinuesTheFile();
    void partialFileHeldForAMomentIsWaitedFor();
    void theSameLinkAgainIsNotCopied();
    void numberedNamesAreLookedAtPastAGap();
    void coverTakesItsVideosName_data();
    void coverTakesItsVideosName();
    void sizeLimitSkipsTheRow_data();
    void sizeLimitSkipsTheRow();
    void sendThreadQuitFalseChangesNothing();
    void taskStoppedBeforeItRuns();
    void lateProgressAfterQuitIsDropped();
    void stoppedBatchIgnoresItsTasks();
    void newBatchDuringABatch();
    void realSoundWithoutAudioDevice();

private:
    QList<BatchDownload::Row> Rows(const QStringList &names) const;
    BatchDownload::Settings Settings(const QString &filterImage = "0", const QString &filterRepeat = "0",
                                     const QString &filterOriginal = "0") const;
    bool RunToEnd(BatchDownload &batch, const QStringList &names, const BatchDownload::Settings &settings);
    QString SaveDir() const { return m_sandbox->filePath("save"); }

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<BatchFixture> m_fixture;
    std::unique_ptr<SandboxDir> m_sandbox;
    int m_sounds = 0;
};

// Also called at the end of realSoundWithoutAudioDevice to put this player back, so it has to stay
// repeatable.
void TestBatchTask::initTestCase()
{
    Timing::set(Timing::scaled(100));
    FinishSound::SetPlayer([this](const QString &source, double volume) {
        QCOMPARE(source, QString("qrc:/mp3/images/wan.wav"));
        QCOMPARE(volume, 0.8);
        ++m_sounds;
    });
}

void TestBatchTask::init()
{
    // Built in order of need: the fixture holds on to the server, the sandbox is pointed at the
    // server's address, and SaveDir() reads the sandbox.
    m_server = std::make_unique<FixtureServer>();
    m_fixture = std::make_unique<BatchFixture>(*m_server);
    m_sandbox = std::make_unique<SandboxDir>();
    m_sandbox->useService(m_server->url());
    QVERIFY(QDir().mkpath(SaveDir()));
    m_sounds = 0;
}

void TestBatchTask::cleanup()
{
    // Stopped tasks end on the pool and are destroyed on this thread.
    QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0);
    // An idle pool is not enough. Queued signals and deletions need a turn of this thread's event
    // loop while the folder and the server still exist.
    QTest::qWait(20);
    m_sandbox.reset();
    m_fixture.reset();
    m_server.reset();
}

// The batch is given "page title a" while the service usually answers with another title such as
// "T". A file called T.mp4 therefore shows that the service's title was used; the page's title is
// only the fallback for an empty one.
QList<BatchDownload::Row> TestBatchTask::Rows(const QStringList &names) const
{
    QList<BatchDownload::Row> rows;
    for (const QString &name : names)
        rows.append({"page title " + name, BatchFixture::Link(name)});
    return rows;
}

BatchDownload::Settings TestBatchTask::Settings(const QString &filterImage, const QString &filterRepeat,
                                                const QString &filterOriginal) const
{
    BatchDownload::Settings settings;
    settings.saveFolder = SaveDir();
    settings.threads = 3;
    settings.downloadOptions = {{"filterImage", filterImage}, {"filterRepeat", filterRepeat},
                                {"filterOriginal", filterOriginal}, {"FileSize", ""}};
    return settings;
}

// Returns false if the batch has not ended within 10 seconds. QSignalSpy::wait only notices
// signals sent while it waits, so this relies on the end arriving through the event loop and not
// inside Start. Covers may still be downloading when it returns.
bool TestBatchTask::RunToEnd(BatchDownload &batch, const QStringList &names, const BatchDownload::Settings &settings)
{
    QSignalSpy done(&batch, &BatchDownload::Send2BatchDone);
    batch.Start(Rows(names), settings);
    return done.wait(10000);
}

void TestBatchTask::coverAndOwnFolder_data()
{
    QTest::addColumn<QString>("filterImage");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("cover");
    QTest::newRow("covers on") << "1" << "T/T.mp4" << "T/T.png";
    QTest::newRow("covers off") << "0" << "T.mp4" << "";
}

void TestBatchTask::coverAndOwnFolder()
{
    QFETCH(QString, filterImage);
    QFETCH(QString, video);
    QFETCH(QString, cover);
    const QByteArray media = BatchFixture::Bytes(300000, 1);
    const QByteArray picture = BatchFixture::Bytes(4000, 2);
    m_fixture->Add("a", {"T", media, picture});
    BatchDownload batch;
    // RunToEnd has a spy of its own that is gone when it returns. This one lives on and shows at
    // the end of the test that no second end was reported.
    QSignalSpy done(&batch, &BatchDownload::Send2BatchDone);
    QVERIFY(RunToEnd(batch, {"a"}, Settings(filterImage)));
    // The cover may still be on its way when the batch reports its end, so the files are looked at
    // only once the pool is idle.
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QCOMPARE(BatchFixture::FileSha(SaveDir() + "/" + video), BatchFixture::Sha(media));
    if (cover.isEmpty()) {
        QCOMPARE(m_server->requests("/m/a.png").size(), 0);
        QCOMPARE(QDir(SaveDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"T.mp4"});
    } else {
        QCOMPARE(BatchFixture::FileSha(SaveDir() + "/" + cover), BatchFixture::Sha(picture));
    }
    const BatchJob::View view = batch.Progress()->View(0);
    QCOMPARE(view.status, QString("100%"));
    QCOMPARE(view.tone, BatchJob::Tone::Finished);
    QCOMPARE(done.count(), 1);
}

void TestBatchTask::noCoverAddressLeavesNoCoverFile()
{
    BatchFixture::Video video{"T", BatchFixture::Bytes(1000), {}};
    // The service names no cover although covers are switched on. The row still gets its own
    // folder, which must hold the video alone and no empty picture.
    video.withCover = false;
    m_fixture->Add("a", video);
    BatchDownload batch;
    QVERIFY(RunToEnd(batch, {"a"}, Settings("1")));
    QCOMPARE(QDir(SaveDir() + "/T").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"T.mp4"});
    QCOMPARE(batch.Progress()->View(0).status, QString("100%"));
}

void TestBatchTask::pauseThenResumeSendsRangeAndIsByteExact()
{
    // At 24 MiB the transfer is still under way when the first report triggers the pause. The 7
    // extra bytes keep the length off a round block size, so a tail lost on resuming would show in
    // the hash.
    const QByteArray media = BatchFixture::Bytes(24 * 1048576 + 7, 3);
    m_fixture->Add("big", {"big", media, {}});
    BatchDownload batch;
    const QString path = SaveDir() + "/big.mp4";
    const QString part = path + ".part";
    // The pause is made from inside the first report that counts bytes. Reports already on their
    // way can call this again, and the IsPaused check keeps them from repeating it.
    QMetaObject::Connection pause = connect(batch.Progress(), &BatchProgress::RowChanged, this, [&](int row) {
        if (batch.Progress()->Job(row).bytes() > 0 && !batch.IsPaused())
            batch.Pause(true);
    });
    QSignalSpy done(&batch, &BatchDownload::Send2BatchDone);
    batch.Start(Rows({"big"}), Settings());
    QTRY_VERIFY(batch.IsPaused());
    // Left connected, this would pause the batch again on the first report after the resume.
    disconnect(pause);
    // The size stops growing once the pause has reached the downloader.
    qint64 paused = -1;
    // The lambda runs again until two sizes taken 100 ms apart agree. It leaves that size in
    // "paused", the number the Range header of the resumed request is later checked against.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        const qint64 now = QFileInfo(part).size();
        QTest::qWait(100);
        const bool still = now == QFileInfo(part).size();
        paused = now;
        return still;
    }(), 5000);
    QVERIFY2(paused > 0 && paused < media.size(), qPrintable(QString::number(paused)));
    QCOMPARE(batch.Progress()->Job(0).state(), BatchJob::State::Paused);
    // Paused says so, and shows no speed.
    QCOMPARE(batch.Progress()->View(0).status, QString("已暂停"));
    QCOMPARE(batch.Progress()->View(0).speed, QString("0kb/s"));
    QVERIFY(!QFileInfo::exists(path));

    // The first report of the resumed transfer already counts the partial file.
    qint64 firstAfterResume = -1;
    const qint64 lastBeforeResume = batch.Progress()->Job(0).bytes();
    // A RowChanged that only reports the change of state still carries the old byte count and is
    // passed over. A transfer that counted just its new bytes would then start near 0, below the
    // size of the partial file.
    connect(batch.Progress(), &BatchProgress::RowChanged, this, [&](int row) {
        const qint64 bytes = batch.Progress()->Job(row).bytes();
        if (firstAfterResume < 0 && bytes != lastBeforeResume)
            firstAfterResume = bytes;
    });
    batch.Pause(false);
    QVERIFY(done.wait(10000));
    QCOMPARE(m_server->requests("/m/big.mp4").last().headers.value("range"),
             "bytes=" + QByteArray::number(paused) + "-");
    QVERIFY(firstAfterResume >= paused);
    QCOMPARE(BatchFixture::FileSha(path), BatchFixture::Sha(media));
    // The first start is one try and the resume is the second.
    QCOMPARE(batch.Progress()->Job(0).tries(), 2);
    QCOMPARE(batch.Progress()->View(0).status, QString("100%"));
}

void TestBatchTask::rowsStartingWhilePausedWait()
{
    for (const QString name : {"a", "b", "c"})
        m_fixture->Add(name, {name, BatchFixture::Bytes(5000), {}});
    BatchDownload batch;
    QSignalSpy done(&batch, &BatchDownload::Send2BatchDone);
    batch.Start(Rows({"a", "b", "c"}), Settings());
    batch.Pause(true); // the rows are still being analysed
    // A pause holds the transfers but not the analysis. With three threads all three rows ask for
    // their media address, and 200 ms later none of them has asked for the media itself.
    QTRY_COMPARE(m_server->requests("/get_jiexi.php").size(), 3);
    QTest::qWait(200);
    QCOMPARE(m_server->requests("/m/a.mp4").size() + m_server->requests("/m/b.mp4").size()
                 + m_server->requests("/m/c.mp4").size(),
             0);
    batch.Pause(false);
    QVERIFY(done.wait(10000));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(batch.Progress()->View(row).status, QString("100%"));
}

void TestBatchTask::failedRequestIsAFailedRow_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("dropAfter");
    // A value of -1 means there is no partial file at all, which the test tells apart from an
    // empty one.
    QTest::addColumn<qint64>("kept");
    QTest::addColumn<QString>("text");
    QTest::newRow("404 page") << 404 << qint64(-1) << qint64(-1) << "服务器错误 404";
    QTest::newRow("500 page") << 500 << qint64(-1) << qint64(-1) << "服务器错误 500";
    // Range ignored, so every try breaks off at the same byte.
    QTest::newRow("dropped mid-body") << 200 << qint64(50000) << qint64(50000) << "网络错误";
}

void TestBatchTask::failedRequestIsAFailedRow()
{
    QFETCH(int, status);
    QFETCH(qint64, dropAfter);
    QFETCH(qint64, kept);
    QFETCH(QString, text);
    m_fixture->Add("bad", {"bad", BatchFixture::Bytes(200000), {}});
    // The error replies carry a short HTML page as their body, and none of it may end up in a
    // video or partial file. The reply with status 200 announces a video and breaks off after
    // 50000 of its 200000 bytes.
    FixtureServer::Reply reply = BatchFixture::Media(status == 200 ? BatchFixture::Bytes(200000) : "<html>error page</html>",
                                                     status == 200 ? "video/mp4" : "text/html");
    reply.status = status;
    reply.dropAfter = dropAfter;
    reply.ignoreRange = true;
    m_server->setReply("/m/bad.mp4", reply);
    BatchDownload batch;
    QVERIFY(RunToEnd(batch, {"bad"}, Settings()));
    const BatchJob::View view = batch.Progress()->View(0);
    QCOMPARE(view.status, text);
    QCOMPARE(view.tone, BatchJob::Tone::Failed);
    QVERIFY(batch.Progress()->Job(0).isFailed());
    // The failed tone does not settle this, since a row whose video already exists has that tone
    // too. isSkipped is what separates a row passed over from one that went wrong.
    QVERIFY(!batch.Progress()->Job(0).isSkipped());
    QVERIFY(!QFileInfo::exists(SaveDir() + "/bad.mp4"));
    const QFileInfo file(SaveDir() + "/bad.mp4.part");
    QCOMPARE(file.exists() ? file.size() : qint64(-1), kept);
}

void TestBatchTask::repeatFilter_data()
{
    QTest::addColumn<QString>("filterRepeat");
    QTest::newRow("on") << "1";
    QTest::newRow("off") << "0";
}

void TestBatchTask::repeatFilter()
{
    QFETCH(QString, filterRepeat);
    const QByteArray media = BatchFixture::Bytes(5000, 4);
    m_fixture->Add("a", {"T", media, {}});
    // Nothing ties this file to a link. With the filter on, its name alone ends the row before the
    // media is requested; with it off, the download takes the next free name, "T (2).mp4". In both
    // cases the content has to stay as it was.
    QFile mine(SaveDir() + "/T.mp4");
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own file");
    mine.close();

    BatchDownload batch;
    QVERIFY(RunToEnd(batch, {"a"}, Settings("0", filterRepeat)));
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("the user's own file"));
    if (filterRepeat == "1") {
        QCOMPARE(batch.Progress()->View(0).status, QString("视频已存在"));
        QCOMPARE(batch.Progress()->View(0).tone, BatchJob::Tone::Failed);
        QCOMPARE(m_server->requests("/m/a.mp4").size(), 0);
        QVERIFY(!QFileInfo::exists(SaveDir() + "/T (2).mp4"));
    } else {
        QCOMPARE(batch.Progress()->View(0).status, QString("100%"));
        QCOMPARE(BatchFixture::FileSha(SaveDir() + "/T (2).mp4"), BatchFixture::Sha(media));
    }
}

void TestBatchTask::skippedRows_data()
{
    QTest::addColumn<bool>("unknown");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("filterOriginal");
    QTest::addColumn<QString>("status");
    QTest::newRow("no media address") << true << "" << "0" << "解析视频错误";
    // The row is skipped only if the video is marked original and the filter is on; the two rows
    // after this one each leave out one of these conditions.
    QTest::newRow("original filtered") << false << "1" << "1" << "原创过滤";
    QTest::newRow("original kept without filter") << false << "1" << "0" << "100%";
    QTest::newRow("not original with filter") << false << "0" << "1" << "100%";
}

void TestBatchTask::skippedRows()
{
    QFETCH(bool, unknown);
    QFETCH(QString, original);
    QFETCH(QString, filterOriginal);
    QFETCH(QString, status);
    BatchFixture::Video video{"T", BatchFixture::Bytes(3000), {}, original};
    video.unknown = unknown;
    m_fixture->Add("a", video);
    // An ordinary second row shows that a skipped one neither holds up the batch nor keeps it from
    // ending.
    m_fixture->Add("b", {"U", BatchFixture::Bytes(3000, 9), {}});
    BatchDownload batch;
    QSignalSpy done(&batch, &BatchDownload::Send2BatchDone);
    QVERIFY(RunToEnd(batch, {"a", "b"}, Settings("0", "0", filterOriginal)));
    QCOMPARE(batch.Progress()->View(0).status, status);
    QCOMPARE(batch.Progress()->View(1).status, QString("100%"));
    QCOMPARE(QFileInfo::exists(SaveDir() + "/T.mp4"), status == "100%");
    QCOMPARE(done.count(), 1);
}

void TestBatchTask::hostileTitlesStayInTheFolder()
{
    m_fixture->Add("a", {"../../escaped", BatchFixture::Bytes(1000), BatchFixture::Bytes(100)});
    m_fixture->Add("b", {"", BatchFixture::Bytes(1000, 5), {}}); // no title: the page's title
    BatchDownload::Settings settings = Settings("1");
    settings.namePrefixParts = {{"fileAddTime", "../"}, {"fileAddLike", "x/"}};
    BatchDownload batch;
    QVERIFY(RunToEnd(batch, {"a", "b"}, settings));
    // A cover comes after its video's row has ended.
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    // "../x/../../escaped": separators go, leading dots go.
    QVERIFY(QFileInfo::exists(SaveDir() + "/x....escaped/x....escaped.mp4"));
    QVERIFY(QFileInfo::exists(SaveDir() + "/x....escaped/x....escaped.png"));
    // The prefixes and the page's title give "../x/page title b". Without separators and leading
    // dots that is "xpage title b".
    QVERIFY(QFileInfo::exists(SaveDir() + "/xpage title b/xpage title b.mp4"));
    // The listing is of the folder above the save folder, where a title that climbed out would
    // have left something.
    QCOMPARE(QDir(m_sandbox->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             (QStringList{"config", "save"}));
}

void TestBatchTask::stoppedBatchIsResumedWithRepeatFilter()
{
    // A stopped batch leaves marked partial files; the repeat filter does not
    // take them for videos, and the next batch continues them.
    const QByteArray media = BatchFixture::Bytes(24 * 1048576 + 11, 12);
    m_fixture->Add("big", {"T", media, {}});
    m_fixture->Add("done", {"U", BatchFixture::Bytes(4000, 13), {}});
    const QString path = SaveDir() + "/T.mp4";
    // The first batch gets 3 MiB and then a server that holds every further
    // request, so the stop always comes mid-file, however fast the machine.
    auto served = std::make_shared<std::atomic<int>>(0);
    m_server->setHandler("/m/big.mp4", [media, served](const FixtureServer::Request &) {
        FixtureServer::Reply reply = BatchFixture::Media(media, "video/mp4");
        if (served->fetch_add(1) == 0)
            reply.dropAfter = 3 * 1048576;
        else
            reply.neverAnswer = true;
        return reply;
    });
    {
        BatchDownload batch;
        QSignalSpy changed(batch.Progress(), &BatchProgress::RowChanged);
        batch.Start(Rows({"big"}), Settings("0", "1"));
        // Stopping before any byte was reported could leave nothing to continue, and the Range
        // check further down would have no offset to compare.
        QTRY_VERIFY_WITH_TIMEOUT(batch.Progress()->Job(0).bytes() > 0, 10000);
        batch.StopAll();
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        // The stopped row knows where its bytes are.
        QCOMPARE(batch.Progress()->Job(0).filePath(), path + ".part");
    }
    QVERIFY(!QFileInfo::exists(path));
    const qint64 kept = QFileInfo(path + ".part").size();
    QVERIFY2(kept > 0 && kept < media.size(), qPrintable(QString::number(kept)));
    // Replaces the handler, which would otherwise hold the next batch's request for good.
    m_server->setReply("/m/big.mp4", BatchFixture::Media(media, "video/mp4"));

    BatchDownload batch;
    QVERIFY(RunToEnd(batch, {"big", "done"}, Settings("0", "1")));
    QCOMPARE(batch.Progress()->View(0).status, QString("100%"));
    QCOMPARE(BatchFixture::FileSha(path), BatchFixture::Sha(media));
    QCOMPARE(m_server->requests("/m/big.mp4").last().headers.value("range"), "bytes=" + QByteArray::number(kept) + "-");
    // The full listing also shows that neither the partial file nor its record is left beside the
    // finished videos.
    QCOMPARE(QDir(SaveDir()).entryList(QDir::Files), (QStringList{"T.mp4", "U.mp4"}));
    QCOMPARE(batch.Progress()->Job(0).filePath(), path);

    // Whole now: the filter holds it for a video that exists.
    BatchDownload again;
    QVERIFY(RunToEnd(again, {"big"}, Settings("0", "1")));
    QCOMPARE(again.Progress()->View(0).status, QString("视频已存在"));
}

void TestBatchTask::startedAgainAtOnceAfterAStopContinuesTheFile()
{
    // A stop and a new start in one breath (the page's "开始下载" right after
    // "停止"): the stopped row's downloader may not have gone yet when the new
    // row looks for its partial file. The new row continues that file, and so
    // does every further try of it, from the bytes on disk.
    const qint64 firstPiece = 1048576;
    const qint64 secondPiece = 1048576;
    const QByteArray media = BatchFixture::Bytes(4 * 1048576 + 7, 31);
    m_fixture->Add("big", {"T", media, {}});
    const QString path = SaveDir() + "/T.mp4";
    // 1: a first piece, then the connection drops; 2: the retry is held, so
    // the stop finds the row mid-try; 3: the new run's resume drops after a
    // second piece; 4: its retry gets the rest.
    auto served = std::make_shared<std::atomic<int>>(0);
    // The server has to answer while this thread sleeps further down, so the handler cannot depend
    // on this thread's event loop. It captures by value, and its counter is atomic and shared.
    m_server->setHandler("/m/big.mp4", [media, served, firstPiece, secondPiece](const FixtureServer::Request &) {
        FixtureServer::Reply reply = BatchFixture::Media(media, "video/mp4");
        switch (served->fetch_add(1)) {
        case 0: reply.dropAfter = firstPiece; break;
        case 1: reply.neverAnswer = true; break;
        case 2: reply.dropAfter = secondPiece; break;
        default: break;
        }
        return reply;
    });
    const auto mediaRequests = [this] { return m_server->requests("/m/big.mp4"); };

    BatchDownload batch;
    batch.Start(Rows({"big"}), Settings());
    QTRY_COMPARE_WITH_TIMEOUT(mediaRequests().size(), 2, 10000);
    // What the first piece left on disk (the end of a dropped reply may be lost).
    const QByteArray kept = mediaRequests().at(1).headers.value("range");
    // Without a partial file to continue, the comparisons below would prove nothing, so the test
    // stops here.
    QVERIFY2(kept.startsWith("bytes=") && kept != "bytes=0-", kept.constData());

    QSignalSpy done(&batch, &BatchDownload::Send2BatchDone);
    batch.StopAll();
    batch.Start(Rows({"big"}), Settings());
    // No turn of this thread's event loop until the new row has asked: the
    // stopped run's task, destroyed here, cannot let go of anything meanwhile.
    QDeadlineTimer asked(10000);
    // The sleep is used instead of QTest::qWait because the latter would run the event loop. The
    // deadline keeps a request that never comes from hanging the test.
    while (mediaRequests().size() < 3 && !asked.hasExpired())
        QThread::msleep(5);
    QVERIFY(done.wait(15000));

    const QList<FixtureServer::Request> requests = mediaRequests();
    QCOMPARE(requests.size(), 4);
    // The held retry brought no bytes, so the new run starts from the very offset that retry asked
    // for.
    QCOMPARE(requests.at(2).headers.value("range"), kept);
    // The retry after the dropped resume keeps what both pieces brought.
    const QByteArray last = requests.at(3).headers.value("range");
    // From "bytes=1048576-", mid(6) drops "bytes=" and chopped(1) drops the dash, which leaves
    // 1048576. The test asks only for an offset no smaller than the first, since the end of the
    // second piece may be lost as well.
    QVERIFY2(last.startsWith("bytes=") && last.mid(6).chopped(1).toLongLong() >= kept.mid(6).chopped(1).toLongLong(),
             last.constData());
    QCOMPARE(batch.Progress()->View(0).status, QString("100%"));
    QCOMPARE(BatchFixture::FileSha(path), BatchFixture::Sha(media));
    QCOMPARE(QDir(SaveDir()).entryList(QDir::Files), QStringList{"T.mp4"});
}

void TestBatchTask::partialFileHeldForAMomentIsWaitedFor()
{
    // A downloader that takes a moment to let go (a loaded machine): the new
    // row waits for the file instead of starting a second one beside it.
    const QByteArray media = BatchFixture::Bytes(300000, 32);
    m_fixture->Add("held", {"T", media, {}});
    const QString part = SaveDir() + "/T.mp4.part";
    const QByteArray head = media.left(100000);
    {
        // The inner block closes the file, so all 100000 bytes are on disk before the record is
        // written and the row looks at the size.
        QFile file(part);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(head), qint64(head.size()));
    }
    // The record ties the partial file to its link and to the name it is meant for. That is how
    // the new row knows the file as its own.
    QVERIFY(PartialFile::WriteRecord(part, {BatchFixture::Link("held"), SaveDir() + "/T.mp4", {}}));
    QVERIFY(PartialFile::Claim(part));
    // The timer fires inside RunToEnd's event loop, four polling intervals after it is set, so the
    // row normally finds the file held more than once before it may have it.
    QTimer::singleShot(DownVideoThread::HeldFilePollMs * 4, [part] { PartialFile::Unclaim(part); });

    BatchDownload batch;
    QVERIFY(RunToEnd(batch, {"held"}, Settings()));
    // A single request that starts at byte 100000 shows that the row waited and then continued the
    // file, without first asking for the whole video.
    QCOMPARE(m_server->requests("/m/held.mp4").size(), 1);
    QCOMPARE(m_server->requests("/m/held.mp4").first().headers.value("range"), QByteArray("bytes=100000-"));
    QCOMPARE(BatchFixture::FileSha(SaveDir() + "/T.mp4"), BatchFixture::Sha(media));
    QCOMPARE(QDir(SaveDir()).entryList(QDir::Files), QStringList{"T.mp4"});
}

void TestBatchTask::theSameLinkAgainIsNotCopied()
{
    // Without the repeat filter: a rerun of the same link into the same
    // folder finds its whole file; another video of the same title still
    // gets a name of its own.
    const QByteArray media = BatchFixture::Bytes(6000, 21);
    const QByteArray other = BatchFixture::Bytes(7000, 22);
    m_fixture->Add("a", {"T", media, {}});
    m_fixture->Add("b", {"T", other, {}});
    const QString path = SaveDir() + "/T.mp4";
    {
        BatchDownload batch;
        QVERIFY(RunToEnd(batch, {"a"}, Settings()));
        QCOMPARE(batch.Progress()->Job(0).filePath(), path);
    }
    // The link a finished file came from is kept in an extended attribute. Where the file system
    // has none, a rerun cannot recognise its own file, and the rest of the test does not apply.
    if (PartialFile::OriginOf(path).isEmpty())
        QSKIP("this file system keeps no extended attributes");
    QCOMPARE(PartialFile::OriginOf(path), BatchFixture::Link("a"));

    BatchDownload again;
    QVERIFY(RunToEnd(again, {"a", "b"}, Settings()));
    QCOMPARE(again.Progress()->View(0).status, QString("视频已存在"));
    QVERIFY(again.Progress()->Job(0).isSkipped());
    QCOMPARE(again.Progress()->Job(0).filePath(), path);
    // The server has counted since the first batch, so a total of 1 means that the rerun did not
    // ask for the media again.
    QCOMPARE(m_server->requests("/m/a.mp4").size(), 1);
    QCOMPARE(again.Progress()->View(1).status, QString("100%"));
    QCOMPARE(BatchFixture::FileSha(path), BatchFixture::Sha(media));
    QCOMPARE(BatchFixture::FileSha(SaveDir() + "/T (2).mp4"), BatchFixture::Sha(other));
    QCOMPARE(QDir(SaveDir()).entryList(QDir::Files), (QStringList{"T (2).mp4", "T.mp4"}));
}

void TestBatchTask::numberedNamesAreLookedAtPastAGap()
{
    // A user deletes files out of a numbered series: what a link left further
    // along is still found, its partial file continued, its whole file kept.
    const QByteArray a = BatchFixture::Bytes(6000, 41);
    const QByteArray b = BatchFixture::Bytes(7000, 42);
    const QByteArray c = BatchFixture::Bytes(8000, 43);
    m_fixture->Add("a", {"T", a, {}});
    m_fixture->Add("b", {"T", b, {}});
    m_fixture->Add("c", {"T", c, {}});
    const auto file = [this](const QString &name) { return SaveDir() + "/" + name; };

    // "T (4).mp4.part" of c, with nothing at 2 and 3.
    {
        BatchDownload batch;
        QVERIFY(RunToEnd(batch, {"b"}, Settings()));
    }
    const QString part = file("T (4).mp4.part");
    {
        QFile head(part);
        QVERIFY(head.open(QIODevice::WriteOnly));
        QCOMPARE(head.write(c.left(1000)), qint64(1000));
    }
    // The record names T.mp4 as the target although the partial file carries the number 4. The
    // number belongs to the partial file's own name and does not decide what the video will be
    // called.
    QVERIFY(PartialFile::WriteRecord(part, {BatchFixture::Link("c"), file("T.mp4"), {}}));
    {
        BatchDownload batch;
        QVERIFY(RunToEnd(batch, {"c"}, Settings()));
        QCOMPARE(batch.Progress()->View(0).status, QString("100%"));
    }
    QCOMPARE(m_server->requests("/m/c.mp4").size(), 1);
    QCOMPARE(m_server->requests("/m/c.mp4").first().headers.value("range"), QByteArray("bytes=1000-"));
    // The partial file was continued under number 4, but the finished video takes the first free
    // name. T.mp4 belongs to b, so that is "T (2).mp4".
    QCOMPARE(BatchFixture::FileSha(file("T (2).mp4")), BatchFixture::Sha(c));
    QCOMPARE(QDir(SaveDir()).entryList(QDir::Files), (QStringList{"T (2).mp4", "T.mp4"}));

    // a's whole file as "T (3).mp4", then the files before it deleted.
    {
        BatchDownload batch;
        QVERIFY(RunToEnd(batch, {"a"}, Settings()));
    }
    // Checked only here because the first half finds its file through the record beside the
    // partial file, while the second depends on the attribute.
    if (PartialFile::OriginOf(file("T (3).mp4")).isEmpty())
        QSKIP("this file system keeps no extended attributes");
    // With both lower numbers gone, a search that ended at the first free name would miss "T
    // (3).mp4" and download the video again.
    QVERIFY(QFile::remove(file("T.mp4")));
    QVERIFY(QFile::remove(file("T (2).mp4")));
    BatchDownload again;
    QVERIFY(RunToEnd(again, {"a"}, Settings()));
    QCOMPARE(again.Progress()->View(0).status, QString("视频已存在"));
    QCOMPARE(again.Progress()->Job(0).filePath(), file("T (3).mp4"));
    QCOMPARE(m_server->requests("/m/a.mp4").size(), 1);
    QCOMPARE(QDir(SaveDir()).entryList(QDir::Files), QStringList{"T (3).mp4"});
}

void TestBatchTask::coverTakesItsVideosName_data()
{
    QTest::addColumn<QString>("filterRepeat");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("cover");
    QTest::newRow("video and cover there") << "0" << QStringList{"T.mp4", "T.png"} << "T (2).mp4" << "T (2).png";
    // T.png is free in this case, yet the cover takes the number of its video so that the two
    // names still match.
    QTest::newRow("video there") << "0" << QStringList{"T.mp4"} << "T (2).mp4" << "T (2).png";
    // An old cover alone is no video: the row downloads, and never fails.
    QTest::newRow("cover there, repeat filter on") << "1" << QStringList{"T.png"} << "T.mp4" << "T (2).png";
}

void TestBatchTask::coverTakesItsVideosName()
{
    QFETCH(QString, filterRepeat);
    QFETCH(QStringList, before);
    QFETCH(QString, video);
    QFETCH(QString, cover);
    const QByteArray media = BatchFixture::Bytes(200000, 14);
    const QByteArray picture = BatchFixture::Bytes(3000, 15);
    m_fixture->Add("a", {"T", media, picture});
    // With covers on, the row works in a folder named after the title, so the old files have to
    // lie there to be in its way.
    const QString folder = SaveDir() + "/T";
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : before) {
        QFile old(folder + "/" + name);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Each old file holds its own name, so a file that was overwritten or swapped with another
        // shows in the hash.
        old.write("old " + name.toUtf8());
    }
    BatchDownload batch;
    QVERIFY(RunToEnd(batch, {"a"}, Settings("1", filterRepeat)));
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QCOMPARE(batch.Progress()->View(0).status, QString("100%"));
    QCOMPARE(BatchFixture::FileSha(folder + "/" + video), BatchFixture::Sha(media));
    QCOMPARE(BatchFixture::FileSha(folder + "/" + cover), BatchFixture::Sha(picture));
    for (const QString &name : before)
        QCOMPARE(BatchFixture::FileSha(folder + "/" + name), BatchFixture::Sha("old " + name.toUtf8()));
}

void TestBatchTask::sizeLimitSkipsTheRow_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QString>("limit");
    // An announced size lets the row be refused from the reply's headers. A chunked reply carries
    // no length, so the limit can act only once the bytes received pass it. "1" and "1M" are both
    // limits below the 3 MiB served.
    QTest::newRow("announced size over 1M") << false << "1";
    QTest::newRow("unknown size passes 1M") << true << "1M";
}

void TestBatchTask::sizeLimitSkipsTheRow()
{
    QFETCH(bool, chunked);
    QFETCH(QString, limit);
    m_fixture->Add("big", {"big", BatchFixture::Bytes(3 * 1048576, 16), {}});
    FixtureServer::Reply reply = BatchFixture::Media(BatchFixture::Bytes(3 * 1048576, 16), "video/mp4");
    reply.chunked = chunked;
    m_server->setReply("/m/big.mp4", reply);
    m_fixture->Add("small", {"small", BatchFixture::Bytes(100000, 17), {}});
    BatchDownload::Settings settings = Settings();
    // Replaces the empty value that Settings() puts there, which means no limit.
    settings.downloadOptions.insert("FileSize", limit);
    QSignalSpy summary(&RunSummary::instance(), &RunSummary::Send2RunEnded);
    BatchDownload batch;
    QVERIFY(RunToEnd(batch, {"big", "small"}, settings));
    QCOMPARE(batch.Progress()->View(0).status, QString("超过大小限制"));
    QVERIFY(batch.Progress()->Job(0).isSkipped());
    QCOMPARE(batch.Progress()->View(1).status, QString("100%"));
    // Not retried, nothing kept of it; counted as neither downloaded nor failed.
    QCOMPARE(m_server->requests("/m/big.mp4").size(), 1);
    QCOMPARE(QDir(SaveDir()).entryList(QDir::Files), QStringList{"small.mp4"});
    QCOMPARE(summary.size(), 1);
    QCOMPARE(summary.first().at(0).toInt(), 1);
    QCOMPARE(summary.first().at(1).toInt(), 0);
}

void TestBatchTask::sendThreadQuitFalseChangesNothing()
{
    m_fixture->Add("a", {"T", BatchFixture::Bytes(2000), {}});
    auto *task = new CMyRunnable(0, "T", SaveDir(), BatchFixture::Link("a"), {}, {});
    // The spies are connected before the task is handed over. From then on it runs on a pool
    // thread and is destroyed when it ends, so the test no longer touches the pointer; the spies
    // keep what they recorded.
    QSignalSpy ended(task, &CMyRunnable::Send2DownWan);
    QSignalSpy errors(task, &CMyRunnable::Send2ThreadRerror);
    // Only true is a stop. With false the task runs to its normal end and writes the file.
    task->SendThreadQuit(false);
    QThreadPool::globalInstance()->start(task);
    QVERIFY(ended.wait(10000));
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QTest::qWait(20);
    QCOMPARE(errors.count(), 0);
    QVERIFY(QFileInfo::exists(SaveDir() + "/T.mp4"));
}

void TestBatchTask::taskStoppedBeforeItRuns()
{
    m_fixture->Add("a", {"T", BatchFixture::Bytes(2000), {}});
    auto *task = new CMyRunnable(3, "T", SaveDir(), BatchFixture::Link("a"), {}, {});
    QSignalSpy errors(task, &CMyRunnable::Send2ThreadRerror);
    QSignalSpy ended(task, &CMyRunnable::Send2DownWan);
    // A task stopped before it runs never sends Send2DownWan, so its destruction is the signal
    // that tells the test it is over.
    QSignalSpy gone(task, &QObject::destroyed);
    task->SendThreadQuit(true);
    QThreadPool::globalInstance()->start(task);
    QVERIFY(gone.wait(5000));
    QCOMPARE(ended.count(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), 3);
    QCOMPARE(errors.first().at(1).toString(), QString("下载失败，文件未删除"));
    // The stop is noticed before the first request, so the service is not even asked for the media
    // address.
    QCOMPARE(m_server->requests("/get_jiexi.php").size(), 0);
}

void TestBatchTask::lateProgressAfterQuitIsDropped()
{
    // This task never goes to the pool. It lives on the stack and its slot is called directly,
    // which puts the reports before and after the stop in a fixed order.
    CMyRunnable task(0, "T", SaveDir(), BatchFixture::Link("a"), {}, {});
    QSignalSpy progress(&task, &CMyRunnable::Save2VideoProInfo);
    task.SaveVideoProInfo(0, 5, 10);
    QCOMPARE(progress.count(), 1);
    task.SendThreadQuit(true);
    // Even a report that would complete the row is dropped after the stop.
    task.SaveVideoProInfo(0, 10, 10);
    QCOMPARE(progress.count(), 1);
}

void TestBatchTask::stoppedBatchIgnoresItsTasks()
{
    // One thread: the first row hangs on a silent media server, the others
    // wait in the pool queue and are stopped before they run.
    m_fixture->Add("slow", {"slow", {}, {}});
    FixtureServer::Reply silent;
    silent.neverAnswer = true;
    m_server->setReply("/m/slow.mp4", silent);
    for (const QString name : {"b", "c"})
        m_fixture->Add(name, {name, BatchFixture::Bytes(1000), {}});
    BatchDownload batch;
    QSignalSpy done(&batch, &BatchDownload::Send2BatchDone);
    BatchDownload::Settings settings = Settings();
    settings.threads = 1;
    QSignalSpy changed(batch.Progress(), &BatchProgress::RowChanged);
    batch.Start(Rows({"slow", "b", "c"}), settings);
    // Once this request has arrived, the only thread is taken, so b and c are certain to be still
    // queued when the stop comes.
    QTRY_COMPARE(m_server->requests("/m/slow.mp4").size(), 1);
    batch.StopAll();
    QVERIFY(!batch.IsRunning());
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QTest::qWait(50);
    // A stopped task still reports an error, as taskStoppedBeforeItRuns shows. The rows keep their
    // first text because the stopped batch no longer listens.
    for (int row = 0; row < 3; ++row)
        QCOMPARE(batch.Progress()->View(row).status, QString("开始解析"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(done.count(), 0);
}

void TestBatchTask::newBatchDuringABatch()
{
    m_fixture->Add("slow", {"slow", {}, {}});
    FixtureServer::Reply late = BatchFixture::Media(BatchFixture::Bytes(100000), "video/mp4");
    // The delay keeps the first batch busy while the second one is started.
    late.delayMs = 400;
    m_server->setReply("/m/slow.mp4", late);
    m_fixture->Add("fast", {"fast", BatchFixture::Bytes(1000, 7), {}});

    BatchDownload batch;
    batch.Start(Rows({"slow", "slow", "slow"}), Settings());
    const quint64 first = batch.BatchId();
    // One request is enough to know that the first batch is under way; how many of its three rows
    // have asked by then is a matter of timing.
    QTRY_VERIFY(m_server->requests("/m/slow.mp4").size() >= 1);
    QSignalSpy done(&batch, &BatchDownload::Send2BatchDone);
    batch.Start(Rows({"fast"}), Settings());
    QVERIFY(batch.BatchId() != first);
    QVERIFY(done.wait(10000));
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QTest::qWait(50);
    // The old tasks have ended by now and had time to deliver their reports. Those for row 0 would
    // have hit the new batch's only row if the batch number did not keep them apart.
    QCOMPARE(batch.Progress()->RowCount(), 1);
    QCOMPARE(batch.Progress()->View(0).status, QString("100%"));
    QCOMPARE(done.count(), 1);
}

// The test machine has no sound server: the real player must neither crash
// nor hang there (a hang ends in the test's time limit).
void TestBatchTask::realSoundWithoutAudioDevice()
{
    // A null player selects the real one in place of the counting stub.
    FinishSound::SetPlayer(nullptr);
    FinishSound::Play();
    // The second call comes right after the first, so it also covers a sound requested while the
    // previous one may still be starting.
    FinishSound::Play();
    QTest::qWait(100);
    initTestCase();
}

QTEST_MAIN(TestBatchTask)
#include "tst_batchtask.moc"
