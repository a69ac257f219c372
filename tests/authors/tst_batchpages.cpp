/*
 * Runs the same cases on several result pages, by way of two small records: Page, for pages filled
 * by hand and downloaded from a fixture server, and Crawling, for pages that crawl a LocalService
 * through their dialog. Make() and MakeCrawling() hide the differences between the pages behind
 * pointers and callables, so a case needs only a Kind. init() gives each case a new sandbox
 * pointed at the fixture server; MemberService() points it at the local service instead and has to
 * run before the page crawls. The finish sound is replaced by a counter, and waiting for `chimes`
 * is how a case learns that a batch has ended.
 */
#include "AuthorBatchWidget.h"
#include "AuthorTesting.h"
#include "BatchDownload.h"
#include "BatchFolder.h"
#include "Comm.h"
#include "BatchPagePiece.h"
#ifdef BRINDLEX_HAVE_CLI
#include "CliRun.h"
#endif
#include "DownloadFixture.h"
#include "FinishSound.h"
#include "FixtureServer.h"
#include "Prompt.h"
#include "RightBatchVideo.h"
#include "RightExport.h"
#include "RightFollowAuthor.h"
#include "SandboxDir.h"
#include "ServiceConfig.h"
#include "ShowVideoNum.h"
#include "Timing.h"
#include "WebTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>
#include <QtTest>
#include <functional>
#include <memory>

// The three batch result pages share one piece for everything around the
// batch download; each case here runs on all three, so they cannot drift.
namespace {

// Not every kind fits both builders: Make() has no Export, as that page has no batch, and
// MakeCrawling() has no Author, as that page crawls from a link. Either one stops the program on
// the wrong kind.
enum class Kind { Catalogue, Author, Follow, Export };

// The column of the download state, which has the same place on the three pages with a batch.
constexpr int StatusColumn = 9;

}

// Lets Kind travel in a QVariant, which QTest::addColumn and QFETCH need. It has to stand outside
// any namespace and before its first use as a test column.
Q_DECLARE_METATYPE(Kind)

namespace {

// The link is made from the title, and the title is also the name of the media file: a row "good"
// is downloaded from /m/good, so a case steers each row by setting that reply.
QJsonObject Video(const QString &title)
{
    return QJsonObject{{"title", title},          {"go_detail_count", "10"}, {"comments_count", "3"},
                       {"digg_count", "2"},       {"tag_c", "娱乐"},          {"platform_name", "西瓜"},
                       {"author_name", "作者甲"}, {"durationStr", "01:00"},  {"behot_time", "2021-03-05 10:00:00"},
                       {"url", DownloadFixture::Link(title)}, {"is_original", "0"}};
}

// Holds a page and the ways to work it. The plain pointers and the callables refer to the object
// that `widget` owns, so they are valid while it lives; moving the record leaves them intact,
// because the widget itself stays where it is.
struct Page {
    std::unique_ptr<QWidget> widget;
    QTableWidget *table = nullptr;
    BatchPagePiece *piece = nullptr;
    std::function<void(const QJsonObject &)> add;
    // The crawl dialog's start button.
    std::function<void()> newCrawl;
    const char *clearButton = nullptr;

    template <typename T>
    T *Child(const char *name) const { return widget->findChild<T *>(name); }
    QString Status(int row) const { return table->item(row, StatusColumn)->text(); }
};

// Builds the page without folder or rows; Ready() adds both. Each branch sets the callables to the
// page's own methods, since the three classes name them differently.
Page Make(Kind kind)
{
    Page page;
    switch (kind) {
    case Kind::Catalogue: {
        auto *widget = new RightBatchVideo;
        page.widget.reset(widget);
        page.piece = widget->Piece();
        page.add = [widget](const QJsonObject &row) { widget->AddTableVideo(row); };
        page.newCrawl = [widget] { widget->StatrCrawleVideo(); };
        page.clearButton = "pushButton_3";
        break;
    }
    case Kind::Author: {
        auto *widget = new AuthorBatchWidget;
        page.widget.reset(widget);
        page.piece = widget->Piece();
        page.add = [widget](const QJsonObject &row) { widget->InsertVideoAuthorTable(row); };
        page.newCrawl = [widget] { widget->StartCrawleAuthorThread(0); };
        page.clearButton = "pushButton_4";
        break;
    }
    case Kind::Follow: {
        auto *widget = new RightFollowAuthor;
        page.widget.reset(widget);
        page.piece = widget->Piece();
        page.add = [widget](const QJsonObject &row) { widget->AddTableUserVideo(row); };
        page.newCrawl = [widget] { widget->StatrCrawleVideo(); };
        page.clearButton = "pushButton_3";
        break;
    }
    case Kind::Export:
        qFatal("the export page has no batch");
    }
    // The followed-authors page names its table differently from the others.
    page.table = page.widget->findChild<QTableWidget *>(kind == Kind::Follow ? "VideoListTableWidget" : "tableWidget");
    return page;
}

// A result page that crawls the local service through its dialog.
struct Crawling {
    // Owns the page; the other members are reached through it and must not be used after it is
    // gone.
    std::unique_ptr<QWidget> widget;
    QTableWidget *table = nullptr;
    ShowVideoNum *dialog = nullptr;
    // Null on the export page, which downloads nothing.
    BatchPagePiece *piece = nullptr;
    std::function<bool()> running;

