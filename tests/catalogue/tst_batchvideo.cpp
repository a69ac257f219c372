/*
 * Drives the batch video page through its own widgets and checks the result in the table, the
 * files on disk and the recorded prompts. One local service lives for the whole run, while each
 * test gets a fresh sandbox with its own config and save folder, and builds its page with
 * MakePage. A typical test sets the save folder, calls Crawl, waits for rows, starts the batch and
 * waits for Send2BatchDone. Downloads are judged by content: the sorted digests of the saved files
 * must equal those of the media served for the table's links. The steps are asynchronous, so tests
 * wait with timeouts and let the global thread pool empty before they compare files.
 */
#include "BatchDownload.h"
#include "Comm.h"
#include "DownloadFixture.h"
#include "FinishSound.h"
#include "FixtureServer.h"
#include "LocalService.h"
#include "Prompt.h"
#include "RightBatchVideo.h"
#include "SandboxDir.h"
#include "ShowVideoNum.h"
#include "Timing.h"
#include "VideoFileName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QThreadPool>
#include <QtTest>
#include <memory>

using DownloadFixture::FileSha;
using DownloadFixture::Sha;

namespace {

// Positions in the 13-column table, matching the header list in formAtStart. Link is the hidden
// last column, 隐藏链接 at 12, not the visible 链接 at 8.
enum Column { Title = 0, Status = 9, Size = 10, Speed = 11, Link = 12 };

// Digests of the files under the folder whose names end in the suffix. Subfolders are searched
// too, so the same call serves a flat save folder and one folder per video. Duplicates stay in the
// list, so its size is also the number of files.
QStringList FileShas(const QString &folder, const QString &suffix)
{
    QStringList shas;
    QDirIterator files(folder, {"*" + suffix}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        shas.append(QString::fromLatin1(FileSha(files.next()).toHex()));
    // Directory order is unspecified; sorting makes two lists comparable, and ServedShas sorts for
    // the same reason.
    std::sort(shas.begin(), shas.end());
    return shas;
}

}

// The catalogue search page: its form and rules, and a user's whole road
// against the local service: search, the table fills, the download starts by
// itself after the crawl, pause and resume, filters, a new crawl meanwhile.
class TestBatchVideo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void formAtStart();
    void queryFollowsTheForm();
    void missingFieldFileKeepsTheList();
    void downloadNeedsRowsAndAFolder();
    void searchFillsTheTableAndDownloadsByItself();
    void pauseAndResumeFromThePage();
    void repeatFilterAndCoversFromThePage();
    void emptyResultIsRed();
    void fullTableEndsTheCrawlOnce();
    void newCrawlStopsTheRunningBatch();
    void clearingStopsTheBatch();

private:
    // Qt Test runs only the private slots above as tests, so helpers belong in this plain section.
    RightBatchVideo *MakePage();
    QTableWidget *Table() const { return m_page->findChild<QTableWidget *>("tableWidget"); }
    // Finds a widget of the page by object name. findChild gives null for a wrong name or type,
    // and callers use the result unchecked, so a renamed widget crashes the test instead of
    // failing a comparison.
    template <typename T>
    T *Child(const char *name) const { return m_page->findChild<T *>(name); }
    void Crawl(int countIndex = 0);
    QString SaveDir() const { return m_sandbox->filePath("save"); }
    QStringList ServedShas();

    std::unique_ptr<LocalService> m_service;
    std::unique_ptr<SandboxDir> m_sandbox;
    // Owned by the fixture: MakePage creates it and cleanup deletes it.
    RightBatchVideo *m_page = nullptr;
    // Finish sounds requested in the current test; init sets it back to 0.
    int m_sounds = 0;
};

