/*
 * Drives AuthorBatchWidget through its buttons, its public methods and the signals of its crawl
 * dialog, with a FixtureServer answering in place of the service. A crawl asks
 * /piliang/get_new_author_info.php, follows the address in the reply and fills the table; the
 * filter, the export and the batch download then work on those rows. init() resets the member, the
 * prompts and the chime count before each case. A case then makes its sandbox, and points it at
 * the server if it uses one, before it builds the page. The dialog is a window without a parent,
 * so the helpers look for it across the whole application.
 */
#include "AuthorBatchWidget.h"
#include "AuthorTesting.h"
#include "BatchDownload.h"
#include "DownloadFixture.h"
#include "FileChooserAnswer.h"
#include "FinishSound.h"
#include "FixtureServer.h"
#include "GetWebLogin.h"
#include "PlatformLogin.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "ShowAuthorVideo.h"
#include "TableProgressTitle.h"
#include "Timing.h"
#include "WebTestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCodec>

namespace {

QJsonObject Video(const QString &title, const QString &plays = "10", const QString &time = "2021-03-05 10:00:00",
                  const QString &url = QString())
{
    return QJsonObject{{"title", title},         {"go_detail_count", plays}, {"comments_count", "3"}, {"digg_count", "2"},
                       {"tag_c", "娱乐"},         {"author_name", "作者甲"},   {"durationStr", "01:00"}, {"behot_time", time},
                       {"url", url.isEmpty() ? "http://share/" + title : url}, {"is_original", "0"}};
}

QTableWidget *TableOf(AuthorBatchWidget &page)
{
    return page.findChild<QTableWidget *>("tableWidget");
}

// Goes through TitleOfRow() and not the cells of column 0, because the first 200 rows show their
// title in a cell widget.
QStringList Titles(AuthorBatchWidget &page)
{
    QStringList titles;
    for (int row = 0; row < TableOf(page)->rowCount(); ++row)
        titles << page.TitleOfRow(row);
    return titles;
}

// Takes the first dialog found, so a case must keep a single page alive. Without a page this is
// null, and DialogText() uses it unchecked.
ShowAuthorVideo *DialogOf()
{
    return AuthorTesting::TopLevel<ShowAuthorVideo>();
}

QString DialogText(const char *name)
{
    return DialogOf()->findChild<QLabel *>(name)->text();
}

}

class TestAuthorPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Shortens the program's own waits, so that crawls and batches end well within the QTRY
        // timeouts.
        Timing::set(Timing::scaled(100));
        // Replaces the sound played at the end of a batch by a counter; the batch cases wait for
        // `chimes` to know that a batch has ended.
        FinishSound::SetPlayer([this](const QString &, double) { ++chimes; });
    }
    void init()
    {
        Prompt::ClearHistory();
        // Answers every prompt with Yes at once, so that no message box can block a case; what was
        // asked stays in Prompt::History().
        Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Yes; });
        AuthorTesting::UseMember();
        chimes = 0;
    }

    void emptyLinkAndEmptyTableAreRefused();
    void crawlFillsTheTableThroughTheDialog();
    void refusedCrawlShowsTheTextInRed();
    void loginRequestOpensTheWindowAndRestartsInLoginMode();
    void titleCellsStopAtRow200();
    void filterHidesShowsAndDeletes();
    void exportWritesTitleAndTwelveColumnsUnderTheirHeadings();
    void batchDownloadsEveryRowIntoTheFolder();
    void reportsOfDeletedRowsReachNoOtherRow();

private:
    int chimes = 0;
};

void TestAuthorPage::emptyLinkAndEmptyTableAreRefused()
{
    const SandboxDir sandbox;
    AuthorBatchWidget page;
    // Each of the three actions must stop at its own check and leave one prompt, so the history
    // holds three entries in call order. The dialog must not open for an empty link.
    page.StatrCrawleAuthor();
    page.StatrDownVideo();
    page.ExportExcel();
    QStringList texts;
    for (const Prompt::Shown &shown : Prompt::History())
        texts << shown.title + "/" + shown.text;
    QCOMPARE(texts, (QStringList{"错误/作者视频链接不能为空", "错误/还没有要下载的视频", "错误/还没有要导出的数据，请抓取完之后导出"}));
    QVERIFY(!DialogOf()->isVisible());
}