    QString State() const { return dialog->findChild<QLabel *>("stateLabel")->text(); }
    bool StateIsRed() const { return dialog->findChild<QLabel *>("stateLabel")->styleSheet().contains("red"); }
    QStringList Titles() const
    {
        // Reads the items of column 0, so each row needs one there. The author page, with its
        // title widgets in that column, is never built as a Crawling.
        QStringList titles;
        for (int row = 0; row < table->rowCount(); ++row)
            titles << table->item(row, 0)->text();
        return titles;
    }
    // Sends the dialog's own start signal, so the crawl begins as if the user had started it
    // there.
    void Crawl() const { emit dialog->Send2StatrCrawle(); }
};

// `wanted`: the entry of the page's count choice; every page asks from far back.
Crawling MakeCrawling(Kind kind, const QString &folder, int wanted)
{
    // `count` and `since` hold a reference to this local record and look into its widget, so they
    // may be called only once a branch below has set it.
    Crawling page;
    const auto count = [&page, wanted] {
        auto *choice = page.widget->findChild<QComboBox *>("comboBox_2");
        // The entry is found by its data, not its text. A number that is not on offer gives index
        // -1 and leaves the box without a choice, so `wanted` has to be one of the page's entries.
        choice->setCurrentIndex(choice->findData(wanted));
    };
    const auto since = [&page](const char *name) {
        // Puts the start date at 1 January 2000, so that the date does not shut out the rows of
        // the local service.
        page.widget->findChild<QDateTimeEdit *>(name)->setDate(QDate(2000, 1, 1));
    };
    switch (kind) {
    case Kind::Catalogue: {
        auto *widget = new RightBatchVideo;
        page.widget.reset(widget);
        page.dialog = widget->CrawlDialog();
        page.piece = widget->Piece();
        page.running = [widget] { return widget->CrawlRunning(); };
        since("dateTimeEdit_2");
        break;
    }
    case Kind::Export: {
        auto *widget = new RightExport;
        page.widget.reset(widget);
        page.dialog = widget->CrawlDialog();
        page.running = [widget] { return widget->CrawlRunning(); };
        since("dateTimeEdit_2");
        break;
    }
    case Kind::Follow: {
        auto *widget = new RightFollowAuthor;
        page.widget.reset(widget);
        page.dialog = widget->CrawlDialog();
        page.piece = widget->Piece();
        page.running = [widget] { return widget->CrawlRunning(); };
        since("strTime");
        break;
    }
    case Kind::Author:
        qFatal("the author page crawls one author's link");
    }
    count();
    // A page without a folder field is left as it is, which is why serviceLostMidCrawl() can pass
    // an empty folder for the export page.
    if (auto *field = page.widget->findChild<QLineEdit *>("fileCode"))
        field->setText(folder);
    page.table = page.widget->findChild<QTableWidget *>(kind == Kind::Follow ? "VideoListTableWidget" : "tableWidget");
    return page;
}

}

class TestBatchPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Timing::set(Timing::scaled(100));
        FinishSound::SetPlayer([this](const QString &, double) { ++chimes; });
    }
    void init()
    {
        chimes = 0;
        // The answerer reads `answer` at the moment of each prompt, so a case can switch from No
        // to Yes halfway through.
        answer = QMessageBox::Yes;
        Prompt::ClearHistory();
        Prompt::SetAnswerer([this](const Prompt::Shown &) { return answer; });
        // Qt Test calls init() before every data row, so each page kind starts with an empty
        // directory of its own. The server is not replaced, only its analysis replies are set
        // again.
        sandbox = std::make_unique<SandboxDir>();
        sandbox->copyShippedConfig();
        sandbox->useService(server.url());
        DownloadFixture::ServeAnalysis(server);
        QVERIFY(QDir(sandbox->path()).mkpath("videos"));
    }
    void cleanup()
    {
        // The pages are local to their cases and already gone here, so none of them outlives the
        // directory it works in.
        sandbox.reset();
    }

    void pages_data();
    // Qt Test finds the data of a case by its name plus "_data", so each case needs its own
    // function even where the rows are the same.
    void endedBatchLeavesStartReady_data() { pages_data(); }
    void endedBatchLeavesStartReady();
    void newCrawlOrClearAsksWhileABatchRuns_data() { pages_data(); }
    void newCrawlOrClearAsksWhileABatchRuns();
    void startAgainRetriesOnlyWhatFailed_data() { pages_data(); }
    void startAgainRetriesOnlyWhatFailed();
    void rowMenuOffersRetryAndFailedLinks_data() { pages_data(); }
    void rowMenuOffersRetryAndFailedLinks();
    void folderChosenElsewhereShowsWhenThePageIsShown();
    void sizeLimitSkipsAndIsNotRetried_data();
    void sizeLimitSkipsAndIsNotRetried();
    void lostServiceKeepsTheTable_data();
    void lostServiceKeepsTheTable();
    void serviceLostMidCrawl();
    void fewerRowsThanAskedAreDownloaded_data();
    void fewerRowsThanAskedAreDownloaded();
    void commandLineExportHoldsTheTablesCells_data();
    void commandLineExportHoldsTheTablesCells();

private:
    Page Ready(Kind kind, const QStringList &titles);
    // The local service with the demo member signed in, the sandbox on it.
    // The service with the demo member signed in; null with why in `failure`.
    std::unique_ptr<LocalService> MemberService(QString &failure);

    // Shared by all cases and not replaced in init(). Cases that check for missing requests
    // therefore compare with a count taken shortly before, not with zero.
    FixtureServer server;
    std::unique_ptr<SandboxDir> sandbox;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    int chimes = 0;
};

void TestBatchPages::pages_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("catalogue") << Kind::Catalogue;
    QTest::newRow("author") << Kind::Author;
    QTest::newRow("follow") << Kind::Follow;
}

// Fills in the folder and the rows but starts nothing, so a case can still set replies or limits
// before it clicks.
Page TestBatchPages::Ready(Kind kind, const QStringList &titles)
{
    Page page = Make(kind);
    page.Child<QLineEdit>("fileCode")->setText(sandbox->filePath("videos"));
    for (const QString &title : titles)
        page.add(Video(title));
    return page;
}

void TestBatchPages::endedBatchLeavesStartReady()
{
    QFETCH(Kind, kind);
    server.setReply("/m/a", DownloadFixture::MediaReply(DownloadFixture::Media(40000, 1)));
    Page page = Ready(kind, {"a"});
    auto *start = page.Child<QPushButton>("StatrVideoDown");
    auto *pause = page.Child<QPushButton>("StopVideoDown");
    page.widget->show();
    start->click();
    // Checked without waiting: the start button must be locked within the click itself, or a
    // second click could start another batch.
    QVERIFY(!start->isEnabled());
    QVERIFY(!pause->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 1, 30000);
    // After the chime nothing is polled, so the status and both buttons must be settled by the
    // time the sound plays.
    QCOMPARE(page.Status(0), QString("100%"));
    QVERIFY(start->isEnabled());
    QVERIFY(pause->isHidden());
    QCOMPARE(pause->text(), QString("暂停下载"));
}

