#include "Comm.h"
#include "DownloadFixture.h"
#include "LeftWidget.h"
#include "LocalService.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "RetryRule.h"
#include "RetryingTransfer.h"
#include "RunSummary.h"
#include "SandboxDir.h"
#include "ServiceVideos.h"
#include "Timing.h"
#include "VideoEndItem.h"
#include "VideoFileName.h"
#include "VideoItem.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using DownloadFixture::FileSha;
using DownloadFixture::Sha;
using ServiceVideos::Video;

// Transfers that fail on their own get more tries, against the local
// service's fault switches: dropped connections, stalls, a server that is
// briefly unavailable, a file that is not there; pausing, deleting or
// stopping the list during a wait between tries.
class TestRetry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dropsEndInAByteIdenticalFileWithoutAClick();
    void stallIsGivenUpAndResumed();
    void unavailableTwiceThenSuccessOnTheThirdTry();
    void missingFileFailsAtOnce();
    void lastTryShowsTheFailure();
    void pauseDuringWaitCancelsIt();
    void deletingEntryDuringWait();
    void stopAllDuringWaitCancelsIt();
    void runEndReportsItsSummary();

private:
    // Timing of the whole suite, with the first wait between tries set.
    static void UseFirstWait(int ms);
    VideoItem *AddEntry(LeftWidget &panel, const Video &video) const;
    static VideoItem *EntryAt(LeftWidget &panel, int row);
    static QLabel *State(VideoItem *entry) { return entry->findChild<QLabel *>("VideoState"); }
    static QListWidget *Waiting(LeftWidget &panel) { return panel.findChild<QListWidget *>("VideoList"); }
    static QListWidget *Done(LeftWidget &panel) { return panel.findChild<QListWidget *>("VideoWanList"); }
    QByteArray Whole(const Video &video) const { return Sha(Comm().HttpGet(video.media)); }

    // The first wait between tries in the cancelled-wait tests.
    static constexpr int CancelledWaitMs = 200;

    std::unique_ptr<LocalService> m_service;
    std::unique_ptr<SandboxDir> m_sandbox;
    QList<Video> m_videos;
};

void TestRetry::initTestCase()
{
    LocalService::Options options;
    options.testMode = true;
    m_service = std::make_unique<LocalService>(options);
    QVERIFY2(m_service->isReady(), qPrintable(m_service->errorString()));
    UseFirstWait(20);
    m_videos = ServiceVideos::Pick(*m_service, 3, 512 * 1024);
    QCOMPARE(m_videos.size(), 3);
}

void TestRetry::init()
{
    UseFirstWait(20);
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
    Prompt::ClearHistory();
    m_sandbox = std::make_unique<SandboxDir>();
    m_sandbox->useService(m_service->baseUrl());
}

void TestRetry::cleanup()
{
    ServiceVideos::SetFaults(*m_service, QString());
    m_sandbox.reset();
}

void TestRetry::UseFirstWait(int ms)
{
    TimingValues quick = Timing::scaled(100);
    quick.headAttemptMs = 2000;
    quick.retryFirstWaitMs = ms;
    Timing::set(quick);
}

VideoItem *TestRetry::AddEntry(LeftWidget &panel, const Video &video) const
{
    panel.InsertVideoItem(video.link, m_sandbox->path(), QStringLiteral(":/images/logo.png"));
    return EntryAt(panel, 0);
}

VideoItem *TestRetry::EntryAt(LeftWidget &panel, int row)
{
    QListWidget *list = Waiting(panel);
    return row < list->count() ? qobject_cast<VideoItem *>(list->itemWidget(list->item(row))) : nullptr;
}

// A connection that breaks every few hundred KiB (the demo files are small)
// still gives the whole file: each try continues the partial file and,
// having brought bytes, starts the count of tries afresh.
void TestRetry::dropsEndInAByteIdenticalFileWithoutAClick()
{
    const Video video = m_videos.at(0);
    const qint64 dropEvery = video.size / 6 + 1;
    ServiceVideos::SetFaults(*m_service, QStringLiteral("fault_drop=%1").arg(dropEvery));
    LeftWidget panel;
    VideoItem *entry = AddEntry(panel, video);
    auto *transfer = entry->findChild<RetryingTransfer *>();
    QSignalSpy retries(transfer, &RetryingTransfer::Send2Retrying);
    panel.AllVideoDwon();
    QTRY_COMPARE_WITH_TIMEOUT(Done(panel)->count(), 1, 60000);

    const QString path = VideoFileName::TargetPath(m_sandbox->path(), video.title, video.media);
    ServiceVideos::SetFaults(*m_service, QString());
    QCOMPARE(QFileInfo(path).size(), video.size);
    QCOMPARE(FileSha(path), Whole(video));
    QVERIFY(Prompt::History().isEmpty());
    // Six drops, each after progress: every wait was for a second try.
    QVERIFY(retries.count() >= 6);
    for (const QList<QVariant> &retry : retries)
        QVERIFY(retry.first().toInt() == 2 || retry.first().toInt() == 0);
}