void TestAuthorPage::crawlFillsTheTableThroughTheDialog()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    QJsonArray rows;
    for (int i = 0; i < 12; ++i)
        rows.append(Video(QStringLiteral("v%1").arg(i)));
    // The first reply holds no rows. With state 1 its "mess" is the address to crawl next, here
    // /page1, and that reply carries the twelve rows.
    server.setReply("/piliang/get_new_author_info.php",
                    FixtureServer::json(R"({"state":1,"mess":")" + server.url("/page1").toUtf8() + R"("})"));
    server.setReply("/page1", FixtureServer::json(QJsonDocument(QJsonObject{{"state", 1}, {"mess", rows}}).toJson()));

    AuthorBatchWidget page;
    page.findChild<QLineEdit *>("authorLink")->setText("https://www.ixigua.com/i1");
    page.findChild<QPushButton *>("pushButton_3")->click();
    QVERIFY(DialogOf()->isVisible());
    emit DialogOf()->Send2StatrCrawle(0);
    emit DialogOf()->Send2StatrCrawle(0);   // ignored while the crawl runs
    QCOMPARE(DialogText("stateLabel"), QStringLiteral("正在更新视频"));
    QTRY_COMPARE(DialogText("stateLabel"), QStringLiteral("抓取已完成，共12条"));
    QCOMPARE(TableOf(page)->rowCount(), 12);
    // The count found stays in view at the end.
    QCOMPARE(DialogText("videoNum"), QStringLiteral("已抓取视频 12"));
    // A second accepted start would have asked this address twice, so one request shows that it
    // was dropped.
    QCOMPARE(server.requests("/piliang/get_new_author_info.php").size(), 1);
    QCOMPARE(page.TitleOfRow(11), QStringLiteral("v11"));
    // Column 9 is the download state, column 12 the real address behind the link cell and column
    // 13 the plain title.
    QCOMPARE(TableOf(page)->item(0, 9)->text(), QStringLiteral("未开始"));
    QCOMPARE(TableOf(page)->item(0, 12)->text(), QStringLiteral("http://share/v0"));
    QCOMPARE(TableOf(page)->item(0, 13)->text(), QStringLiteral("v0"));
}

void TestAuthorPage::refusedCrawlShowsTheTextInRed()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    // With state 2 "mess" is not an address but the text for the user, which the dialog shows as
    // it came.
    server.setReply("/piliang/get_new_author_info.php", FixtureServer::json(R"({"state":2,"mess":"未找到该链接的作者"})"));
    AuthorBatchWidget page;
    page.findChild<QLineEdit *>("authorLink")->setText("x");
    page.StartCrawleAuthorThread(0);
    QTRY_COMPARE(DialogText("stateLabel"), QStringLiteral("未找到该链接的作者"));
    QVERIFY(DialogOf()->findChild<QLabel *>("stateLabel")->styleSheet().contains("red"));
    // The crawl state is over: a new start is accepted.
    page.StartCrawleAuthorThread(0);
    // The log keeps the first request, so a count of two means that the second start reached the
    // service.
    QTRY_COMPARE(server.requests("/piliang/get_new_author_info.php").size(), 2);
}

