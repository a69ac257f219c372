/*
 * Drives CrawlControl with a thread that does nothing but wait to be stopped, so each state lasts
 * until the test ends it. The outcome is read from the labels of a new ShowVideoNum made for each
 * test and from the flags the control sets on the thread. The last test sends a row signal through
 * the control and checks whether it still reaches the page after the crawl ended in various ways.
 * Since the thread never ends by itself, each test has to stop it through Reset, Fail or
 * StopThread.
 */
#include "CrawlControl.h"
#include "MyLabel.h"
#include "ShowVideoNum.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

#include <atomic>

namespace {

// A crawl that only waits to be stopped and remembers what the page asked.
class HeldCrawl : public CrawlThread
{
    Q_OBJECT
public:
    // Calls are counted besides keeping the flag, so a test can tell a toggle that was ignored
    // from one that set the same value again.
    void PauseCrawl(bool paused) override { pausedFlag = paused; ++pauseCalls; }
    void QuitCrawl(bool stop) override
    {
        // A stop also lifts the pause. The stop flag is only ever set, never cleared, so one
        // HeldCrawl can't be used for a second crawl.
        pausedFlag = false;
        if (stop)
            stopFlag = true;
    }

    // Atomic because the test thread writes these while run() polls the stop flag in the crawl
    // thread.
    std::atomic_bool pausedFlag{false};
    std::atomic_bool stopFlag{false};
    std::atomic_int pauseCalls{0};

Q_SIGNALS:
    // run() never emits this; reportsAfterTheCrawl does, at a moment it chooses.
    void Send2Row(int row);

protected:
    void run() override
    {
        // The pause flag plays no part here: a paused HeldCrawl still sees a stop within a few
        // milliseconds.
        while (!stopFlag)
            msleep(2);
    }
};

// Stands in for a result page: a receiver in the test thread that keeps the rows that got through,
// in order of arrival.
class Page : public QObject
{
    Q_OBJECT
public:
    QList<int> rows;
public Q_SLOTS:
    void AddRow(int row) { rows << row; }
};

}

// Lets the enum travel through QVariant, which the data table of reportsAfterTheCrawl needs for
// its policy column. It has to stand at global scope.
Q_DECLARE_METATYPE(CrawlControl::StoppedReports)

// The crawl state every result page holds: start, pause, end, reset and
// error, which crawl's reports count, and the thread stopped and awaited.
class TestCrawlControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A new dialog for each test starts with fresh texts and styles. The control is a local of the
    // test, so it is gone before cleanup deletes the dialog it points to.
    void init() { m_dialog = new ShowVideoNum; }
    void cleanup() { delete m_dialog; }

    void startPauseResumeEnd();
    void pauseIgnoredWhenIdle();
    void resetStopsAndAwaitsTheThread();
    void errorShowsTheTextInRed();
    void finishSaysHowManyWereFound();
    void newCrawlStopsTheOldOne();
    void reportsAfterTheCrawl_data();
    void reportsAfterTheCrawl();

private:
    // The children are found by object name, spelled as in the dialog. A renamed label makes
    // findChild return null and crashes the test instead of failing a comparison.
    QString State() const { return m_dialog->findChild<QLabel *>("stateLabel")->text(); }
    QString PauseText() const { return m_dialog->findChild<MyLabel *>("stopCrawle")->text(); }
    // The greyed look of the start button is recognised by its colour alone.
    bool StartGreyed() const { return m_dialog->findChild<MyLabel *>("statrCrawle")->styleSheet().contains("#767676"); }

    ShowVideoNum *m_dialog = nullptr;
};

