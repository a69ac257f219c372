/*
 * Exercises the batch logic by direct calls, with no thread or server involved. BatchFiles turns
 * options and a title into names and paths, BatchJob holds the state of one row and renders it as
 * a view, and BatchProgress passes reports on to the jobs by batch number and row and tells when
 * the last row has ended. Since the tests make the reports themselves, they can send them late,
 * twice or for the wrong batch in a fixed order.
 */
#include "BatchFiles.h"
#include "BatchJob.h"
#include "BatchProgress.h"
#include "BatchTable.h"
#include "VideoFileName.h"
#include "httpfile.h"

#include <QSignalSpy>
#include <QtTest>

// The rules of a batch download that need neither a window nor a network:
// option maps, file names and folders, what a row shows, which reports count.
class TestBatchRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void optionValues();
    void prefixedTitle_data();
    void prefixedTitle();
    void fileTargetStaysInsideTheFolder_data();
    void fileTargetStaysInsideTheFolder();
    void jobViews();
    void percentIsSixtyFourBit();
    void failureIsNotPaintedOverByLateProgress();
    void pauseAndResumeCountTries();
    void staleReportsAreDropped();
    void lastRowEndsTheBatchOnce();
    void errorsAfterStopAreIgnored();
};

void TestBatchRules::optionValues()
{
    const BatchFiles::Options options{{"filterRepeat", "1"}, {"filterImage", " 2 "}, {"filterOriginal", ""},
                                      {"FileSize", "abc"}};
    // Blanks around a number are ignored, while empty, non-numeric and absent values all read as
    // 0, so a caller cannot tell an unset option from one set to 0.
    QCOMPARE(BatchFiles::OptionValue(options, "filterRepeat"), 1);
    QCOMPARE(BatchFiles::OptionValue(options, "filterImage"), 2);
    QCOMPARE(BatchFiles::OptionValue(options, "filterOriginal"), 0);
    QCOMPARE(BatchFiles::OptionValue(options, "FileSize"), 0);
    QCOMPARE(BatchFiles::OptionValue(options, "missing"), 0);
}

void TestBatchRules::prefixedTitle_data()
{
    QTest::addColumn<BatchFiles::Options>("parts");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty map") << BatchFiles::Options{} << "标题";
    // The parts come in a fixed order, whatever order the map is filled in: c_ is given first here
    // and ends up last before the title.
    QTest::newRow("all, in order") << BatchFiles::Options{{"fileAddComm", "c_"}, {"fileAddTime", "t_"},
                                                          {"fileAddbofang", "b_"}, {"fileAddLike", "l_"}}
                                   << "t_l_b_c_标题";
    QTest::newRow("no separator added") << BatchFiles::Options{{"fileAddLike", "12"}} << "12标题";
    // A name put together with chained QString::arg calls would take this prefix for a
    // placeholder.
    QTest::newRow("percent signs are text") << BatchFiles::Options{{"fileAddTime", "%5"}} << "%5标题";
}

void TestBatchRules::prefixedTitle()
{
    QFETCH(BatchFiles::Options, parts);
    QFETCH(QString, expected);
    QCOMPARE(BatchFiles::PrefixedTitle(parts, "标题"), expected);
}

void TestBatchRules::fileTargetStaysInsideTheFolder_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filterImage");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "T" << "0" << false << "/save" << "/save/T.mp4";
    QTest::newRow("own folder") << "T" << "1" << false << "/save/T" << "/save/T/T.mp4";
    QTest::newRow("own folder cover") << "T" << "1" << true << "/save/T" << "/save/T/T.png";
    QTest::newRow("any non-zero") << "T" << "2" << false << "/save/T" << "/save/T/T.mp4";
    // Without its slashes the title is "....etcpasswd", and without the leading dots "etcpasswd".
    // The folder and the file both use the result.
    QTest::newRow("climbing title") << "../../etc/passwd" << "1" << false << "/save/etcpasswd"
                                    << "/save/etcpasswd/etcpasswd.mp4";
    // Nothing is left once the leading dots go, so the name falls back to "video" instead of being
    // empty.
    QTest::newRow("dots only") << ".." << "1" << false << "/save/video" << "/save/video/video.mp4";
    // The backslashes go, but the dots stay because they are no longer at the start.
    QTest::newRow("backslashes") << "a\\..\\b" << "0" << false << "/save" << "/save/a..b.mp4";
}

void TestBatchRules::fileTargetStaysInsideTheFolder()
{
    QFETCH(QString, title);
    QFETCH(QString, filterImage);
    QFETCH(bool, cover);
    QFETCH(QString, folder);
    QFETCH(QString, path);
    // The save folder is given with a trailing slash, and the expected paths show that it is not
    // doubled.
    const BatchFiles::Target target = BatchFiles::FileTarget("/save/", title, {{"filterImage", filterImage}}, cover);
    QCOMPARE(target.folder, folder);
    QCOMPARE(target.path, path);
}