void TestRetry::stallIsGivenUpAndResumed()
{
    TimingValues quick = Timing::values();
    quick.stallLimitMs = 300;
    Timing::set(quick);
    const Video video = m_videos.at(1);
    // The server goes quiet for far longer than the limit, once per request.
    const QString media = video.media + QStringLiteral("?fault_stall=20000&fault_stall_after=%1").arg(video.size / 2);
    QTemporaryDir dir;
    RetryingTransfer transfer;
    QSignalSpy finished(&transfer, &RetryingTransfer::Send2Finished);
    QSignalSpy retries(&transfer, &RetryingTransfer::Send2Retrying);
    QVERIFY(transfer.Start(QUrl(media), dir.filePath("v.mp4"), false));
    QVERIFY(finished.wait(15000));
    QVERIFY(finished.first().first().toBool());
    QVERIFY(!retries.isEmpty());
    QCOMPARE(retries.first().first().toInt(), 2);
    QCOMPARE(FileSha(dir.filePath("v.mp4")), Whole(video));
}

void TestRetry::unavailableTwiceThenSuccessOnTheThirdTry()
{
    UseFirstWait(300);
    const Video video = m_videos.at(1);
    ServiceVideos::SetFaults(*m_service, QStringLiteral("fault_status=503&fault_status_times=2"));
    LeftWidget panel;
    VideoItem *entry = AddEntry(panel, video);
    auto *transfer = entry->findChild<RetryingTransfer *>();
    QSignalSpy retries(transfer, &RetryingTransfer::Send2Retrying);
    QTest::mouseClick(entry->findChild<MyLabel *>("videoDown"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(State(entry)->text(), QStringLiteral("重试 2/5"), 10000);
    QVERIFY(entry->IsDownloading());
    QVERIFY(!entry->IsFailed());
    QTRY_COMPARE_WITH_TIMEOUT(State(entry)->text(), QStringLiteral("重试 3/5"), 10000);
    // Started by its own button: it moves itself to "已完成".
    QTRY_COMPARE_WITH_TIMEOUT(Done(panel)->count(), 1, 20000);

    QCOMPARE(ServiceVideos::StatusAnswered(*m_service, video.media), 2);
    QList<int> shown;
    for (const QList<QVariant> &retry : retries)
        shown.append(retry.first().toInt());
    QCOMPARE(shown, QList<int>({2, 3, 0}));
    QCOMPARE(FileSha(VideoFileName::TargetPath(m_sandbox->path(), video.title, video.media)), Whole(video));
}

void TestRetry::missingFileFailsAtOnce()
{
    UseFirstWait(300);
    const Video video = m_videos.at(2);
    ServiceVideos::SetFaults(*m_service, QStringLiteral("fault_status=404&fault_status_times=100"));
    LeftWidget panel;
    VideoItem *entry = AddEntry(panel, video);
    QSignalSpy retries(entry->findChild<RetryingTransfer *>(), &RetryingTransfer::Send2Retrying);
    entry->click_video();
    QTRY_VERIFY_WITH_TIMEOUT(entry->IsFailed(), 10000);
    QCOMPARE(State(entry)->text(), QStringLiteral("服务器错误 404"));
    QCOMPARE(State(entry)->styleSheet(), QStringLiteral("color:red;"));
    QCOMPARE(retries.count(), 0);
    QCOMPARE(ServiceVideos::StatusAnswered(*m_service, video.media), 1);
    QCOMPARE(Waiting(panel)->count(), 1);
}

// Five tries in all; the red text comes with the fifth failure, not before.
void TestRetry::lastTryShowsTheFailure()
{
    const Video video = m_videos.at(2);
    ServiceVideos::SetFaults(*m_service, QStringLiteral("fault_status=500&fault_status_times=100"));
    LeftWidget panel;
    VideoItem *entry = AddEntry(panel, video);
    QSignalSpy retries(entry->findChild<RetryingTransfer *>(), &RetryingTransfer::Send2Retrying);
    entry->click_video();
    QTRY_VERIFY_WITH_TIMEOUT(entry->IsFailed(), 10000);
    QCOMPARE(State(entry)->text(), QStringLiteral("服务器错误 500"));
    QCOMPARE(ServiceVideos::StatusAnswered(*m_service, video.media), RetryRule::MaxTries);
    QList<int> shown;
    for (const QList<QVariant> &retry : retries)
        shown.append(retry.first().toInt());
    QCOMPARE(shown, QList<int>({2, 3, 4, 5, 0}));

    // Failed entries can be started again by hand, with a fresh count.
    ServiceVideos::SetFaults(*m_service, QString());
    entry->click_video();
    QTRY_COMPARE_WITH_TIMEOUT(Done(panel)->count(), 1, 20000);
}

// Calls `act` once, on the turn of the event loop after the transfer shows
// its second try: the wait between tries has begun and, however busy the
// machine, cannot have ended (a posted call runs before a due timer).
static void OnSecondTry(RetryingTransfer *transfer, std::function<void()> act)
{
    auto done = std::make_shared<bool>(false);
    QObject::connect(
        transfer, &RetryingTransfer::Send2Retrying, transfer,
        [done, act](int tryNumber) {
            if (tryNumber != 2 || *done)
                return;
            *done = true;
            act();
        },
        Qt::QueuedConnection);
}

// The cancelled wait is looked at directly: its timer is stopped and no
// fresh address is on its way. A short look at the server afterwards
// (three times the wait) catches any other way back to a try.
void TestRetry::pauseDuringWaitCancelsIt()
{
    UseFirstWait(CancelledWaitMs);
    const Video video = m_videos.at(2);
    ServiceVideos::SetFaults(*m_service, QStringLiteral("fault_status=503&fault_status_times=100"));
    LeftWidget panel;
    VideoItem *entry = AddEntry(panel, video);
    auto *transfer = entry->findChild<RetryingTransfer *>();
    bool paused = false;
    OnSecondTry(transfer, [&] {
        QCOMPARE(State(entry)->text(), QStringLiteral("重试 2/5"));
        QVERIFY(transfer->IsWaiting());
        QTest::mouseClick(entry->findChild<MyLabel *>("videoDown"), Qt::LeftButton);
        paused = true;
    });
    entry->click_video();
    QTRY_VERIFY_WITH_TIMEOUT(paused, 10000);
    QVERIFY(!transfer->IsWaiting());
    QVERIFY(!transfer->IsRunning());
    QVERIFY(!entry->IsDownloading());
    QCOMPARE(State(entry)->text(), QStringLiteral("已暂停"));
    QTest::qWait(3 * CancelledWaitMs);
    QCOMPARE(ServiceVideos::StatusAnswered(*m_service, video.media), 1);
    QVERIFY(!entry->IsFinished());
    QCOMPARE(State(entry)->text(), QStringLiteral("已暂停"));
}

void TestRetry::deletingEntryDuringWait()
{
    UseFirstWait(CancelledWaitMs);
    const Video video = m_videos.at(2);
    ServiceVideos::SetFaults(*m_service, QStringLiteral("fault_status=503&fault_status_times=100"));
    LeftWidget panel;
    VideoItem *entry = AddEntry(panel, video);
    QPointer<RetryingTransfer> transfer = entry->findChild<RetryingTransfer *>();
    bool deleted = false;
    OnSecondTry(transfer, [&] {
        entry->onDelTaskBoxContextMenuEvent();
        deleted = true;
    });
    entry->click_video();
    QTRY_VERIFY_WITH_TIMEOUT(deleted, 10000);
    QCOMPARE(Waiting(panel)->count(), 0);
    // The entry takes its transfer, and the wait with it.
    QTRY_VERIFY_WITH_TIMEOUT(transfer.isNull(), 10000);
    QTest::qWait(3 * CancelledWaitMs);
    QCOMPARE(ServiceVideos::StatusAnswered(*m_service, video.media), 1);
}

void TestRetry::stopAllDuringWaitCancelsIt()
{
    // Long enough to look at the run while the entry waits.
    UseFirstWait(1500);
    const Video video = m_videos.at(2);
    ServiceVideos::SetFaults(*m_service, QStringLiteral("fault_status=503&fault_status_times=100"));
    LeftWidget panel;
    VideoItem *entry = AddEntry(panel, video);
    auto *transfer = entry->findChild<RetryingTransfer *>();
    panel.AllVideoDwon();
    QTRY_COMPARE_WITH_TIMEOUT(State(entry)->text(), QStringLiteral("重试 2/5"), 10000);
    // Waiting counts as downloading: the run must not pass the entry by.
    QTest::qWait(200);
    QVERIFY(panel.IsRunning());
    QVERIFY(transfer->IsWaiting());
    panel.AllVideoStop();
    QVERIFY(!entry->IsDownloading());
    QVERIFY(!transfer->IsWaiting());
    QVERIFY(!transfer->IsRunning());
    QVERIFY(!panel.IsRunning());
    // A stopped run that started the entry again would ask at once.
    QTest::qWait(3 * CancelledWaitMs);
    QCOMPARE(ServiceVideos::StatusAnswered(*m_service, video.media), 1);
    QVERIFY(!entry->IsFinished());
}

// A run that reaches the end of the list reports how it went; an entry the
// analysis cannot resolve is one of its failures.
void TestRetry::runEndReportsItsSummary()
{
    QSignalSpy summary(&RunSummary::instance(), &RunSummary::Send2RunEnded);
    LeftWidget panel;
    panel.InsertVideoItem(QStringLiteral("http://unknown.example/none"), m_sandbox->path(), QString());
    AddEntry(panel, m_videos.at(0));
    AddEntry(panel, m_videos.at(1));
    panel.AllVideoDwon();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.IsRunning(), 30000);
    QCOMPARE(Done(panel)->count(), 2);
    QCOMPARE(summary.count(), 1);
    QCOMPARE(summary.first().at(0).toInt(), 2);
    QCOMPARE(summary.first().at(1).toInt(), 1);
}

QTEST_MAIN(TestRetry)
#include "tst_retry.moc"