void TestBatchVideo::initTestCase()
{
    Timing::set(Timing::scaled(100));
    // Each prompt is answered Yes without a user, so the tests that interrupt a running batch take
    // the confirmed path. Prompt::History still shows what was asked.
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Yes; });
    // QCOMPARE returns from the lambda when it fails, so a sound at another volume fails the test
    // and is not counted.
    FinishSound::SetPlayer([this](const QString &, double volume) {
        QCOMPARE(volume, 0.8);
        ++m_sounds;
    });
    LocalService::Options options;
    options.testMode = true;
    m_service = std::make_unique<LocalService>(options);
    QVERIFY2(m_service->isReady(), qPrintable(m_service->errorString()));
}

void TestBatchVideo::init()
{
    m_sandbox = std::make_unique<SandboxDir>();
    m_sandbox->copyShippedConfig();
    m_sandbox->useService(m_service->baseUrl());
    QVERIFY(QDir().mkpath(SaveDir()));
    Prompt::ClearHistory();
    m_sounds = 0;
    // The fault settings live in the service, which outlasts a test, so a slow rate left behind
    // would carry over into the next one.
    Comm().HttpGet(m_service->url("/test/faults?reset=1"));
}

// Runs after a failed test as well, so tests need not undo their own settings. The order matters:
// the page goes first, then the workers drain, and only then is the sandbox they may be writing to
// released.
void TestBatchVideo::cleanup()
{
    delete m_page;
    m_page = nullptr;
    QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0);
    // Spins the event loop briefly so that events already queued are delivered before the sandbox
    // goes.
    QTest::qWait(20);
    Comm().HttpGet(m_service->url("/test/faults?reset=1"));
    m_sandbox.reset();
}

RightBatchVideo *TestBatchVideo::MakePage()
{
    m_page = new RightBatchVideo;
    // A child widget counts as visible only when its window is shown, and several tests check
    // isVisible.
    m_page->show();
    return m_page;
}

// Starts a crawl and returns without waiting for it; callers wait on CrawlRunning, the row count
// or the batch signal. A failed check in here leaves only this helper, not the calling test.
void TestBatchVideo::Crawl(int countIndex)
{
    Child<QComboBox>("comboBox_2")->setCurrentIndex(countIndex);
    Child<QPushButton>("pushButton_8")->click();
    QVERIFY(m_page->CrawlDialog()->isVisible());
    // Emits the dialog's start signal directly in place of a click inside the dialog.
    emit m_page->CrawlDialog()->Send2StatrCrawle();
}

// Every media file the table's links resolve to, fetched straight from the service.
QStringList TestBatchVideo::ServedShas()
{
    const Comm comm;
    QStringList shas;
    for (int row = 0; row < Table()->rowCount(); ++row) {
        // Encoded because the link is itself a URL passed as a query value; a bare & in it would
        // end the parameter early.
        const QJsonObject analysis = comm.ParseReplyObject(
            comm.HttpGet(m_service->url("/get_jiexi.php?url=") + Comm::Encode(Table()->item(row, Link)->text())));
        shas.append(QString::fromLatin1(Sha(comm.HttpGet(analysis.value("video").toString())).toHex()));
    }
    std::sort(shas.begin(), shas.end());
    return shas;
}