void TestBatchPages::newCrawlOrClearAsksWhileABatchRuns()
{
    QFETCH(Kind, kind);
    FixtureServer::Reply slow = DownloadFixture::MediaReply(DownloadFixture::Media(40000, 2));
    // The media request is never answered, so the batch cannot end by itself and is sure to be
    // running when each question is asked.
    slow.neverAnswer = true;
    server.setReply("/m/slow", slow);
    Page page = Ready(kind, {"slow"});
    page.widget->show();
    page.Child<QPushButton>("StatrVideoDown")->click();
    QVERIFY(page.piece->Batch()->IsRunning());

    // 否 leaves batch and table as they are.
    answer = QMessageBox::No;
    page.newCrawl();
    QCOMPARE(Prompt::History().last().text, BatchPagePiece::NewCrawlQuestion);
    page.Child<QPushButton>(page.clearButton)->click();
    QCOMPARE(Prompt::History().last().text, BatchPagePiece::ClearQuestion);
    QVERIFY(page.piece->Batch()->IsRunning());
    QCOMPARE(page.table->rowCount(), 1);
    QVERIFY(!page.Child<QPushButton>("StopVideoDown")->isHidden());

    // 是 stops it and empties the table.
    answer = QMessageBox::Yes;
    page.Child<QPushButton>(page.clearButton)->click();
    // Stopping takes effect within the click: the batch, the table and the buttons are checked at
    // once, with no event loop in between.
    QVERIFY(!page.piece->Batch()->IsRunning());
    QCOMPARE(page.table->rowCount(), 0);
    QVERIFY(page.Child<QPushButton>("StatrVideoDown")->isEnabled());
    QVERIFY(page.Child<QPushButton>("StopVideoDown")->isHidden());
    // Nothing runs any more: a clear asks the plain question.
    page.add(Video("x"));
    page.Child<QPushButton>(page.clearButton)->click();
    QCOMPARE(Prompt::History().last().text, QString("是否要清空视频列表"));
    // The stopped download may still hold a pool thread. Waiting for it keeps it from running on
    // into the next case, after the page and the sandbox are gone.
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

void TestBatchPages::startAgainRetriesOnlyWhatFailed()
{
    QFETCH(Kind, kind);
    const QByteArray good = DownloadFixture::Media(40000, 3);
    const QByteArray late = DownloadFixture::Media(30000, 4);
    server.setReply("/m/good", DownloadFixture::MediaReply(good));
    FixtureServer::Reply missing;
    // The analysis of this row succeeds and only its media file is missing, so the failure comes
    // from the download.
    missing.status = 404;
    server.setReply("/m/late", missing);
    Page page = Ready(kind, {"good", "late"});
    auto *start = page.Child<QPushButton>("StatrVideoDown");
    start->click();
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 1, 60000);
    QCOMPARE(page.Status(0), QString("100%"));
    QVERIFY(page.Status(1) != "100%");
    QVERIFY(start->isEnabled());

    server.setReply("/m/late", DownloadFixture::MediaReply(late));
    // Taken after the first batch, since "good" has been fetched by then; an unchanged count shows
    // that the second start left the finished row alone.
    const int goodFetches = server.requests("/m/good").size();
    start->click();
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 2, 60000);
    QCOMPARE(page.Status(0), QString("100%"));
    QCOMPARE(page.Status(1), QString("100%"));
    QCOMPARE(server.requests("/m/good").size(), goodFetches);
    QDir videos(sandbox->filePath("videos"));
    QStringList files;
    // Looks into subfolders too, so a second copy of "good" would be found wherever it was saved.
    QDirIterator walk(videos.path(), {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << QFileInfo(walk.next()).fileName();
    // The directory walk has no fixed order, so the names are sorted before they are compared.
    files.sort();
    QCOMPARE(files, (QStringList{"good.mp4", "late.mp4"}));
}

void TestBatchPages::rowMenuOffersRetryAndFailedLinks()
{
    QFETCH(Kind, kind);
    FixtureServer::Reply missing;
    missing.status = 404;
    server.setReply("/m/gone", missing);
    Page page = Ready(kind, {"gone"});
    std::unique_ptr<QMenu> before(page.piece->ContextMenu(0));
    // Nothing has been tried yet, so there are no failed links to copy; the entry is there but
    // disabled.
    QVERIFY(!before->findChild<QAction *>("copyFailedLinks")->isEnabled());
    page.Child<QPushButton>("StatrVideoDown")->click();
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 1, 60000);

    // The menu is built for the state at the time of the call and belongs to the caller, so it is
    // asked for again after the batch.
    std::unique_ptr<QMenu> menu(page.piece->ContextMenu(0));
    QVERIFY(menu->findChild<QAction *>("retryRow")->isEnabled());
    QVERIFY(menu->findChild<QAction *>("openRowFolder"));
    QAction *copy = menu->findChild<QAction *>("copyFailedLinks");
    QVERIFY(copy->isEnabled());
    copy->trigger();
    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied.startsWith(DownloadFixture::Link("gone") + "\t"), qPrintable(copied));
    // A copied line is the link, a tab and the reason. section('\t', 1) takes what follows the
    // first tab, so this checks that a reason is given without fixing its wording.
    QVERIFY(copied.section('\t', 1).size() > 0);

    server.setReply("/m/gone", DownloadFixture::MediaReply(DownloadFixture::Media(20000, 5)));
    // Retrying one row is a batch of its own and ends with its own sound, hence the wait for a
    // second chime.
    menu->findChild<QAction *>("retryRow")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 2, 60000);
    QCOMPARE(page.Status(0), QString("100%"));
    // -1 means that no row was clicked: the retry entry is left out, while the entry for failed
    // links concerns the whole table and stays. It is disabled again because the only failed row
    // has since succeeded.
    std::unique_ptr<QMenu> after(page.piece->ContextMenu(-1));
    QVERIFY(!after->findChild<QAction *>("retryRow"));
    QVERIFY(!after->findChild<QAction *>("copyFailedLinks")->isEnabled());
}

