/*
 * Runs small batches against a local service that is told to answer 503 a set number of times, and
 * follows each row's status text through the tries. One service and one pair of videos serve the
 * whole run, while the sandbox is new for each test. Faults and timing outlive the test that sets
 * them: cleanup clears the faults, and each test sets the first wait it needs before it starts a
 * batch.
 */
#include "BatchDownload.h"
#include "BatchFiles.h"
#include "Comm.h"
#include "DownloadFixture.h"
#include "FinishSound.h"
#include "LocalService.h"
#include "RunSummary.h"
#include "SandboxDir.h"
#include "ServiceVideos.h"
#include "Timing.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

using ServiceVideos::Video;

// Batch rows of every result page go through the same retrying transfer as
// the download list: a briefly unavailable server is tried again and the row
// shows the try; a stop of the batch during a wait ends it.
class TestBatchRetry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rowsRetryAndFinish();
    void stopDuringWaitEndsTheRow();

private:
    static void UseFirstWait(int ms);
    QList<BatchDownload::Row> Rows() const;
    BatchDownload::Settings Settings() const;

    std::unique_ptr<LocalService> m_service;
    std::unique_ptr<SandboxDir> m_sandbox;
    QList<Video> m_videos;
};

void TestBatchRetry::initTestCase()
{
    FinishSound::SetPlayer([](const QString &, double) {});
    LocalService::Options options;
    options.testMode = true;
    m_service = std::make_unique<LocalService>(options);
    QVERIFY2(m_service->isReady(), qPrintable(m_service->errorString()));
    UseFirstWait(20);
    m_videos = ServiceVideos::Pick(*m_service, 2, 64 * 1024);
    QCOMPARE(m_videos.size(), 2);
}

void TestBatchRetry::init()
{
    m_sandbox = std::make_unique<SandboxDir>();
    m_sandbox->useService(m_service->baseUrl());
}

void TestBatchRetry::cleanup()
{
    // The order matters: the tasks end first, queued signals then get 20 ms of event loop, and
    // only after that do the faults and the folder the tasks write to go away.
    QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0);
    QTest::qWait(20);
    ServiceVideos::SetFaults(*m_service, QString());
    m_sandbox.reset();
}

void TestBatchRetry::UseFirstWait(int ms)
{
    TimingValues quick = Timing::scaled(100);
    quick.headAttemptMs = 2000;
    quick.retryFirstWaitMs = ms;
    Timing::set(quick);
}

QList<BatchDownload::Row> TestBatchRetry::Rows() const
{
    QList<BatchDownload::Row> rows;
    for (const Video &video : m_videos)
        rows.append({video.title, video.link});
    return rows;
}

BatchDownload::Settings TestBatchRetry::Settings() const
{
    BatchDownload::Settings settings;
    settings.saveFolder = m_sandbox->path();
    settings.threads = 2;
    // With filterImage at 0 the files land directly in the sandbox folder, and an empty FileSize
    // sets no limit.
    settings.downloadOptions = {{"filterImage", "0"}, {"filterRepeat", "0"}, {"filterOriginal", "0"}, {"FileSize", ""}};
    return settings;
}

void TestBatchRetry::rowsRetryAndFinish()
{
    UseFirstWait(200);
    ServiceVideos::SetFaults(*m_service, QStringLiteral("fault_status=503&fault_status_times=2"));
    BatchDownload batch;
    QMap<int, QStringList> statuses;
    connect(batch.Progress(), &BatchProgress::RowChanged, this, [&](int row) {
        const QString status = batch.Progress()->View(row).status;
        // For a row with no entry yet the index is -1, for which value() gives an empty string, so
        // the first status is stored. Later on, repeats of the same text are folded into one.
        if (statuses.value(row).value(statuses.value(row).size() - 1) != status)
            statuses[row].append(status);
    });
    QSignalSpy summary(&RunSummary::instance(), &RunSummary::Send2RunEnded);
    QSignalSpy done(&batch, &BatchDownload::Send2BatchDone);
    batch.Start(Rows(), Settings());
    QVERIFY(done.wait(30000));

    for (int row = 0; row < m_videos.size(); ++row) {
        const Video &video = m_videos.at(row);
        QVERIFY2(batch.Progress()->Job(row).isFinished(), qPrintable(statuses.value(row).join(", ")));
        // Two 503 answers cost tries 1 and 2, so the row announces tries 2 and 3 before it shows
        // any percentage.
        QCOMPARE(statuses.value(row).mid(0, 2), QStringList({"重试 2/5", "重试 3/5"}));
        QCOMPARE(statuses.value(row).last(), QStringLiteral("100%"));
        // Counted before the comparison below fetches the same address again.
        QCOMPARE(ServiceVideos::StatusAnswered(*m_service, video.media), 2);
        const QString path = BatchFiles::FileTarget(m_sandbox->path(), video.title, Settings().downloadOptions, false).path;
        QCOMPARE(DownloadFixture::FileSha(path), DownloadFixture::Sha(Comm().HttpGet(video.media)));
    }
    QCOMPARE(summary.count(), 1);
    QCOMPARE(summary.first().at(0).toInt(), 2);
    QCOMPARE(summary.first().at(1).toInt(), 0);
}

void TestBatchRetry::stopDuringWaitEndsTheRow()
{
    // The wait of 1500 ms is longer than the 1000 ms the pool later gets to empty, so a task that
    // sat out its wait would fail the test.
    UseFirstWait(1500);
    ServiceVideos::SetFaults(*m_service, QStringLiteral("fault_status=503&fault_status_times=100"));
    BatchDownload batch;
    QSignalSpy summary(&RunSummary::instance(), &RunSummary::Send2RunEnded);
    batch.Start(Rows().mid(0, 1), Settings());
    QTRY_COMPARE_WITH_TIMEOUT(batch.Progress()->View(0).status, QStringLiteral("重试 2/5"), 10000);
    batch.StopAll();
    // The task is not held by the wait: it ends as soon as it hears the stop.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(1000));
    // Twice the first wait is time enough for a second try to reach the service if the stop had
    // not ended it. The count must stay at the one 503 already answered.
    QTest::qWait(2 * 1500);
    QCOMPARE(ServiceVideos::StatusAnswered(*m_service, m_videos.first().media), 1);
    QCOMPARE(summary.count(), 0);
}

QTEST_MAIN(TestBatchRetry)
#include "tst_batchretry.moc"