void TestBatchVideo::formAtStart()
{
    // Must come before MakePage: the folder is expected in the field as soon as the page exists.
    Comm().SetConfigValue("./config/BrindlexConfig.ini", "/addFile/BatchFielDir", SaveDir());
    MakePage();
    QCOMPARE(m_page->objectName(), QString("BatchVideo"));
    QVERIFY(Child<QPushButton>("platform1")->isVisible());
    QVERIFY(!Child<QPushButton>("platform6")->isVisible());
    QVERIFY(!Child<QPushButton>("StopVideoDown")->isVisible());
    QCOMPARE(Child<QGroupBox>("groupBox")->title(), QString("西瓜视频"));
    QCOMPARE(Child<QLineEdit>("fileCode")->text(), SaveDir());

    auto *count = Child<QComboBox>("comboBox_2");
    // The first entry is a caption that still carries a usable value, 100. The other points
    // checked, 600 at index 2 and 9600 at index 20, lie 18 steps and 9000 apart, or 500 a step.
    QCOMPARE(count->count(), 21);
    QCOMPARE(count->itemText(0), QString("抓取数量"));
    QCOMPARE(count->itemData(0).toInt(), 100);
    QCOMPARE(count->itemText(2), QString("600条视频"));
    QCOMPARE(count->itemData(20).toInt(), 9600);
    auto *threads = Child<QComboBox>("comboBox_3");
    QCOMPARE(threads->itemText(0), QString("选择线程"));
    // Here too the caption entry carries a default, 4 threads.
    QCOMPARE(threads->itemData(0).toInt(), 4);
    QCOMPARE(threads->itemText(5), QString("5线程"));
    QCOMPARE(Child<QComboBox>("VideoTag")->itemText(0), QString("请选择领域"));
    QVERIFY(Child<QComboBox>("VideoTag")->count() > 1);

    const QStringList headers{"标题", "播放", "评论", "点赞", "领域", "作者", "时长", "时间", "链接", "下载状态", "大小", "速度", "隐藏链接"};
    for (int column = 0; column < headers.size(); ++column)
        QCOMPARE(Table()->horizontalHeaderItem(column)->text(), headers.at(column));
    QVERIFY(Table()->isColumnHidden(5) && Table()->isColumnHidden(12));
}

void TestBatchVideo::queryFollowsTheForm()
{
    MakePage();
    Child<QPushButton>("platform3")->click();
    QCOMPARE(Child<QGroupBox>("groupBox")->title(), QString("企鹅视频"));
    Child<QRadioButton>("radioButton_4")->click();
    Child<QRadioButton>("radioButton_or2")->click();
    Child<QComboBox>("comboBox")->setCurrentIndex(2);
    Child<QComboBox>("VideoTag")->setCurrentIndex(1);
    Child<QLineEdit>("lineEdit")->setText("1000");
    Child<QCheckBox>("checkBox")->click();
    QCOMPARE(Child<QLabel>("label_2")->text(), QString("标签"));
    CatalogueQuery::Form form = m_page->CurrentQuery();
    QCOMPARE(form.platformId, 3);
    QCOMPARE(form.durationId, 4);
    QCOMPARE(form.originalId, 2);
    QCOMPARE(form.orderY, QString("2"));
    QVERIFY(form.tag != "0");
    QCOMPARE(form.minPlays, QString("1000"));
    QVERIFY(form.searchTags);
    // The count box was not touched, so this is the 100 stored behind its caption.
    QCOMPARE(form.wanted, 100);
    // The start date after a reset is today minus 3; a span of 4 days from there ends tomorrow.
    QCOMPARE(form.startDate.daysTo(form.endDate), 4);

    // 清空选项 resets the query fields, not the platform or the search mode.
    Child<QPushButton>("pushButton_7")->click();
    // The form is a copy taken at the time of the call, so it has to be read again after the
    // reset.
    form = m_page->CurrentQuery();
    QCOMPARE(form.durationId, 0);
    QCOMPARE(form.originalId, 0);
    QCOMPARE(form.orderY, QString("0"));
    QCOMPARE(form.tag, QString("0"));
    QCOMPARE(form.minPlays, QString());
    QCOMPARE(form.platformId, 3);
    QCOMPARE(form.startDate, QDate::currentDate().addDays(-3));
}

void TestBatchVideo::missingFieldFileKeepsTheList()
{
    MakePage();
    auto *fields = Child<QComboBox>("VideoTag");
    const int before = fields->count();
    // Removed only after the page is built, so the click on the second platform is what runs into
    // the missing file.
    QVERIFY(QFile::remove("./config/2.json"));
    Child<QPushButton>("platform2")->click();
    QCOMPARE(Prompt::History().last().title, QString("错误"));
    QCOMPARE(Prompt::History().last().text, QString("请检查配置文件是否完好"));
    QCOMPARE(fields->count(), before);
}