void TestBatchPages::folderChosenElsewhereShowsWhenThePageIsShown()
{
    // Uses Make() and not Ready(), because Ready() would write a folder into the field that has to
    // start empty.
    Page built = Make(Kind::Follow);
    auto *field = built.Child<QLineEdit>("fileCode");
    QCOMPARE(field->text(), QString());
    // Another page remembers a folder after this one was built.
    Comm().SetConfigValue(ServiceConfig::SettingsFile, QStringLiteral("/addFile/BatchFielDir"), sandbox->filePath("videos"));
    QCOMPARE(BatchFolder::Stored(), sandbox->filePath("videos"));
    // The page reads the stored folder when it is shown, not only when it is built; otherwise it
    // would keep the empty text from before.
    built.widget->show();
    QCOMPARE(field->text(), sandbox->filePath("videos"));
}

void TestBatchPages::sizeLimitSkipsAndIsNotRetried_data()
{
    // The followed-authors page has no size field.
    QTest::addColumn<Kind>("kind");
    QTest::newRow("catalogue") << Kind::Catalogue;
    QTest::newRow("author") << Kind::Author;
}

void TestBatchPages::sizeLimitSkipsAndIsNotRetried()
{
    QFETCH(Kind, kind);
    // The file has 3 * 1024 * 1024 = 3145728 bytes, well above the limit of 1 typed in below;
    // "late" fails for another reason, so skipped and failed rows can be told apart.
    server.setReply("/m/big", DownloadFixture::MediaReply(DownloadFixture::Media(3 * 1024 * 1024, 6)));
    FixtureServer::Reply missing;
    missing.status = 404;
    server.setReply("/m/late", missing);
    Page page = Ready(kind, {"big", "late"});
    page.Child<QLineEdit>("lineEdit_4")->setText("1");
    auto *start = page.Child<QPushButton>("StatrVideoDown");
    start->click();
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 1, 60000);
    QCOMPARE(page.Status(0), QString("超过大小限制"));
    // Skipped by the user's own rule: not among the failures to copy.
    std::unique_ptr<QMenu> menu(page.piece->ContextMenu(-1));
    menu->findChild<QAction *>("copyFailedLinks")->trigger();
    QVERIFY(!QApplication::clipboard()->text().contains(DownloadFixture::Link("big")));
    QVERIFY(QApplication::clipboard()->text().contains(DownloadFixture::Link("late")));

    // "开始下载" again takes the failed row only; the big one is not asked for.
    server.setReply("/m/late", DownloadFixture::MediaReply(DownloadFixture::Media(20000, 7)));
    // Counts what the first batch asked for, which may include a request made to learn the size;
    // the second start must add none.
    const int bigFetches = server.requests("/m/big").size();
    start->click();
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 2, 60000);
    QCOMPARE(page.Status(1), QString("100%"));
    QCOMPARE(page.Status(0), QString("超过大小限制"));
    QCOMPARE(server.requests("/m/big").size(), bigFetches);
    const QStringList files = QDir(sandbox->filePath("videos")).entryList(QDir::Files);
    // The folder holds the one finished file, so nothing of the skipped video is left behind.
    QCOMPARE(files, QStringList{"late.mp4"});
}