void TestAuthorPage::loginRequestOpensTheWindowAndRestartsInLoginMode()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    // The address to crawl ends in "login=" followed by the address of the login page. Together
    // with "is_login" in the reply this makes the page open the login window before it crawls.
    const QByteArray continuation = server.url("/page1?a=1&b=2&login=").toUtf8() + server.url("/login").toUtf8();
    server.setReply("/piliang/get_new_author_info.php",
                    FixtureServer::json(R"({"state":1,"mess":")" + continuation + R"(","is_login":"请先登录"})"));
    server.setReply("/page1", FixtureServer::json(QJsonDocument(QJsonObject{{"state", 1}, {"mess", QJsonArray{Video("a")}}}).toJson()));
    server.setReply("/login", FixtureServer::json("{}"));

    AuthorBatchWidget page;
    page.findChild<QLineEdit *>("authorLink")->setText("x");
    page.StartCrawleAuthorThread(0);
    GetWebLogin *window = nullptr;
    // The lambda runs again on each poll until a login window exists, and the assignment inside
    // the condition keeps that window for the steps below.
    QTRY_VERIFY((window = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *login = qobject_cast<GetWebLogin *>(widget))
                return login;
        return static_cast<GetWebLogin *>(nullptr);
    }()));
    QCOMPARE(DialogText("stateLabel"), QStringLiteral("请先登录"));
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        // QSKIP returns from the case, so the window, which is open by now, has to be deleted
        // before it.
        delete window;
        QSKIP("the restart reads the protected cookie: needs the secret store (scripts/test.sh)");
    }
    // The cookie must be stored before the signal is sent, because the restarted crawl reads it
    // from there.
    PlatformLogin::WriteCookie("sid=1");
    emit window->Send2GetCokkieWan();
    delete window;
    QTRY_COMPARE(TableOf(page)->rowCount(), 1);
    // The cookie travels as a form field, so the "=" inside its value is encoded: sid=1 becomes
    // sid%3D1. Being the first request to /page1, it also shows that no crawl without the cookie
    // came before it.
    QCOMPARE(server.requests("/page1").first().body, QByteArray("cookie=sid%3D1"));
}

void TestAuthorPage::titleCellsStopAtRow200()
{
    const SandboxDir sandbox;
    AuthorBatchWidget page;
    // 201 rows give the indexes 0 to 200: row 199 is the last with a title widget, and row 200 is
    // the first with a plain item.
    for (int i = 0; i < 201; ++i) {
        QJsonObject row = Video(QStringLiteral("t%1").arg(i));
        if (i == 200)
            row.insert("go_detail_count", 5);   // a number, not text
        if (i == 199)
            row.insert("is_original", "1");
        page.InsertVideoAuthorTable(row);
    }
    QTableWidget *table = TableOf(page);
    auto *last = qobject_cast<TableProgressTitle *>(table->cellWidget(199, 0));
    QVERIFY(last);
    QCOMPARE(last->TitleText(), QStringLiteral("t199"));
    QVERIFY(!table->cellWidget(200, 0));
    QCOMPARE(table->item(200, 0)->text(), QStringLiteral("t200"));
    QCOMPARE(page.TitleOfRow(200), QStringLiteral("t200"));
    // The play count of this row was the number 5; a value that is not text leaves the cell empty.
    QCOMPARE(table->item(200, 1)->text(), QString());
    QCOMPARE(DialogText("videoNum"), QStringLiteral("已抓取视频 201"));
}