void TestCrawlControl::startPauseResumeEnd()
{
    CrawlControl control(m_dialog, "正在更新视频", CrawlControl::StoppedReports::Dropped);
    QVERIFY(!control.Running());
    // QPointer turns null when the thread object is deleted, which is how the end of this test
    // sees the deletion.
    QPointer<HeldCrawl> thread = new HeldCrawl;
    control.Start(thread);
    QVERIFY(control.Running());
    QVERIFY(thread->isRunning());
    QCOMPARE(State(), QStringLiteral("正在更新视频"));
    QVERIFY(StartGreyed());

    control.TogglePause();
    QVERIFY(control.Paused());
    QVERIFY(thread->pausedFlag);
    QCOMPARE(State(), QStringLiteral("暂停中"));
    QCOMPARE(PauseText(), QStringLiteral("恢复抓取"));
    control.TogglePause();
    QVERIFY(!thread->pausedFlag);
    QCOMPARE(State(), QStringLiteral("正在更新视频"));
    QCOMPARE(PauseText(), QStringLiteral("暂停抓取"));

    // Ends from the paused state on purpose: End must also clear the pause and put the button text
    // back.
    control.TogglePause();
    control.End();
    QVERIFY(!control.Running());
    QVERIFY(!control.Paused());
    QCOMPARE(State(), QStringLiteral("抓取已完成"));
    QCOMPARE(PauseText(), QStringLiteral("暂停抓取"));
    QVERIFY(!StartGreyed());
    // Ending the state leaves the thread alone: it ends by itself.
    QVERIFY(thread->isRunning());
    control.StopThread();
    // The deletion needs the event loop, so it is polled for and not checked at once.
    QTRY_VERIFY(thread.isNull());
}

void TestCrawlControl::pauseIgnoredWhenIdle()
{
    CrawlControl control(m_dialog, "正在更新数据", CrawlControl::StoppedReports::Dropped);
    control.TogglePause();
    QVERIFY(!control.Paused());
    QCOMPARE(State(), QString());

    auto *thread = new HeldCrawl;
    control.Start(thread);
    control.Reset();
    // Read after Reset, so that a pause call made by Reset itself isn't blamed on the toggle. No
    // events run in between, so the thread object has not yet deleted itself and the raw pointer
    // still holds.
    const int calls = thread->pauseCalls;
    control.TogglePause();
    QCOMPARE(thread->pauseCalls.load(), calls);
    QCOMPARE(State(), QStringLiteral("抓取已停止"));
}

void TestCrawlControl::resetStopsAndAwaitsTheThread()
{
    CrawlControl control(m_dialog, "正在更新视频", CrawlControl::StoppedReports::Heard);
    QPointer<HeldCrawl> thread = new HeldCrawl;
    control.Start(thread);
    // Reset must work on a paused crawl too, and has to bring back the normal pause text.
    control.TogglePause();
    control.Reset();
    QVERIFY(thread->stopFlag);
    // Checked without waiting: Reset returns only after the thread has ended.
    QVERIFY(thread->isFinished());
    QVERIFY(!control.Running());
    QCOMPARE(State(), QStringLiteral("抓取已停止"));
    QCOMPARE(PauseText(), QStringLiteral("暂停抓取"));
    // Its end report, heard after the close, is no finished crawl.
    QVERIFY(!control.Finish(3));
    QCOMPARE(State(), QStringLiteral("抓取已停止"));
    // The ended thread deletes itself.
    QTRY_VERIFY(thread.isNull());
}

void TestCrawlControl::errorShowsTheTextInRed()
{
    CrawlControl control(m_dialog, "正在更新视频", CrawlControl::StoppedReports::Dropped);
    QPointer<HeldCrawl> thread = new HeldCrawl;
    control.Start(thread);
    control.Fail("本次查询数据为空，请更换查询条件");
    // Fail joins the thread as Reset does, but leaves the reason in the label instead of the
    // stopped text.
    QVERIFY(thread->isFinished());
    QVERIFY(!control.Running());
    QCOMPARE(State(), QStringLiteral("本次查询数据为空，请更换查询条件"));
    QCOMPARE(m_dialog->findChild<QLabel *>("stateLabel")->styleSheet(), QStringLiteral("color:red;"));
    QVERIFY(!StartGreyed());
    // A failed crawl's end report neither hides the reason nor counts as done.
    QVERIFY(!control.Finish(0));
    QCOMPARE(State(), QStringLiteral("本次查询数据为空，请更换查询条件"));
}