std::unique_ptr<LocalService> TestBatchPages::MemberService(QString &failure)
{
    auto service = std::make_unique<LocalService>();
    if (service->isReady()) {
        // Points the sandbox at this service in place of the fixture server, and does so before
        // the sign-in.
        sandbox->useService(service->baseUrl());
        AuthorTesting::UseMember();
    }
    // Also called when the service did not come up, so that `failure` gets its text on that path
    // too. The callers test the pointer and print `failure`.
    if (service->signInDemoMember(&failure).isEmpty())
        return nullptr;
    return service;
}

void TestBatchPages::lostServiceKeepsTheTable_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("catalogue") << Kind::Catalogue;
    QTest::newRow("export") << Kind::Export;
    QTest::newRow("follow") << Kind::Follow;
}

void TestBatchPages::lostServiceKeepsTheTable()
{
    QFETCH(Kind, kind);
    QString failure;
    std::unique_ptr<LocalService> service = MemberService(failure);
    QVERIFY2(service, qPrintable(failure));
    Crawling page = MakeCrawling(kind, sandbox->filePath("videos"), 100);
    page.widget->show();
    page.Crawl();
    QTRY_VERIFY_WITH_TIMEOUT(!page.running(), 30000);
    QVERIFY2(page.State().startsWith("抓取已完成"), qPrintable(page.State()));
    // Kept for comparison: the failed crawl must leave the same titles in the same order, so the
    // table may not be emptied before the service has answered.
    const QStringList found = page.Titles();
    QVERIFY(!found.isEmpty());

    // The service goes away; the next crawl says so and changes nothing else.
    service->kill();
    // Asks for the automatic download where the page has a batch. Without it the check that no
    // batch runs after the failure would prove nothing.
    page.dialog->findChild<QCheckBox *>("isWanStart")->setChecked(page.piece != nullptr);
    page.Crawl();
    QTRY_VERIFY_WITH_TIMEOUT(!page.running(), 30000);
    QCOMPARE(page.State(), QString("网络错误"));
    QVERIFY(page.StateIsRed());
    QCOMPARE(page.Titles(), found);
    // No automatic download after a failed crawl.
    if (page.piece)
        QVERIFY(!page.piece->Batch()->IsRunning());
    // No sound at all means that no batch ended during either crawl, not even a short one that is
    // over by now.
    QCOMPARE(chimes, 0);
    QVERIFY2(Prompt::History().isEmpty(), qPrintable(Prompt::History().value(0).text));
}

void TestBatchPages::serviceLostMidCrawl()
{
    // Slow pacing, so the service can be stopped after the first row and
    // before the crawl asks its second page (half a second later).
    Timing::set(Timing::scaled(2));
    QString failure;
    std::unique_ptr<LocalService> service = MemberService(failure);
    QVERIFY2(service, qPrintable(failure));
    // 600 rows are asked for and a page of the listing has at most 100, so the crawl needs a
    // second request, and that one has to fail.
    Crawling page = MakeCrawling(Kind::Export, {}, 600);
    // The video zone on every platform holds more than one page of rows.
    page.widget->findChild<QPushButton *>("platform2")->click();
    page.widget->show();
    page.Crawl();
    QTRY_VERIFY_WITH_TIMEOUT(page.table->rowCount() > 0, 30000);
    // Comes as soon as the first rows are in the table, inside the pause before the next page.
    service->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!page.running(), 30000);
    // The pacing is shared by the whole program, so it is set back for the cases that follow.
    Timing::set(Timing::scaled(100));
    QCOMPARE(page.State(), QString("网络错误"));
    QVERIFY(page.StateIsRed());
    // The rows that came stay, and they are one page at most.
    QVERIFY(page.table->rowCount() > 0);
    QVERIFY(page.table->rowCount() <= 100);
}

void TestBatchPages::fewerRowsThanAskedAreDownloaded_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("catalogue") << Kind::Catalogue;
    QTest::newRow("follow") << Kind::Follow;
}