void TestAuthorPage::filterHidesShowsAndDeletes()
{
    const SandboxDir sandbox;
    AuthorBatchWidget page;
    page.InsertVideoAuthorTable(Video("old", "500", "2020-01-01 10:00:00"));
    page.InsertVideoAuthorTable(Video("few", "5", "2021-03-05 10:00:00"));
    page.InsertVideoAuthorTable(Video("both", "5", "2020-01-01 10:00:00"));
    page.InsertVideoAuthorTable(Video("good", "500", "2021-03-05 10:00:00"));
    QTableWidget *table = TableOf(page);
    // The filter takes its dates as seconds since the epoch, here from midnight on 1 March to
    // midnight on 10 March 2021, local time.
    const int start = static_cast<int>(QDateTime(QDate(2021, 3, 1), QTime(0, 0)).toSecsSinceEpoch());
    const int end = static_cast<int>(QDateTime(QDate(2021, 3, 10), QTime(0, 0)).toSecsSinceEpoch());

    // The last argument picks the action: 1 hides the rows that fail, 2 shows all again, 3 deletes
    // those that fail. With at least 100 plays wanted, "few" fails by its 5 plays, "old" by its
    // date and "both" by the two, so only row 3 stays visible.
    page.hideVideoPotion({100, 0, 0, start, end}, 1);
    QCOMPARE(table->rowCount(), 4);
    QList<bool> hidden;
    for (int row = 0; row < 4; ++row)
        hidden << table->isRowHidden(row);
    QCOMPARE(hidden, (QList<bool>{true, true, true, false}));
    page.hideVideoPotion({0, 0, 0, 0, 0}, 2);
    for (int row = 0; row < 4; ++row)
        QVERIFY(!table->isRowHidden(row));
    // Equal dates: only the counts apply.
    page.hideVideoPotion({100, 0, 0, 0, 0}, 1);
    // "old" has 500 plays and shows again in spite of its 2020 date, because start and end are
    // equal; "few" still fails by its plays.
    QVERIFY(!table->isRowHidden(0));
    QVERIFY(table->isRowHidden(1));
    page.hideVideoPotion({100, 0, 0, start, end}, 3);
    QCOMPARE(Titles(page), QStringList{"good"});
    // "good" moves from row 3 to row 0 as the others go, and must not take over a hidden state on
    // the way.
    QVERIFY(!table->isRowHidden(0));
}

void TestAuthorPage::exportWritesTitleAndTwelveColumnsUnderTheirHeadings()
{
    const SandboxDir sandbox;
    AuthorBatchWidget page;
    page.InsertVideoAuthorTable(Video("第一条"));
    page.InsertVideoAuthorTable(Video("=HYPERLINK(\"http://x\")\tsplit"));
    const QString path = sandbox.filePath("authors.xls");
    // Set up before ExportExcel(), as the file dialog opens and is answered inside that call. The
    // file is read straight afterwards, so the export must be complete when the call returns.
    FileChooserAnswer answer([path](QFileDialog *chooser) {
        FileChooserAnswer::Type(chooser, path);
        FileChooserAnswer::Accept(chooser);
    });
    page.ExportExcel();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QTextCodec::codecForName("GB18030")->toUnicode(file.readAll());
    const QStringList lines = text.split("\r\n");
    // A heading line and two rows make three parts; a line break after the last row would make a
    // fourth.
    QCOMPARE(lines.size(), 3);
    // One heading over each of the 13 values, in their order.
    QCOMPARE(lines.at(0), QString("标题\t播放\t评论\t点赞\t领域\t作者\t时长\t时间\t链接\t下载状态\t大小\t速度\t隐藏链接\t"));
    // Each of the 13 values is followed by a tab, the last one too, hence 13 tabs and not 12.
    QCOMPARE(lines.at(1).count('\t'), 13);
    QVERIFY(lines.at(1).startsWith("第一条\t10\t3\t2\t娱乐\t作者甲\t01:00\t2021-03-05 10:00:00\t查看链接\t未开始\t0B\t0kb/s\thttp://share/"));
    QCOMPARE(lines.at(2).count('\t'), 13);
    // An apostrophe goes before the "=", so that a spreadsheet takes the title as text and not as
    // a formula. The tab inside the title becomes a space; left in, it would push the later values
    // one column to the right.
    QVERIFY2(lines.at(2).startsWith("'=HYPERLINK(\"http://x\") split\t"), qPrintable(lines.at(2)));
    QVERIFY(Prompt::History().isEmpty());
}