void TestBatchVideo::downloadNeedsRowsAndAFolder()
{
    MakePage();
    Child<QPushButton>("StatrVideoDown")->click();
    QCOMPARE(Prompt::History().last().text, QString("还没有要下载的视频"));
    // One row is enough to get past the empty-list check and reach the folder check.
    m_page->AddTableVideo(QJsonObject{{"title", "x"}, {"url", "https://www.ixigua.com/1"}});
    Child<QLineEdit>("fileCode")->setText(m_sandbox->filePath("missing"));
    Child<QPushButton>("StatrVideoDown")->click();
    QCOMPARE(Prompt::History().last().text, QString("选择的目录不存在"));
    QVERIFY(Child<QPushButton>("StatrVideoDown")->isEnabled());
}

void TestBatchVideo::searchFillsTheTableAndDownloadsByItself()
{
    MakePage();
    Child<QLineEdit>("fileCode")->setText(SaveDir());
    m_page->CrawlDialog()->findChild<QCheckBox *>("isWanStart")->setChecked(true);
    // The spy has to exist before the crawl, since the batch starts without another click from the
    // test.
    QSignalSpy done(m_page->Batch(), &BatchDownload::Send2BatchDone);
    Crawl();
    QVERIFY(done.wait(60000));
    const int rows = Table()->rowCount();
    QVERIFY(rows > 10);
    QVERIFY(!m_page->CrawlDialog()->isVisible());
    // An ended batch leaves "开始下载" ready and no pause button doing nothing.
    QVERIFY(Child<QPushButton>("StatrVideoDown")->isEnabled());
    QVERIFY(!Child<QPushButton>("StopVideoDown")->isVisible());
    for (int row = 0; row < rows; ++row) {
        QCOMPARE(Table()->item(row, Status)->text(), QString("100%"));
        QCOMPARE(Table()->item(row, Status)->background().color(), QColor(102, 153, 255));
        // The title cell stands for the rest of the row: the colour must not stop at the status
        // cell.
        QCOMPARE(Table()->item(row, Title)->background().color(), QColor(102, 153, 255));
        QCOMPARE(Table()->item(row, Speed)->text(), QString("0kb/s"));
        QVERIFY(Table()->item(row, Size)->text() != "0B");
    }
    // The done signal alone does not show that the workers have left the pool, and the files are
    // read next.
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    // Equal sorted lists rule out a missing, surplus or damaged file in one comparison.
    QCOMPARE(FileShas(SaveDir(), ".mp4"), ServedShas());
    QCOMPARE(m_sounds, 1);
}

void TestBatchVideo::pauseAndResumeFromThePage()
{
    // Slow media, so the pause lands in the middle of the files.
    Comm().HttpGet(m_service->url("/test/faults?fault_rate=400000"));
    MakePage();
    Child<QLineEdit>("fileCode")->setText(SaveDir());
    Crawl();
    // Both conditions count: a crawl that ended with an empty table would leave nothing to
    // download.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->CrawlRunning() && Table()->rowCount() > 0, 20000);
    Child<QComboBox>("comboBox_3")->setCurrentIndex(5);
    QSignalSpy done(m_page->Batch(), &BatchDownload::Send2BatchDone);
    Child<QPushButton>("StatrVideoDown")->click();
    // The status also holds plain words such as 开始解析. A value ending in % other than 0% means the
    // first file is really under way.
    QTRY_VERIFY_WITH_TIMEOUT(Table()->item(0, Status)->text().endsWith('%') && Table()->item(0, Status)->text() != "0%", 20000);
    auto *pause = Child<QPushButton>("StopVideoDown");
    pause->click();
    QCOMPARE(pause->text(), QString("恢复下载"));
    // Gives writes already in flight time to land before the first snapshot. An .mp4 that grows or
    // appears in the second 300 ms changes the digest list.
    QTest::qWait(300);
    const QStringList before = FileShas(SaveDir(), ".mp4");
    QTest::qWait(300);
    QCOMPARE(FileShas(SaveDir(), ".mp4"), before); // nothing is written while paused
    // Lifts the slow rate so that the rest can finish within the 60-second wait.
    Comm().HttpGet(m_service->url("/test/faults?reset=1"));
    pause->click();
    QCOMPARE(pause->text(), QString("暂停下载"));
    QVERIFY(done.wait(60000));
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    // Matching digests also show that files interrupted by the pause were completed correctly.
    QCOMPARE(FileShas(SaveDir(), ".mp4"), ServedShas());
    QCOMPARE(m_sounds, 1);
}