void TestBatchPages::fewerRowsThanAskedAreDownloaded()
{
    QFETCH(Kind, kind);
    QString failure;
    std::unique_ptr<LocalService> service = MemberService(failure);
    QVERIFY2(service, qPrintable(failure));
    // Far more than either listing holds.
    Crawling page = MakeCrawling(kind, sandbox->filePath("videos"), kind == Kind::Follow ? 5000 : 600);
    // Set before the crawl, because the download is to start by itself when the crawl ends.
    page.dialog->findChild<QCheckBox *>("isWanStart")->setChecked(true);
    page.widget->show();
    page.Crawl();
    QTRY_VERIFY_WITH_TIMEOUT(!page.running(), 30000);
    // The number depends on what the local service holds, so the checks below are built from it:
    // 40 rows found out of 600 would read "40/600".
    const int found = page.table->rowCount();
    QVERIFY(found > 0);
    QCOMPARE(page.dialog->findChild<QLabel *>("videoNum")->text(),
             QStringLiteral("%1/%2").arg(found).arg(kind == Kind::Follow ? 5000 : 600));
    // The automatic download starts on the rows found, and says so.
    QCOMPARE(page.State(), QString("抓取已完成，开始自动下载"));
    QVERIFY(!page.StateIsRed());
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 1, 120000);
    // Each row must finish, since a batch also plays its sound when some of its rows have failed.
    for (int row = 0; row < found; ++row)
        QTRY_COMPARE(page.table->item(row, StatusColumn)->text(), QString("100%"));
    QVERIFY2(Prompt::History().isEmpty(), qPrintable(Prompt::History().value(0).text));
}

void TestBatchPages::commandLineExportHoldsTheTablesCells_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("catalogue") << Kind::Catalogue;
    QTest::newRow("follow") << Kind::Follow;
}

void TestBatchPages::commandLineExportHoldsTheTablesCells()
{
#ifdef BRINDLEX_HAVE_CLI
    QFETCH(Kind, kind);
    // Rows as the service sends them, and one it never should: a key
    // missing and a number where text belongs.
    QJsonObject odd = Video("丙");
    // The page and the command line each turn the row into text on their own. The missing author
    // and the numeric count check that they also agree on values that are not text.
    odd.remove("author_name");
    odd["digg_count"] = 7;
    const QList<QJsonObject> found{Video("甲"), Video("乙"), odd};
    Page page = Make(kind);
    for (const QJsonObject &row : found)
        page.add(row);

    QStringList header;
    QList<QStringList> rows;
    // Works from the same objects that were added to the page, and fills `header` and `rows`
    // without using the page.
    CliRun::ExportTable(kind == Kind::Follow ? CliOptions::Command::Followed : CliOptions::Command::Search, found, header,
                        rows);

    // What the page shows, read off its table: every column but the
    // download ones, the hidden address standing in the link column.
    const auto heading = [&page](int column) { return page.table->horizontalHeaderItem(column)->text(); };
    int address = -1;
    QList<int> columns;
    // Sorts the columns by heading and not by number, because the pages need not have the same
    // columns. The hidden address is remembered but not listed, as the export puts it under the
    // link heading.
    for (int column = 0; column < page.table->columnCount(); ++column) {
        if (heading(column) == QStringLiteral("隐藏链接"))
            address = column;
        else if (!QStringList{"下载状态", "大小", "速度"}.contains(heading(column)))
            columns << column;
    }
    QVERIFY(address >= 0);
    QStringList shownHeader;
    for (int column : qAsConst(columns))
        shownHeader << heading(column);
    QList<QStringList> shownRows;
    for (int row = 0; row < page.table->rowCount(); ++row) {
        // The link column shows only a label, so its cell is read from the address column of the
        // same row; the other cells are taken as shown.
        QStringList cells;
        for (int column : qAsConst(columns))
            cells << page.table->item(row, heading(column) == QStringLiteral("链接") ? address : column)->text();
        shownRows << cells;
    }
    QCOMPARE(header, shownHeader);
    QCOMPARE(rows, shownRows);
    // Guards against comparing the wrong page: heading 4 is the platform for followed authors and
    // the field for the catalogue.
    QCOMPARE(header.value(4), kind == Kind::Follow ? QStringLiteral("平台") : QStringLiteral("领域"));
    // Index 8 is the link column, which lies before the download columns that were left out, so
    // its number is the same as in the table. It must hold the real address and not the label.
    QCOMPARE(rows.value(0).value(8), DownloadFixture::Link("甲"));
#else
    QSKIP("the command-line program is not part of this build");
#endif
}

BRINDLEX_WEB_TEST_MAIN(TestBatchPages)
#include "tst_batchpages.moc"