void TestAuthorPage::batchDownloadsEveryRowIntoTheFolder()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    DownloadFixture::ServeAnalysis(server);
    // The two files differ in length, so a mix-up between the rows would show in the checksums
    // below.
    const QByteArray one = DownloadFixture::Media(70000, 1);
    const QByteArray two = DownloadFixture::Media(50000, 2);
    server.setReply("/m/one", DownloadFixture::MediaReply(one));
    server.setReply("/m/two", DownloadFixture::MediaReply(two));
    QDir(sandbox.path()).mkpath("videos");

    AuthorBatchWidget page;
    page.findChild<QLineEdit *>("fileCode")->setText(sandbox.filePath("videos"));
    page.InsertVideoAuthorTable(Video("one"));
    page.InsertVideoAuthorTable(Video("two"));
    page.InsertVideoAuthorTable(Video("gone", "1", "2021-03-05 10:00:00", "http://unknown/x"));
    page.findChild<QPushButton *>("StatrVideoDown")->click();
    QVERIFY(!page.findChild<QPushButton *>("StatrVideoDown")->isEnabled());
    // The sound comes once for the whole batch, even though its third row cannot be analysed.
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 1, 30000);
    QTableWidget *table = TableOf(page);
    QTRY_COMPARE(table->item(0, 9)->text(), QStringLiteral("100%"));
    QTRY_COMPARE(table->item(1, 9)->text(), QStringLiteral("100%"));
    QCOMPARE(table->item(2, 9)->text(), QStringLiteral("解析视频错误"));
    QCOMPARE(table->item(2, 9)->background().color(), QColor(255, 0, 0));
    // The progress bar sits inside the title widget of column 0, apart from the text in column 9,
    // and must reach its maximum as well.
    QTRY_COMPARE(table->cellWidget(0, 0)->findChild<QProgressBar *>()->value(),
             table->cellWidget(0, 0)->findChild<QProgressBar *>()->maximum());
    QCOMPARE(DownloadFixture::FileSha(sandbox.filePath("videos/one.mp4")), DownloadFixture::Sha(one));
    QCOMPARE(DownloadFixture::FileSha(sandbox.filePath("videos/two.mp4")), DownloadFixture::Sha(two));
    QTRY_VERIFY(page.findChild<QPushButton *>("StatrVideoDown")->isEnabled());
}

void TestAuthorPage::reportsOfDeletedRowsReachNoOtherRow()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    FixtureServer::Reply slow = FixtureServer::json("{}");
    // Holds every analysis back for 1.5 seconds, so the batch is still waiting while a row is
    // deleted and the reports below are sent by hand.
    slow.delayMs = 1500;
    server.setReply("/get_jiexi.php", slow);
    QDir(sandbox.path()).mkpath("videos");

    AuthorBatchWidget page;
    page.findChild<QLineEdit *>("fileCode")->setText(sandbox.filePath("videos"));
    page.InsertVideoAuthorTable(Video("few", "5"));
    page.InsertVideoAuthorTable(Video("keep", "500"));
    page.StatrDownVideo();
    // Action 3 deletes "few" under the running batch, and "keep" moves from row 1 to row 0.
    page.hideVideoPotion({100, 0, 0, 0, 0}, 3);
    QCOMPARE(Titles(page), QStringList{"keep"});

    auto *batch = page.findChild<BatchDownload *>();
    QVERIFY(batch);
    // Row 0 of the batch was "few": its report must not land on "keep", now row 0.
    batch->Progress()->SaveVideoProInfo(batch->BatchId(), 0, 10, 100);
    QCOMPARE(TableOf(page)->item(0, 9)->text(), QStringLiteral("开始解析"));
    // Reports carry the row number from the start of the batch. "keep" was row 1 there, so 30 of
    // 100 under number 1 must show as 30% in table row 0.
    batch->Progress()->SaveVideoProInfo(batch->BatchId(), 1, 30, 100);
    QCOMPARE(TableOf(page)->item(0, 9)->text(), QStringLiteral("30%"));
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 1, 30000);
    // The late "{}" reply yields no video, and the real error also has to find its way to the
    // moved row.
    QCOMPARE(TableOf(page)->item(0, 9)->text(), QStringLiteral("解析视频错误"));
}

BRINDLEX_WEB_TEST_MAIN(TestAuthorPage)
#include "tst_authorpage.moc"