void TestBatchRules::jobViews()
{
    BatchJob job;
    QCOMPARE(job.view("1 KB/S").status, QString("未开始"));
    job.Queue();
    BatchJob::View view = job.view("1 KB/S");
    QCOMPARE(view.status, QString("开始解析"));
    QVERIFY(!BatchTable::Colour(view.tone).isValid());

    job.Progress(512, 2048);
    view = job.view("7 KB/S");
    QCOMPARE(view.status, QString("25%"));
    QCOMPARE(view.size, QString("512 B"));
    QCOMPARE(view.speed, QString("7 KB/S"));
    QVERIFY(!BatchTable::Colour(view.tone).isValid());

    // Reaching the total is enough to finish the job. The speed passed to view() is then replaced
    // by zero.
    job.Progress(2048, 2048);
    view = job.view("7 KB/S");
    QCOMPARE(view.status, QString("100%"));
    QCOMPARE(view.speed, QString("0kb/s"));
    QCOMPARE(BatchTable::Colour(view.tone), QColor(102, 153, 255));
    QVERIFY(job.isFinished());

    // A total of -1 means the size is unknown; the percentage stays at 0 instead of being worked
    // out from a negative number.
    BatchJob unknown;
    unknown.Queue();
    unknown.Progress(100, -1);
    QCOMPARE(unknown.view("").status, QString("0%"));

    BatchJob failed;
    failed.Queue();
    failed.Fail("下载失败，文件未删除");
    view = failed.view("7 KB/S");
    QCOMPARE(view.status, QString("下载失败，文件未删除"));
    QCOMPARE(BatchTable::Colour(view.tone), QColor(255, 0, 0));
    QVERIFY(failed.isFailed() && !failed.isFinished());
}

void TestBatchRules::percentIsSixtyFourBit()
{
    // The total lies above 2^32, so the product with 100 needs 64 bits. Half of this odd total is
    // rounded down and gives 49.99..., shown as 49%, and one byte short still gives 99%: the text
    // is cut, not rounded, so 100% means complete.
    const qint64 total = 4831850553;
    QCOMPARE(BatchJob::PercentText(total / 2, total), QString("49%"));
    QCOMPARE(BatchJob::PercentText(total - 1, total), QString("99%"));
    QCOMPARE(BatchJob::PercentText(total, total), QString("100%"));
}

void TestBatchRules::failureIsNotPaintedOverByLateProgress()
{
    BatchJob job;
    job.Queue();
    job.Fail("下载失败，文件未删除");
    // 10 of 10 would finish a healthy job; a failed one keeps its state and its text.
    job.Progress(10, 10);
    QVERIFY(job.isFailed());
    QCOMPARE(job.view("").status, QString("下载失败，文件未删除"));
}

void TestBatchRules::pauseAndResumeCountTries()
{
    BatchJob job;
    job.Queue();
    QCOMPARE(job.tries(), 0);
    job.Progress(1, 10);
    QCOMPARE(job.tries(), 1);
    job.Pause(true);
    QCOMPARE(job.state(), BatchJob::State::Paused);
    job.Progress(2, 10); // in flight when the pause came
    QCOMPARE(job.state(), BatchJob::State::Paused);
    job.Pause(false);
    QCOMPARE(job.state(), BatchJob::State::Downloading);
    QCOMPARE(job.tries(), 2);
    // Resuming a job that is not paused starts no new try, so the count stays at 2.
    job.Pause(false);
    QCOMPARE(job.tries(), 2);
}

void TestBatchRules::staleReportsAreDropped()
{
    BatchProgress progress;
    // The spy is there before both Begin calls, so the count of 0 below also shows that Begin
    // sends no RowChanged.
    QSignalSpy changed(&progress, &BatchProgress::RowChanged);
    progress.Begin(1, 3);
    progress.Begin(2, 2);
    progress.SaveVideoProInfo(1, 0, 5, 10);
    progress.SaveVideoDownError(1, 1, "解析视频错误");
    progress.DownWan(1, 0);
    progress.SaveVideoProInfo(2, 7, 5, 10); // a row the new table does not have
    QCOMPARE(changed.count(), 0);
    QCOMPARE(progress.FinishedRows(), 0);
    QCOMPARE(progress.View(0).status, QString("开始解析"));

    progress.SaveVideoProInfo(2, 0, 5, 10);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(progress.View(0).status, QString("50%"));
}

void TestBatchRules::lastRowEndsTheBatchOnce()
{
    BatchProgress progress;
    QSignalSpy done(&progress, &BatchProgress::Send2AllRowsDone);
    progress.Begin(5, 3);
    QVERIFY(progress.Meter()->IsMetering());
    // An error sets the row's text but does not end the row; the DownWan that follows does. The
    // rows end in the order 1, 0, 2, so the batch's end depends on how many have ended and not on
    // the last index.
    progress.SaveVideoDownError(5, 1, "原创过滤");
    progress.DownWan(5, 1);
    progress.DownWan(5, 0);
    QCOMPARE(done.count(), 0);
    progress.DownWan(5, 2);
    QCOMPARE(done.count(), 1);
    QVERIFY(progress.IsStopped());
    QVERIFY(!progress.Meter()->IsMetering());
    progress.DownWan(5, 2);
    QCOMPARE(done.count(), 1);
    QCOMPARE(progress.View(1).status, QString("原创过滤"));
}

void TestBatchRules::errorsAfterStopAreIgnored()
{
    BatchProgress progress;
    progress.Begin(9, 2);
    progress.SaveVideoProInfo(9, 0, 3, 10);
    progress.StopAll();
    progress.SaveVideoDownError(9, 0, "下载失败，文件未删除");
    QCOMPARE(progress.View(0).status, QString("30%"));
}

QTEST_GUILESS_MAIN(TestBatchRules)
#include "tst_batchrules.moc"