void TestBatchVideo::repeatFilterAndCoversFromThePage()
{
    MakePage();
    Child<QLineEdit>("fileCode")->setText(SaveDir());
    Child<QCheckBox>("checkBox_4")->setChecked(true);
    Child<QPushButton>("platform2")->click();
    Crawl();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->CrawlRunning() && Table()->rowCount() > 0, 20000);
    QSignalSpy done(m_page->Batch(), &BatchDownload::Send2BatchDone);
    Child<QPushButton>("StatrVideoDown")->click();
    QVERIFY(done.wait(60000));
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    // Each video with its cover in a folder named after the title.
    const QString title = VideoFileName::FromTitle(Table()->item(0, Title)->text());
    const QStringList videos = QDir(SaveDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(!videos.isEmpty());
    for (const QString &folder : videos) {
        const QStringList files = QDir(SaveDir() + "/" + folder).entryList(QDir::Files);
        // The folder name doubles as the base name: a folder abc must hold abc.mp4 and abc.png.
        QVERIFY2(files.contains(folder + ".mp4") && files.contains(folder + ".png"), qPrintable(folder));
    }
    QCOMPARE(FileShas(SaveDir(), ".mp4"), ServedShas());

    // Again with the repeat filter: nothing is fetched twice.
    Child<QCheckBox>("checkBox_2")->setChecked(true);
    // wait() reacts only to a signal that arrives while it waits, and a new spy keeps the second
    // batch's count apart from the first.
    QSignalSpy again(m_page->Batch(), &BatchDownload::Send2BatchDone);
    Child<QPushButton>("StatrVideoDown")->click();
    QVERIFY(again.wait(60000));
    for (int row = 0; row < Table()->rowCount(); ++row) {
        QCOMPARE(Table()->item(row, Status)->text(), QString("视频已存在"));
        QCOMPARE(Table()->item(row, Title)->background().color(), QColor(255, 0, 0));
    }
    // One file per row, so the second batch left no extra copies.
    QCOMPARE(FileShas(SaveDir(), ".mp4").size(), Table()->rowCount());
    // A batch in which each row was skipped still ends normally, with its own sound.
    QCOMPARE(m_sounds, 2);
}

void TestBatchVideo::emptyResultIsRed()
{
    MakePage();
    // The named field contains a second line edit, and that inner one takes the typed words.
    auto *words = Child<QLineEdit>("lineEdit_5")->findChild<QLineEdit *>();
    QVERIFY(words);
    words->setText("没有这个词的视频zzzz");
    QTest::keyClick(words, Qt::Key_Return);
    Crawl();
    auto *state = m_page->CrawlDialog()->findChild<QLabel *>("stateLabel");
    QTRY_COMPARE_WITH_TIMEOUT(state->text(), QString("本次查询数据为空，请更换查询条件"), 20000);
    QVERIFY(state->styleSheet().contains("red"));
    QVERIFY(!m_page->CrawlRunning());
    QCOMPARE(Table()->rowCount(), 0);
}

