#include "DownloadQueue.h"
#include "Timing.h"

#include <QtTest>

using Status = DownloadQueue::Status;

// The start-all run's decisions as data: made-up jobs, no list, no network.
// Each row gives the jobs top first, then the events of a script, and the
// decisions the run must have taken in order.
//
// Jobs: I idle (waiting or paused), B busy (started by hand), F finished,
// X failed earlier, E fails as soon as it is started (no link).
// Steps: "finish N", "fail N", "pause N" (by hand), "busy N" (a retry or a
// start by hand), "remove N", "add N" (on top, idle), "stop", "delete",
// "pace" (the pause between entries runs out), "manual" (from now on the
// test answers starts itself; only as the first step), "ack N S" (the list's answer to a start: S is
// one of I B F X), "late N S" (a report of N's status).
// The log holds "start N", "stop N", "done N", "end DOWNLOADED FAILED", and
// "|" where the script let the pause run out.
class TestDownloadQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void run_data();
    void run();
    void pacingHoldsTheNextStart();
    void statusOfJobs();

private:
    static Status Parse(const QString &letter);
};

Status TestDownloadQueue::Parse(const QString &letter)
{
    if (letter == "B")
        return Status::Busy;
    if (letter == "F")
        return Status::Finished;
    if (letter == "X" || letter == "E")
        return Status::Failed;
    return Status::Idle;
}

void TestDownloadQueue::initTestCase()
{
    // Short, but a timer all the same: nothing starts inside the event that
    // ended the last entry.
    TimingValues quick = Timing::scaled(1000);
    quick.pacingMs = 5;
    Timing::set(quick);
}

void TestDownloadQueue::run_data()
{
    QTest::addColumn<QString>("jobs");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("decisions");

    QTest::newRow("empty list ends at once") << "" << "" << "end 0 0";
    QTest::newRow("top first, one at a time, a pause between")
        << "I I I" << "finish 1, pace, finish 2, pace, finish 3, pace"
        << "start 1, done 1, |, start 2, done 2, |, start 3, done 3, |, end 3 0";
    QTest::newRow("a failed entry stays, the run goes on")
        << "I I" << "fail 1, pace, finish 2, pace" << "start 1, |, start 2, done 2, |, end 1 1";
    QTest::newRow("no link: fails as it starts")
        << "E I" << "pace, finish 2, pace" << "start 1, |, start 2, done 2, |, end 1 1";
    QTest::newRow("finished before its turn: moved, not started again")
        << "F I" << "pace, finish 2, pace" << "start 1, done 1, |, start 2, done 2, |, end 2 0";
    QTest::newRow("failed in an earlier run: tried again")
        << "X" << "finish 1, pace" << "start 1, done 1, |, end 1 0";
    QTest::newRow("started by hand: the run waits for it")
        << "B I" << "finish 1, pace, finish 2, pace" << "start 1, done 1, |, start 2, done 2, |, end 2 0";
    QTest::newRow("retries keep the turn") << "I I"
                                           << "busy 1, busy 1, finish 1, pace, finish 2, pace"
                                           << "start 1, done 1, |, start 2, done 2, |, end 2 0";
    QTest::newRow("paused by hand: does not hold the run")
        << "I I" << "pause 1, pace, finish 2, pace" << "start 1, |, start 2, done 2, |, end 1 0";
    QTest::newRow("the awaited entry deleted: next one at once")
        << "I I" << "remove 1, finish 2, pace" << "start 1, start 2, done 2, |, end 1 0";
    QTest::newRow("an entry deleted before its turn is never started")
        << "I I I" << "remove 2, finish 1, pace, finish 3, pace"
        << "start 1, done 1, |, start 3, done 3, |, end 2 0";
    QTest::newRow("added on top during the run: one turn, the failed one above not again")
        << "E I I" << "pace, add 9, finish 2, pace, finish 9, pace, finish 3, pace"
        << "start 1, |, start 2, done 2, |, start 9, done 9, |, start 3, done 3, |, end 3 1";
    QTest::newRow("finished while another ran: moved in its turn")
        << "I I" << "finish 2, finish 1, pace, pace" << "start 1, done 1, |, start 2, done 2, |, end 2 0";
    QTest::newRow("stop all stops the entry on its way and starts nothing more")
        << "I I" << "stop, pace, late 1 I" << "start 1, stop 1, |";
    QTest::newRow("stop all between two entries starts nothing")
        << "I I" << "finish 1, stop, pace" << "start 1, done 1, |";
    QTest::newRow("delete all ends without a word") << "I I" << "delete, pace, late 1 F" << "start 1, |";
    QTest::newRow("a report sent before the start does not end the turn")
        << "I I" << "manual, late 1 I, ack 1 B, late 1 F, pace, ack 2 B, late 2 F, pace"
        << "start 1, done 1, |, start 2, done 2, |, end 2 0";
    QTest::newRow("a late answer to a start of a stopped run changes nothing")
        << "I I" << "manual, stop, ack 1 F, pace" << "start 1, stop 1, |";
    QTest::newRow("an answer for an entry whose turn is over is dropped")
        << "I I" << "manual, remove 1, ack 1 F, ack 2 B, late 2 X, pace"
        << "start 1, start 2, |, end 0 1";
}

