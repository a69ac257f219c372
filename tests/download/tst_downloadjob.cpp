/*
 * Tests the download job as a plain state machine, with no window, network or real file. The
 * transition rows are small scripts: a helper turns each step into one call on a fresh job, and
 * the row then compares state, tries, bytes, total and error. Two further tests cover what must
 * survive outside those steps, namely the validator across a changed address and the failure
 * reason across saving. Sizes that would come from the disk are passed in as numbers, with -1 for
 * a missing partial file.
 */
#include "DownloadJob.h"

#include <QtTest>

// Both types are used as test data columns, which store values in QVariant. The declarations must
// come before the first such use.
Q_DECLARE_METATYPE(DownloadJob::State)
Q_DECLARE_METATYPE(FailureReason)

// The download job's life without a window: each row runs a few steps on a
// fresh job and checks where it ends up.
class TestDownloadJob : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void transitions_data();
    void transitions();
    void validatorOutlivesANewAddress();
    void failureReasons_data();
    void failureReasons();
};

namespace {

// "begin", "transfer", "progress B T", "pause SIZE", "finish SIZE",
// "fail TEXT", "restore SIZE", "set STATE"
void Run(DownloadJob &job, const QString &steps)
{
    // Empty parts are skipped, so an empty script runs no step and checks a new job.
    for (const QString &step : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Trimming matters because the scripts put a space after each comma, which would otherwise
        // become an empty first word. A missing word reads as an empty string and so as 0:
        // "progress 10 100" calls Progress(10, 100), while "begin" leaves a at 0. As words are
        // split at spaces, a failure text in a script must be a single word.
        const QStringList word = step.trimmed().split(QLatin1Char(' '));
        const QString verb = word.value(0);
        const qint64 a = word.value(1).toLongLong();
        if (verb == "begin")
            job.Begin();
        else if (verb == "transfer")
            job.Transferring("/tmp/x.mp4");
        else if (verb == "progress")
            job.Progress(a, word.value(2).toLongLong());
        else if (verb == "pause")
            job.Pause(a);
        else if (verb == "finish")
            job.Finish(a);
        else if (verb == "fail")
            job.Fail(word.value(1));
        else if (verb == "restore")
            job.Restored(a);
        else
            QFAIL(qPrintable("unknown step " + verb));
    }
}

}

void TestDownloadJob::transitions_data()
{
    using S = DownloadJob::State;
    QTest::addColumn<QString>("steps");
    QTest::addColumn<S>("state");
    QTest::addColumn<int>("tries");
    // Values for this column are written as 0ll because Qt Test checks each value's type against
    // the column, and a plain 0 would be an int.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("error");

    QTest::newRow("new") << "" << S::Waiting << 0 << 0ll << 0ll << "";
    QTest::newRow("activated") << "begin" << S::Preparing << 0 << 0ll << 0ll << "";
    QTest::newRow("a second activation while preparing is refused") << "begin, begin, transfer" << S::Downloading << 1
                                                                    << 0ll << 0ll << "";
    QTest::newRow("transferring") << "begin, transfer, progress 10 100" << S::Downloading << 1 << 10ll << 100ll << "";
    // Pausing replaces the 10 reported bytes with the 40 passed in, while the total of 100 stays.
    QTest::newRow("paused keeps the file size") << "begin, transfer, progress 10 100, pause 40" << S::Paused << 1
                                                << 40ll << 100ll << "";
    QTest::newRow("paused while preparing") << "begin, pause 0" << S::Paused << 0 << 0ll << 0ll << "";
    QTest::newRow("pause of a waiting job changes nothing") << "pause 7" << S::Waiting << 0 << 0ll << 0ll << "";
    // The late report would have set 90 of 100. Neither number is taken: bytes stay 40 and the
    // total stays 0.
    QTest::newRow("late progress after a pause is ignored") << "begin, transfer, pause 40, progress 90 100"
                                                           << S::Paused << 1 << 40ll << 0ll << "";
    QTest::newRow("a retry counts another try") << "begin, transfer, transfer" << S::Downloading << 2 << 0ll << 0ll
                                                << "";
    // Tries go 1, 2, then start over, so the last transfer counts as 1. The 5 bytes from the pause
    // survive the new activation, since the download can continue from them.
    QTest::newRow("a new activation counts from one") << "begin, transfer, transfer, pause 5, begin, transfer"
                                                      << S::Downloading << 1 << 5ll << 0ll << "";
    QTest::newRow("finished") << "begin, transfer, progress 50 100, finish 100" << S::Finished << 1 << 100ll << 100ll
                              << "";
    // No progress ever gave a total, so finishing sets it to the final 64 bytes.
    QTest::newRow("finished without a known size") << "begin, transfer, finish 64" << S::Finished << 1 << 64ll << 64ll
                                                   << "";
    QTest::newRow("a finished job refuses to start") << "begin, transfer, finish 9, begin" << S::Finished << 1 << 9ll
                                                     << 9ll << "";
    // The job fails before any transfer, so tries stay 0: activation alone is not a try.
    QTest::newRow("failed") << "begin, fail 解析失败" << S::Failed << 0 << 0ll << 0ll << "解析失败";
    QTest::newRow("a failed job starts again without its error") << "begin, fail 解析失败, begin" << S::Preparing << 0
                                                                  << 0ll << 0ll << "";
    // The size found on restoring wins over the last report, so bytes become 30 and not 10.
    QTest::newRow("downloading when saved comes back paused at the file's size")
        << "begin, transfer, progress 10 100, restore 30" << S::Paused << 1 << 30ll << 100ll << "";
    // With -1 bytes fall to 0 rather than going negative. The known total and the try count are
    // kept.
    QTest::newRow("its partial file gone: from nothing") << "begin, transfer, progress 10 100, restore -1"
                                                         << S::Paused << 1 << 0ll << 100ll << "";
    // The same -1 has no effect once finished, so a file moved away later does not undo the
    // result.
    QTest::newRow("a finished job keeps its bytes") << "begin, transfer, finish 80, restore -1" << S::Finished << 1
                                                    << 80ll << 80ll << "";
    QTest::newRow("a waiting job stays waiting") << "restore -1" << S::Waiting << 0 << 0ll << 0ll << "";
}