void TestCrawlControl::finishSaysHowManyWereFound()
{
    CrawlControl control(m_dialog, "正在更新视频", CrawlControl::StoppedReports::Dropped);
    control.Start(new HeldCrawl);
    // True for the first call of a crawl and false from then on, until the next Start.
    QVERIFY(control.TakeFirstRow());
    QVERIFY(!control.TakeFirstRow());
    // This stops the thread but leaves the crawl's state open, so Finish is still accepted. After
    // Reset or Fail it would return false and leave the text alone.
    control.StopThread();
    QVERIFY(control.Finish(185));
    QCOMPARE(State(), QStringLiteral("抓取已完成，共185条"));
    QVERIFY(!StartGreyed());
    // Every crawl has its own first row.
    control.Start(new HeldCrawl);
    QVERIFY(control.TakeFirstRow());
    control.Reset();
}

void TestCrawlControl::newCrawlStopsTheOldOne()
{
    CrawlControl control(m_dialog, "正在更新视频", CrawlControl::StoppedReports::Heard);
    QPointer<HeldCrawl> first = new HeldCrawl;
    control.Start(first);
    control.End();   // e.g. the table reached the number wanted
    auto *second = new HeldCrawl;
    control.Start(second);
    // End left the first thread running, so it is Start that must stop and await it before the new
    // crawl takes its place.
    QVERIFY(first->stopFlag);
    QVERIFY(first->isFinished());
    QCOMPARE(control.Thread(), second);
    control.Reset();
}

void TestCrawlControl::reportsAfterTheCrawl_data()
{
    QTest::addColumn<CrawlControl::StoppedReports>("policy");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("heard");
    const auto dropped = CrawlControl::StoppedReports::Dropped;
    const auto heard = CrawlControl::StoppedReports::Heard;
    QTest::newRow("dropped: running") << dropped << "nothing" << true;
    // End only closes the visible state; reports still count until the crawl is finished, reset,
    // failed or replaced.
    QTest::newRow("dropped: state ended at the count") << dropped << "end" << true;
    QTest::newRow("dropped: finished") << dropped << "finish" << false;
    QTest::newRow("dropped: reset") << dropped << "reset" << false;
    QTest::newRow("dropped: error") << dropped << "error" << false;
    QTest::newRow("dropped: replaced") << dropped << "replaced" << false;
    QTest::newRow("heard: running") << heard << "nothing" << true;
    QTest::newRow("heard: finished") << heard << "finish" << true;
    QTest::newRow("heard: reset") << heard << "reset" << true;
    QTest::newRow("heard: error") << heard << "error" << true;
    // A replaced crawl is cut off even under Heard, so its late rows can't mix with those of the
    // new one.
    QTest::newRow("heard: replaced") << heard << "replaced" << false;
}

void TestCrawlControl::reportsAfterTheCrawl()
{
    QFETCH(CrawlControl::StoppedReports, policy);
    QFETCH(QString, after);
    QFETCH(bool, heard);
    CrawlControl control(m_dialog, "正在更新视频", policy);
    Page page;
    auto *thread = new HeldCrawl;
    // Connected before Start, so no report of the crawl could be missed.
    control.Forward(thread, &HeldCrawl::Send2Row, &page, &Page::AddRow);
    control.Start(thread);
    // Queued as from the crawl thread, so they arrive after the page acted.
    QMetaObject::invokeMethod(thread, [thread] { emit thread->Send2Row(7); }, Qt::QueuedConnection);
    if (after == "end")
        control.End();
    else if (after == "finish")
        QVERIFY(control.Finish(1));
    else if (after == "reset")
        control.Reset();
    else if (after == "error")
        control.Fail("网络错误");
    else if (after == "replaced")
        control.Start(new HeldCrawl);
    QCoreApplication::processEvents();
    QCOMPARE(page.rows, heard ? QList<int>{7} : QList<int>{});
    // Several cases leave a crawl running here, such as the second one after "replaced"; it must
    // be stopped before the control goes out of scope.
    control.Reset();
}

QTEST_MAIN(TestCrawlControl)
#include "tst_crawlcontrol.moc"