void TestDownloadQueue::run()
{
    QFETCH(QString, jobs);
    QFETCH(QString, script);
    QFETCH(QString, decisions);

    DownloadQueue queue;
    QHash<quint64, Status> status;
    QHash<quint64, bool> failsAtStart;
    QVector<DownloadQueue::Entry> topDown;
    quint64 id = 0;
    for (const QString &letter : jobs.split(' ', Qt::SkipEmptyParts)) {
        ++id;
        status.insert(id, Parse(letter));
        failsAtStart.insert(id, letter == "E");
        topDown.append({id, Parse(letter)});
    }
    QStringList log;
    bool manual = false;
    // The list's side: start the made-up job and answer with its status.
    connect(&queue, &DownloadQueue::Send2Start, this, [&](quint64 which) {
        log << QString("start %1").arg(which);
        Status &now = status[which];
        if (now != Status::Finished && now != Status::Busy)
            now = failsAtStart.value(which) ? Status::Failed : Status::Busy;
        if (!manual)
            queue.Started(which, now);
    });
    connect(&queue, &DownloadQueue::Send2Stop, this, [&](quint64 which) {
        log << QString("stop %1").arg(which);
        status[which] = Status::Idle;
    });
    // The list moves a finished entry away, and says so.
    connect(&queue, &DownloadQueue::Send2Done, this, [&](quint64 which, int) {
        log << QString("done %1").arg(which);
        queue.Removed(which);
    });
    connect(&queue, &DownloadQueue::Send2Ended, this,
            [&](int downloaded, int failed) { log << QString("end %1 %2").arg(downloaded).arg(failed); });

    // Answering by hand holds from the first start on.
    manual = script.startsWith("manual");
    queue.Begin(topDown);
    for (const QString &step : script.split(',', Qt::SkipEmptyParts)) {
        const QStringList word = step.trimmed().split(' ');
        const QString verb = word.value(0);
        const quint64 n = word.value(1).toULongLong();
        const auto report = [&](Status s) {
            status[n] = s;
            queue.Changed(n, s);
        };
        if (verb == "finish")
            report(Status::Finished);
        else if (verb == "fail")
            report(Status::Failed);
        else if (verb == "pause")
            report(Status::Idle);
        else if (verb == "busy")
            report(Status::Busy);
        else if (verb == "late")
            report(Parse(word.value(2)));
        else if (verb == "remove")
            queue.Removed(n);
        else if (verb == "add") {
            status.insert(n, Status::Idle);
            queue.Added(n, Status::Idle);
        } else if (verb == "stop")
            queue.Stop();
        else if (verb == "delete")
            queue.Delete();
        else if (verb == "manual")
            continue;
        else if (verb == "ack")
            queue.Started(n, Parse(word.value(2)));
        else if (verb == "pace") {
            // One pause: until its timer has gone off.
            log << "|";
            const int before = log.size();
            QElapsedTimer waited;
            waited.start();
            while (queue.IsPacing() && log.size() == before && waited.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QVERIFY(!queue.IsPacing() || log.size() > before);
        } else
            QFAIL(qPrintable("unknown step " + verb));
    }
    QCOMPARE(log.join(", "), decisions);
}

void TestDownloadQueue::pacingHoldsTheNextStart()
{
    const TimingValues quick = Timing::values();
    TimingValues slow = quick;
    slow.pacingMs = 3600 * 1000;
    Timing::set(slow);
    DownloadQueue queue;
    QSignalSpy starts(&queue, &DownloadQueue::Send2Start);
    queue.Begin({{1, Status::Idle}, {2, Status::Idle}});
    queue.Started(1, Status::Busy);
    queue.Changed(1, Status::Finished);
    QCoreApplication::processEvents();
    QCOMPARE(starts.size(), 1);
    QVERIFY(queue.IsPacing());
    // A stop now leaves nothing waiting to go off later.
    queue.Stop();
    QVERIFY(!queue.IsRunning());
    Timing::set(quick);
}

void TestDownloadQueue::statusOfJobs()
{
    using S = DownloadJob::State;
    const QList<QPair<S, Status>> table{
        {S::Waiting, Status::Idle},  {S::Paused, Status::Idle},       {S::Preparing, Status::Busy},
        {S::Downloading, Status::Busy}, {S::Finished, Status::Finished}, {S::Failed, Status::Failed},
    };
    for (const auto &row : table) {
        DownloadJob job;
        job.setProgressState(row.first, DownloadJob::Section::Downloading, 0, 0, QString(), 0, QDateTime());
        QCOMPARE(DownloadQueue::StatusOf(job), row.second);
    }
}

QTEST_MAIN(TestDownloadQueue)
#include "tst_queue.moc"