void TestBatchVideo::fullTableEndsTheCrawlOnce()
{
    FixtureServer server;
    m_sandbox->useService(server.url());
    QJsonArray article;
    // 100 entries match the default wanted count, so the first reply fills the table. The server
    // would give the same reply again, so a crawl that failed to stop would show up as a second
    // request.
    for (int i = 0; i < 100; ++i)
        article.append(QJsonObject{{"title", QString("t%1").arg(i)}, {"url", QString("https://www.ixigua.com/%1").arg(i)}});
    server.setReply("/get_new_video.php",
                    FixtureServer::json(QJsonDocument(QJsonObject{
                        {"state", 1}, {"mess", QJsonObject{{"page", 1}, {"count", 100}, {"article", article}}}}).toJson()));
    MakePage();
    QSignalSpy authDown(m_page, &RightBatchVideo::Send2AuthDown);
    Crawl();
    QTRY_COMPARE_WITH_TIMEOUT(Table()->rowCount(), 100, 20000);
    QVERIFY(!m_page->CrawlRunning());
    QTRY_COMPARE(authDown.count(), 1);
    // Leaves time for a second signal, which the wait for a count of 1 could not notice.
    QTest::qWait(100);
    QCOMPARE(authDown.count(), 1);
    QCOMPARE(authDown.first().first().toBool(), false); // no save folder set
    // Without the automatic download the dialog says what was found, and
    // announces no download.
    QCOMPARE(m_page->CrawlDialog()->findChild<QLabel *>("stateLabel")->text(), QString("抓取已完成，共100条"));
    QCOMPARE(m_page->CrawlDialog()->findChild<QLabel *>("videoNum")->text(), QString("100/100"));
    QCOMPARE(server.requests("/get_new_video.php").size(), 1);
}

void TestBatchVideo::newCrawlStopsTheRunningBatch()
{
    Comm().HttpGet(m_service->url("/test/faults?fault_rate=200000"));
    MakePage();
    Child<QLineEdit>("fileCode")->setText(SaveDir());
    Crawl();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->CrawlRunning() && Table()->rowCount() > 0, 20000);
    Child<QPushButton>("StatrVideoDown")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Table()->item(0, Status)->text() != "开始解析", 20000);
    QVERIFY(m_page->Batch()->IsRunning());

    // The prompt is answered Yes inside this call, so the old batch must already be stopped when
    // it returns; the next checks do not wait.
    emit m_page->CrawlDialog()->Send2StatrCrawle();
    QCOMPARE(Prompt::History().last().text, QString("当前有视频正在下载，是否停止下载并开始新的抓取？"));
    QVERIFY(!m_page->Batch()->IsRunning());
    QVERIFY(Child<QPushButton>("StatrVideoDown")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->CrawlRunning() && Table()->rowCount() > 0, 20000);
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    // Lets late updates from the stopped batch arrive. If one were applied to the new table, a row
    // would no longer read 未开始.
    QTest::qWait(100);
    for (int row = 0; row < Table()->rowCount(); ++row)
        QCOMPARE(Table()->item(row, Status)->text(), QString("未开始"));
    // A batch that was stopped must not sound as if it had finished.
    QCOMPARE(m_sounds, 0);
}

void TestBatchVideo::clearingStopsTheBatch()
{
    Comm().HttpGet(m_service->url("/test/faults?fault_rate=200000"));
    MakePage();
    Child<QLineEdit>("fileCode")->setText(SaveDir());
    Crawl();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->CrawlRunning() && Table()->rowCount() > 0, 20000);
    Child<QPushButton>("StatrVideoDown")->click();
    QVERIFY(m_page->Batch()->IsRunning());
    // As with a new crawl, the confirmation is answered during the click, so the empty table and
    // the reset buttons are checked at once.
    Child<QPushButton>("pushButton_3")->click();
    QCOMPARE(Prompt::History().last().title, QString("再次确定"));
    QCOMPARE(Prompt::History().last().text, QString("当前有视频正在下载，是否停止下载并清空列表？"));
    QCOMPARE(Table()->rowCount(), 0);
    QVERIFY(!m_page->Batch()->IsRunning());
    QVERIFY(!Child<QPushButton>("StopVideoDown")->isVisible());
    QVERIFY(Child<QPushButton>("StatrVideoDown")->isEnabled());
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QCOMPARE(m_sounds, 0);
}

// Supplies main with the application object the widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestBatchVideo)
#include "tst_batchvideo.moc"
