#include "AuthorBatchWidget.h"
#include "BatchDownload.h"
#include "BatchFolder.h"
#include "Comm.h"
#include "BatchPagePiece.h"
#include "DownloadFixture.h"
#include "FinishSound.h"
#include "FixtureServer.h"
#include "Prompt.h"
#include "RightBatchVideo.h"
#include "RightFollowAuthor.h"
#include "SandboxDir.h"
#include "ServiceConfig.h"
#include "Timing.h"
#include "WebTestSupport.h"

#include <QAction>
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

enum class Kind { Catalogue, Author, Follow };

constexpr int StatusColumn = 9;

}

Q_DECLARE_METATYPE(Kind)

namespace {

QJsonObject Video(const QString &title)
{
    return QJsonObject{{"title", title},          {"go_detail_count", "10"}, {"comments_count", "3"},
                       {"digg_count", "2"},       {"tag_c", "娱乐"},          {"platform_name", "西瓜"},
                       {"author_name", "作者甲"}, {"durationStr", "01:00"},  {"behot_time", "2021-03-05 10:00:00"},
                       {"url", DownloadFixture::Link(title)}, {"is_original", "0"}};
}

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
    }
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
        answer = QMessageBox::Yes;
        Prompt::ClearHistory();
        Prompt::SetAnswerer([this](const Prompt::Shown &) { return answer; });
        sandbox = std::make_unique<SandboxDir>();
        sandbox->copyShippedConfig();
        sandbox->useService(server.url());
        DownloadFixture::ServeAnalysis(server);
        QVERIFY(QDir(sandbox->path()).mkpath("videos"));
    }
    void cleanup()
    {
        sandbox.reset();
    }

    void pages_data();
    void endedBatchLeavesStartReady_data() { pages_data(); }
    void endedBatchLeavesStartReady();
    void newCrawlOrClearAsksWhileABatchRuns_data() { pages_data(); }
    void newCrawlOrClearAsksWhileABatchRuns();
    void startAgainRetriesOnlyWhatFailed_data() { pages_data(); }
    void startAgainRetriesOnlyWhatFailed();
    void rowMenuOffersRetryAndFailedLinks_data() { pages_data(); }
    void rowMenuOffersRetryAndFailedLinks();
    void folderChosenElsewhereShowsWhenThePageIsShown();

private:
    Page Ready(Kind kind, const QStringList &titles);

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
    QVERIFY(!start->isEnabled());
    QVERIFY(!pause->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 1, 30000);
    QCOMPARE(page.Status(0), QString("100%"));
    QVERIFY(start->isEnabled());
    QVERIFY(pause->isHidden());
    QCOMPARE(pause->text(), QString("暂停下载"));
}

void TestBatchPages::newCrawlOrClearAsksWhileABatchRuns()
{
    QFETCH(Kind, kind);
    FixtureServer::Reply slow = DownloadFixture::MediaReply(DownloadFixture::Media(40000, 2));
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
    QVERIFY(!page.piece->Batch()->IsRunning());
    QCOMPARE(page.table->rowCount(), 0);
    QVERIFY(page.Child<QPushButton>("StatrVideoDown")->isEnabled());
    QVERIFY(page.Child<QPushButton>("StopVideoDown")->isHidden());
    // Nothing runs any more: a clear asks the plain question.
    page.add(Video("x"));
    page.Child<QPushButton>(page.clearButton)->click();
    QCOMPARE(Prompt::History().last().text, QString("是否要清空视频列表"));
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

void TestBatchPages::startAgainRetriesOnlyWhatFailed()
{
    QFETCH(Kind, kind);
    const QByteArray good = DownloadFixture::Media(40000, 3);
    const QByteArray late = DownloadFixture::Media(30000, 4);
    server.setReply("/m/good", DownloadFixture::MediaReply(good));
    FixtureServer::Reply missing;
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
    const int goodFetches = server.requests("/m/good").size();
    start->click();
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 2, 60000);
    QCOMPARE(page.Status(0), QString("100%"));
    QCOMPARE(page.Status(1), QString("100%"));
    QCOMPARE(server.requests("/m/good").size(), goodFetches);
    QDir videos(sandbox->filePath("videos"));
    QStringList files;
    QDirIterator walk(videos.path(), {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << QFileInfo(walk.next()).fileName();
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
    QVERIFY(!before->findChild<QAction *>("copyFailedLinks")->isEnabled());
    page.Child<QPushButton>("StatrVideoDown")->click();
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 1, 60000);

    std::unique_ptr<QMenu> menu(page.piece->ContextMenu(0));
    QVERIFY(menu->findChild<QAction *>("retryRow")->isEnabled());
    QVERIFY(menu->findChild<QAction *>("openRowFolder"));
    QAction *copy = menu->findChild<QAction *>("copyFailedLinks");
    QVERIFY(copy->isEnabled());
    copy->trigger();
    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied.startsWith(DownloadFixture::Link("gone") + "\t"), qPrintable(copied));
    QVERIFY(copied.section('\t', 1).size() > 0);

    server.setReply("/m/gone", DownloadFixture::MediaReply(DownloadFixture::Media(20000, 5)));
    menu->findChild<QAction *>("retryRow")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 2, 60000);
    QCOMPARE(page.Status(0), QString("100%"));
    std::unique_ptr<QMenu> after(page.piece->ContextMenu(-1));
    QVERIFY(!after->findChild<QAction *>("retryRow"));
    QVERIFY(!after->findChild<QAction *>("copyFailedLinks")->isEnabled());
}

void TestBatchPages::folderChosenElsewhereShowsWhenThePageIsShown()
{
    Page built = Make(Kind::Follow);
    auto *field = built.Child<QLineEdit>("fileCode");
    QCOMPARE(field->text(), QString());
    // Another page remembers a folder after this one was built.
    Comm().SetConfigValue(ServiceConfig::SettingsFile, QStringLiteral("/addFile/BatchFielDir"), sandbox->filePath("videos"));
    QCOMPARE(BatchFolder::Stored(), sandbox->filePath("videos"));
    built.widget->show();
    QCOMPARE(field->text(), sandbox->filePath("videos"));
}

BRINDLEX_WEB_TEST_MAIN(TestBatchPages)
#include "tst_batchpages.moc"