void TestDownloadJob::transitions()
{
    QFETCH(QString, steps);
    DownloadJob job;
    Run(job, steps);
    // QTEST takes the expected value from the named column of the current row, so these names must
    // match those in the data function.
    QTEST(job.state(), "state");
    QTEST(job.tries(), "tries");
    QTEST(job.bytes(), "bytes");
    QTEST(job.total(), "total");
    QTEST(job.error(), "error");
}

// Signed addresses change from one analysis to the next; the validator still
// names the file the partial data came from, and If-Range sorts it out.
void TestDownloadJob::validatorOutlivesANewAddress()
{
    DownloadJob job;
    job.Analysed("http://m/a.mp4?sig=1", "a");
    job.setValidator({"\"e1\"", "Mon, 01 Jan 2024 00:00:00 GMT", 100});
    // An empty title means no new one: the address is replaced and "a" is kept.
    job.Analysed("http://m/a.mp4?sig=2", QString());
    QCOMPARE(job.mediaUrl(), QString("http://m/a.mp4?sig=2"));
    QCOMPARE(job.title(), QString("a"));
    // Both a strong tag and a date are present here, and the tag is preferred.
    QCOMPARE(job.validator().ifRange(), QByteArray("\"e1\""));
    // Weak tags may not go into If-Range; the date does.
    job.setValidator({"W/\"e2\"", "Tue, 02 Jan 2024 00:00:00 GMT", 5});
    QCOMPARE(job.validator().ifRange(), QByteArray("Tue, 02 Jan 2024 00:00:00 GMT"));
}

// The texts act as keys, because the reason is worked out from the text alone. Changing the
// wording of a message in the program therefore changes its reason unless the mapping follows.
// Only the repeat filter and the size limit count as skipped; the other rows are real failures.
void TestDownloadJob::failureReasons_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FailureReason>("reason");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("the list's analysis text") << "解析失败" << FailureReason::AnalysisFailed << false;
    QTest::newRow("no link") << "视频地址为空" << FailureReason::AnalysisFailed << false;
    QTest::newRow("no folder") << "请设置下载目录" << FailureReason::CannotCreate << false;
    QTest::newRow("HTTP status") << "服务器错误 404" << FailureReason::HttpStatus << false;
    QTest::newRow("disk full") << "磁盘空间不足" << FailureReason::DiskFull << false;
    QTest::newRow("repeat filter") << "视频已存在" << FailureReason::AlreadyExists << true;
    QTest::newRow("size limit") << "超过大小限制" << FailureReason::SizeLimit << true;
    // A text that matches nothing falls back to Interrupted, so a failed job still has a reason.
    QTest::newRow("a text of no reason") << "出错了" << FailureReason::Interrupted << false;
}

// The reason stays with the job, also through the saved list, which keeps
// only the text; a new activation clears it.
void TestDownloadJob::failureReasons()
{
    QFETCH(QString, text);
    QFETCH(FailureReason, reason);
    QFETCH(bool, skipped);
    DownloadJob job;
    job.Begin();
    job.Fail(text);
    QCOMPARE(job.reason(), reason);
    QCOMPARE(job.isSkipped(), skipped);

    DownloadJob saved;
    // Stands in for loading a saved list: the error text is passed but no reason, so the reason
    // checked next must have been derived again.
    saved.setProgressState(job.state(), job.section(), 0, 0, job.error(), job.tries(), QDateTime());
    QCOMPARE(saved.reason(), reason);
    QCOMPARE(saved.error(), text);

    job.Begin();
    QCOMPARE(job.reason(), FailureReason::None);
    QVERIFY(!job.isSkipped());
}

// Runs without a GUI application, so this test needs no display.
QTEST_GUILESS_MAIN(TestDownloadJob)
#include "tst_downloadjob.moc"
