/*
 * Drives the export page through its widgets against a local service and compares what it shows,
 * asks and writes with what the service answers. One service runs for the whole test case, while
 * each test gets its own sandbox with a copy of the configuration and a page opened on it. Message
 * boxes are answered from m_answer and recorded, so tests read Prompt::History() to see what the
 * user would have been told. A crawl runs through the event loop: a test starts it in the page's
 * crawl dialog and then has to wait for rows or for the end. File dialogs are answered by a
 * FileChooserAnswer made before the click that opens them.
 */
#include "Comm.h"
#include "ExportQuery.h"
#include "FileChooserAnswer.h"
#include "Loading.h"
#include "LocalService.h"
#include "MyLabel.h"
#include "NamedChild.h"
#include "Prompt.h"
#include "RightExport.h"
#include "SandboxDir.h"
#include "ShowVideoNum.h"
#include "Timing.h"
#include "VideoLineEditWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextCodec>
#include <QtTest>

#include <memory>

// Receives the addresses the page hands to the desktop.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of opening, so a test can compare the complete list and also notices an
    // address it did not expect.
    QList<QUrl> urls;
public Q_SLOTS:
    // Has to be a slot: QDesktopServices looks it up by its name and calls it with the address.
    void open(const QUrl &url) { urls.append(url); }
};

// The export page against the local service: the form, the field files it
// picks, a crawl into the table with pause and close, and the exported file
// checked byte for byte against what the service answered.
class TestExportPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pageAsItOpens();
    void fieldFilesFollowPlatformAndZone();
    void missingConfigSaysSo();
    void clearChoiceKeepsWords();
    void crawlFillsTableAndExports();
    void emptyAnswerShowsRed();
    void pauseResumeAndClose();
    void exportAndClearNeedRows();
    void unwritableExportSaysSo();
    void nameGetsTheExtension();
    void linksOpenOnlyOnTheWeb();

private:
    template <typename T>
    T *Child(const char *name) const { return NamedChild<T>(m_page.get(), name); }
    template <typename T>
    T *DialogChild(const char *name) const { return NamedChild<T>(m_page->CrawlDialog(), name); }
    QTableWidget *Table() const { return Child<QTableWidget>("tableWidget"); }
    void ClickDialog(const char *name) { ClickLabel(m_page->CrawlDialog(), name); }
    void WriteFields(const QString &relative, const QString &marker);
    // A crawl over every date the demo data has.
    void WideDates();
    void AddRow(const QString &title, const QString &url);

    // Declared in the order they are needed. Members are destroyed in reverse, so the page goes
    // before the sandbox and the service it uses, the same order that cleanup() and
    // cleanupTestCase() follow.
    std::unique_ptr<LocalService> m_service;
    std::unique_ptr<SandboxDir> m_sandbox;
    std::unique_ptr<RightExport> m_page;
    // The reply to every message box. The answerer reads it when a box appears, so a test can
    // change it between two clicks.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
};

// Runs once, before the first page exists. The answerer keeps the message boxes from waiting for a
// user, which would block the whole run.
void TestExportPage::initTestCase()
{
    Timing::set(Timing::scaled(100));
    Prompt::SetAnswerer([this](const Prompt::Shown &) { return m_answer; });
    m_service = std::make_unique<LocalService>();
    QVERIFY2(m_service->isReady(), qPrintable(m_service->errorString()));
}

void TestExportPage::cleanupTestCase()
{
    // By now cleanup() has already destroyed the last page, so nothing is still talking to the
    // service.
    m_service.reset();
}

// The page comes last because it fills its lists as it opens, and both the configuration files and
// the service address must be in place by then. The history and the answer are reset so that a
// "No" or a box from one test does not reach the next.
void TestExportPage::init()
{
    Prompt::ClearHistory();
    m_answer = QMessageBox::Yes;
    m_sandbox = std::make_unique<SandboxDir>();
    m_sandbox->copyShippedConfig();
    m_sandbox->useService(m_service->baseUrl());
    m_page = std::make_unique<RightExport>();
    m_page->resize(1100, 600);
    m_page->show();
}

void TestExportPage::cleanup()
{
    // The page goes first, so that it never runs without the folder holding its configuration.
    m_page.reset();
    m_sandbox.reset();
}

// Replaces a field file with one that holds a single field. The marker serves as both tag_c and
// tag_e, so a test can recognise the file by the text in the list and by the tag in the query.
void TestExportPage::WriteFields(const QString &relative, const QString &marker)
{
    QFile file(m_sandbox->filePath("config/" + relative));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral(R"({"count":1,"article":[{"tag_c":"%1","tag_e":"%1"}]})").arg(marker).toUtf8());
}

void TestExportPage::WideDates()
{
    Child<QDateTimeEdit>("dateTimeEdit_2")->setDate(QDate(2000, 1, 1));
    // The end is tomorrow, so that entries dated today are included whatever the hour.
    Child<QDateTimeEdit>("dateTimeEdit_3")->setDate(QDate::currentDate().addDays(1));
}

void TestExportPage::AddRow(const QString &title, const QString &url)
{
    // Puts a row into the table without a crawl, through the same kind of object the service
    // sends. Keys left out here are simply absent from the object.
    m_page->AddTableVideo(QJsonObject{{"title", title}, {"url", url}, {"go_detail_count", "1"}});
}

// Records the state of the untouched form, including the query it would send. Other tests build on
// these defaults, for instance on the table being empty and the .xls type being the first choice.
void TestExportPage::pageAsItOpens()
{
    QCOMPARE(Child<QPushButton>("platform1")->text(), QStringLiteral("文章专区"));
    QCOMPARE(Child<QPushButton>("platform2")->text(), QStringLiteral("视频专区"));
    QCOMPARE(Child<QGroupBox>("groupBox")->title(), QStringLiteral("文章专区"));
    QCOMPARE(Child<QPushButton>("platform1_2")->text(), QStringLiteral("Excel导出数据"));

    auto *platforms = Child<QComboBox>("PlatformAll");
    QCOMPARE(platforms->itemText(0), QStringLiteral("选择平台"));
    QCOMPARE(platforms->itemData(0).toInt(), 0);
    // The prompt at index 0 and six platforms.
    QCOMPARE(platforms->count(), 7);
    QCOMPARE(platforms->itemText(1), QStringLiteral("西瓜视频"));
    // Before any platform is chosen the field list is every field the service knows.
    auto *fields = Child<QComboBox>("VideoTag");
    QCOMPARE(fields->itemText(0), QStringLiteral("请选择领域"));
    QCOMPARE(fields->itemData(0).toString(), QStringLiteral("0"));
    QVERIFY(fields->count() > 5);
    QVERIFY(Child<QComboBox>("VideoTag_2")->isHidden());
    QVERIFY(Child<QComboBox>("VideoTag_3")->isHidden());
    QCOMPARE(Child<QLineEdit>("lineEdit")->placeholderText(), QStringLiteral("播放量大于"));
    QCOMPARE(Child<QLineEdit>("lineEdit_2")->placeholderText(), QStringLiteral("评论量大于"));

    auto *sort = Child<QComboBox>("comboBox");
    QCOMPARE(sort->count(), 5);
    QCOMPARE(sort->itemText(2), QStringLiteral("阅读量从高到低"));
    auto *count = Child<QComboBox>("comboBox_2");
    QCOMPARE(count->itemText(0), QStringLiteral("抓取数量"));
    // The first entry is only a caption but carries 100 as its value, so a user who never opens
    // the list still asks for 100 entries.
    QCOMPARE(count->itemData(0).toInt(), 100);
    QCOMPARE(count->itemText(1), QStringLiteral("100条数据"));
    QCOMPARE(count->itemText(count->count() - 1), QStringLiteral("9600条数据"));
    QCOMPARE(count->itemData(count->count() - 1).toInt(), 9600);
    QVERIFY(Child<QRadioButton>("radioButton_or3")->isChecked());

    const QDate today = QDate::currentDate();
    // The range runs from three days ago to tomorrow: opened on 10 March, the form shows 7 March
    // to 11 March.
    QCOMPARE(Child<QDateTimeEdit>("dateTimeEdit_2")->date(), today.addDays(-3));
    QCOMPARE(Child<QDateTimeEdit>("dateTimeEdit_3")->date(), today.addDays(1));

    QTableWidget *table = Table();
    QCOMPARE(table->columnCount(), 9);
    QStringList headers;
    for (int column = 0; column < 9; ++column)
        headers.append(table->horizontalHeaderItem(column)->text());
    QCOMPARE(headers, (QStringList{"标题", "阅读", "评论", "点赞", "领域", "时间", "查看", "链接", "原创"}));
    // Column 7 holds the address of each row. It is hidden from view but still filled, and it is
    // exported with the others.
    QVERIFY(table->isColumnHidden(7));
    QCOMPARE(table->columnWidth(0), 251);
    QCOMPARE(table->columnWidth(5), 170);
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The query the untouched form sends.
    const ExportQuery query = m_page->CurrentQuery();
    QCOMPARE(query.wanted, 100);
    QCOMPARE(query.platform, 0);
    QCOMPARE(query.tag, QStringLiteral("0"));
    QCOMPARE(query.orderY, QStringLiteral("0"));
    QCOMPARE(query.zone, 1);
    QVERIFY(!m_page->CrawlDialog()->isVisible());
}

// Gives three field files contents of their own, so the text in the list tells which file was
// read. The file is picked by the zone's folder and the platform's position in the list.
void TestExportPage::fieldFilesFollowPlatformAndZone()
{
    WriteFields("brindlex/article/2.json", "文章二");
    WriteFields("brindlex/video/1.json", "视频一");
    WriteFields("brindlex/video/3.json", "视频三");
    auto *platforms = Child<QComboBox>("PlatformAll");
    auto *fields = Child<QComboBox>("VideoTag");
    // The second platform of the list reads field file 2, whatever its id.
    platforms->setCurrentIndex(2);
    // The prompt and the one field from the file.
    QCOMPARE(fields->count(), 2);
    QCOMPARE(fields->itemText(1), QStringLiteral("文章二"));
    fields->setCurrentIndex(1);
    QCOMPARE(m_page->CurrentQuery().tag, QStringLiteral("文章二"));
    // The query carries the platform's id from the item data, although the field file was chosen
    // by position; the two numbers must not be mixed up.
    QCOMPARE(m_page->CurrentQuery().platform, platforms->itemData(2).toInt());

    Child<QPushButton>("platform2")->click();
    QCOMPARE(Child<QGroupBox>("groupBox")->title(), QStringLiteral("视频专区"));
    // Changing the zone puts the platform back to the prompt, and with no platform chosen the
    // video zone reads file 1. Index 3 below then reads file 3.
    QCOMPARE(platforms->currentIndex(), 0);
    QCOMPARE(fields->itemText(1), QStringLiteral("视频一"));
    QCOMPARE(m_page->CurrentQuery().zone, 2);
    platforms->setCurrentIndex(3);
    QCOMPARE(fields->itemText(1), QStringLiteral("视频三"));

    Child<QPushButton>("platform1")->click();
    QCOMPARE(m_page->CurrentQuery().zone, 1);
    QCOMPARE(Child<QGroupBox>("groupBox")->title(), QStringLiteral("文章专区"));
    // No box may have appeared, so each file the page looked for on the way was found.
    QVERIFY(Prompt::History().isEmpty());
}

// Removes first a field file and then the platform list, each just before the action that needs
// it. The page has to report the problem and carry on.
void TestExportPage::missingConfigSaysSo()
{
    auto *fields = Child<QComboBox>("VideoTag");
    const int before = fields->count();
    QVERIFY(QFile::remove(m_sandbox->filePath("config/brindlex/article/4.json")));
    Child<QComboBox>("PlatformAll")->setCurrentIndex(4);
    // A field file that cannot be read leaves the previous list in place instead of emptying it.
    QCOMPARE(fields->count(), before);
    QVERIFY(QFile::remove(m_sandbox->filePath("config/platform.json")));
    Child<QPushButton>("platform2")->click();
    const QList<Prompt::Shown> shown = Prompt::History();
    QCOMPARE(shown.size(), 2);
    for (const Prompt::Shown &box : shown) {
        QCOMPARE(box.title, QStringLiteral("错误"));
        QCOMPARE(box.text, QStringLiteral("请检查配置文件是否完好"));
    }
}

// Moves the form away from its defaults, clears it and checks through the query that the defaults
// are back. The words are the exception and must survive.
void TestExportPage::clearChoiceKeepsWords()
{
    auto *words = Child<VideoLineEditWidget>("lineEdit_5");
    QLineEdit *typing = words->findChild<QLineEdit *>("tagEdit");
    typing->insert(QStringLiteral("猫"));
    // Return turns the typed text into a word of the list; text that is merely typed would not
    // show that entered words are kept.
    QTest::keyClick(typing, Qt::Key_Return);
    Child<QLineEdit>("lineEdit")->setText("10");
    Child<QComboBox>("comboBox")->setCurrentIndex(3);
    Child<QComboBox>("comboBox_2")->setCurrentIndex(4);
    Child<QRadioButton>("radioButton_or2")->setChecked(true);
    Child<QDateTimeEdit>("dateTimeEdit_2")->setDate(QDate(2020, 1, 1));
    Child<QPushButton>("pushButton_7")->click();
    const ExportQuery query = m_page->CurrentQuery();
    QCOMPARE(query.count, QString());
    QCOMPARE(query.orderY, QStringLiteral("0"));
    QCOMPARE(query.wanted, 100);
    QCOMPARE(query.original, 0);
    QCOMPARE(query.startDate, QDate::currentDate().addDays(-3));
    QCOMPARE(query.words, QStringList{"猫"});
}

// Follows one crawl from the form to the file. The expected text is built from a separate request
// to the service, not from the table, so an error in the table cannot hide in the export as well.
void TestExportPage::crawlFillsTableAndExports()
{
    WideDates();
    Child<QComboBox>("comboBox_2")->setCurrentIndex(1);
    Child<QPushButton>("pushButton_8")->click();
    QVERIFY(m_page->CrawlDialog()->isVisible());
    ClickDialog("statrCrawle");
    // True immediately after the click, before the event loop has delivered any answer.
    QVERIFY(m_page->CrawlRunning());
    QCOMPARE(DialogChild<QLabel>("stateLabel")->text(), QStringLiteral("正在更新数据"));

    // What the service holds for this query, asked directly.
    const ExportQuery query = m_page->CurrentQuery();
    // Asks with the path that the page's own query produces, so both requests carry the same
    // conditions.
    const Comm comm;
    const QJsonArray article = comm.ParseReplyObject(comm.HttpGet(m_service->url(query.PagePath(1))))
                                   .value("mess").toObject().value("article").toArray();
    QVERIFY(article.size() > 10);
    QVERIFY(article.size() < 100);   // fewer than wanted: the crawl ends when the thread says so

    QTRY_VERIFY_WITH_TIMEOUT(!m_page->CrawlRunning(), 10000);
    QCOMPARE(DialogChild<QLabel>("stateLabel")->text(), QStringLiteral("抓取已完成，共%1条").arg(article.size()));
    // This page cannot download: its dialog offers no automatic download.
    QVERIFY(DialogChild<QCheckBox>("isWanStart")->isHidden());
    // Shows received against wanted: with 40 entries it would read "40/100".
    QCOMPARE(DialogChild<QLabel>("videoNum")->text(), QStringLiteral("%1/100").arg(article.size()));
    QTableWidget *table = Table();
    QCOMPARE(table->rowCount(), article.size());

    // Each cell is followed by a tab, the last one included, and the line break stands before each
    // row instead of after it. The file therefore ends with a tab and not with a new line.
    QString expected = QStringLiteral("标题\t阅读\t评论\t点赞\t领域\t时间\t查看\t链接\t原创\t");
    // One key for each column, in table order. The empty key marks the column with the fixed text
    // for viewing a link, which has no value in the answer. The keys must stay distinct, because
    // indexOf() below turns a key back into its column.
    const QStringList keys{"title", "go_detail_count", "comments_count", "digg_count", "tag_c", "behot_time", "", "url",
                           "is_original_str"};
    for (int row = 0; row < article.size(); ++row) {
        const QJsonObject object = article.at(row).toObject();
        expected += QStringLiteral("\r\n");
        for (const QString &key : keys) {
            const QString cell = key.isEmpty() ? QStringLiteral("查看链接") : object.value(key).toString();
            QCOMPARE(table->item(row, keys.indexOf(key))->text(), cell);
            expected += cell + '\t';
        }
    }

    // The blank and the Chinese characters check that the path reaches the file system unchanged.
    const QString path = m_sandbox->filePath(QStringLiteral("导出 一.xls"));
    FileChooserAnswer answer([&](QFileDialog *chooser) {
        QCOMPARE(chooser->windowTitle(), QStringLiteral("保存Excel地址"));
        FileChooserAnswer::Type(chooser, path);
        FileChooserAnswer::Accept(chooser);
    });
    Child<QPushButton>("platform1_2")->click();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // GB18030 covers all of Unicode and agrees with GB2312 wherever that has a character, so both
    // comparisons can hold for the same bytes.
    QCOMPARE(bytes, QTextCodec::codecForName("GB18030")->fromUnicode(expected));
    // The demo text is plain Chinese: the same bytes GB2312 would give.
    QCOMPARE(bytes, QTextCodec::codecForName("GB2312")->fromUnicode(expected));
    // Success is shown in the page's own Loading message and not in a box that has to be closed.
    QVERIFY(Prompt::History().isEmpty());
    QCOMPARE(m_page->findChild<Loading *>()->Message(), QStringLiteral("导出已完成"));
}

// Searches for a word that the data does not contain. The crawl has to end by itself and say in
// red that the result is empty, not report zero entries as a success.
void TestExportPage::emptyAnswerShowsRed()
{
    QLineEdit *typing = Child<VideoLineEditWidget>("lineEdit_5")->findChild<QLineEdit *>("tagEdit");
    typing->insert(QStringLiteral("没有这个词zzqx"));
    QTest::keyClick(typing, Qt::Key_Enter);
    // Calls the slot directly; crawlFillsTableAndExports() goes through the button.
    m_page->send_crawle();
    ClickDialog("statrCrawle");
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->CrawlRunning(), 10000);
    QCOMPARE(DialogChild<QLabel>("stateLabel")->text(), QStringLiteral("本次查询数据为空，请更换查询条件"));
    QCOMPARE(DialogChild<QLabel>("stateLabel")->styleSheet(), QStringLiteral("color:red;"));
    QCOMPARE(Table()->rowCount(), 0);
}

// Depends on the event loop not running between the first clicks: the pause is in place before any
// answer can be handled, so the table must still be empty after the wait.
void TestExportPage::pauseResumeAndClose()
{
    WideDates();
    m_page->send_crawle();
    ClickDialog("statrCrawle");
    ClickDialog("stopCrawle");
    QCOMPARE(DialogChild<QLabel>("stateLabel")->text(), QStringLiteral("暂停中"));
    QCOMPARE(DialogChild<MyLabel>("stopCrawle")->text(), QStringLiteral("恢复抓取"));
    QTest::qWait(150);
    QCOMPARE(Table()->rowCount(), 0);
    // A paused crawl still counts as running.
    QVERIFY(m_page->CrawlRunning());
    // A second start while the crawl runs is ignored.
    ClickDialog("statrCrawle");
    // Resumes the crawl, which also proves that the start just before was ignored: had it resumed
    // the crawl, this click would have paused it again and the label would say so.
    ClickDialog("stopCrawle");
    QCOMPARE(DialogChild<QLabel>("stateLabel")->text(), QStringLiteral("正在更新数据"));
    QCOMPARE(DialogChild<MyLabel>("stopCrawle")->text(), QStringLiteral("暂停抓取"));
    QTRY_VERIFY(Table()->rowCount() > 0);
    // Paused before it is closed, so closing also has to turn the "resume" label back into "pause"
    // for the next crawl.
    ClickDialog("stopCrawle");
    ClickDialog("ResetCrawle");
    QVERIFY(!m_page->CrawlRunning());
    QCOMPARE(DialogChild<QLabel>("stateLabel")->text(), QStringLiteral("抓取已停止"));
    QCOMPARE(DialogChild<MyLabel>("stopCrawle")->text(), QStringLiteral("暂停抓取"));
    // The start label must not keep this colour once no crawl is running.
    QVERIFY(!DialogChild<MyLabel>("statrCrawle")->styleSheet().contains("#767676"));
    // Nothing of the closed crawl arrives later.
    const int rows = Table()->rowCount();
    // qWait() runs the event loop, so a late answer would be delivered now and add rows.
    QTest::qWait(150);
    QCOMPARE(Table()->rowCount(), rows);
}

// Clicks both buttons on an empty table first. Export gives one box, while clear asks for
// confirmation and only after the "Yes" finds that there is nothing to clear, which makes three
// boxes in this order.
void TestExportPage::exportAndClearNeedRows()
{
    Child<QPushButton>("platform1_2")->click();
    m_answer = QMessageBox::Yes;
    Child<QPushButton>("pushButton")->click();
    QList<Prompt::Shown> shown = Prompt::History();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].text, QStringLiteral("还没有要导出的数据，请抓取完之后导出"));
    QCOMPARE(shown[1].title, QStringLiteral("再次确定"));
    QCOMPARE(shown[1].text, QStringLiteral("是否要清空数据列表"));
    QCOMPARE(shown[2].text, QStringLiteral("还没有要清空的数据"));

    AddRow("a", "http://x/1");
    AddRow("b", "http://x/2");
    m_answer = QMessageBox::No;
    Child<QPushButton>("pushButton")->click();
    // After "No" both rows must still be there; the same click with "Yes" removes them.
    QCOMPARE(Table()->rowCount(), 2);
    m_answer = QMessageBox::Yes;
    Child<QPushButton>("pushButton")->click();
    QCOMPARE(Table()->rowCount(), 0);
}

void TestExportPage::unwritableExportSaysSo()
{
    AddRow("a", "http://x/1");
    // The folder does not exist, so the file cannot be created there.
    const QString path = m_sandbox->filePath("missing/folder/out.xls");
    FileChooserAnswer answer([&](QFileDialog *chooser) {
        FileChooserAnswer::Type(chooser, path);
        FileChooserAnswer::Accept(chooser);
    });
    Child<QPushButton>("platform1_2")->click();
    QVERIFY(!QFile::exists(path));
    QStringList texts;
    for (const Prompt::Shown &shown : Prompt::History())
        texts.append(shown.text);
    // Exactly one box may appear. The joined texts are given as the message so that a failure
    // shows which others came up.
    QVERIFY2(texts.size() == 1, qPrintable(texts.join(" | ")));
    QVERIFY(Prompt::History().first().text.startsWith(QStringLiteral("导出失败")));
    // Cancelling writes nothing and says nothing.
    Prompt::ClearHistory();
    FileChooserAnswer cancel([](QFileDialog *chooser) { chooser->reject(); });
    Child<QPushButton>("platform1_2")->click();
    QVERIFY(Prompt::History().isEmpty());
}

// The untouched dialog starts on the .xls type, so a name typed without an ending is saved as
// "名单.xls". The second check makes sure that no file appears under the bare name as well.
void TestExportPage::nameGetsTheExtension()
{
    AddRow("a", "http://x/1");
    FileChooserAnswer answer([&](QFileDialog *chooser) {
        FileChooserAnswer::Type(chooser, m_sandbox->filePath(QStringLiteral("名单")));
        FileChooserAnswer::Accept(chooser);
    });
    Child<QPushButton>("platform1_2")->click();
    QVERIFY(QFile::exists(m_sandbox->filePath(QStringLiteral("名单.xls"))));
    QVERIFY(!QFile::exists(m_sandbox->filePath(QStringLiteral("名单"))));
}

// Takes over the opening of addresses, so no browser starts and each request is recorded. The file
// scheme is taken over too; otherwise a local file handed to the desktop would go unnoticed here.
void TestExportPage::linksOpenOnlyOnTheWeb()
{
    OpenedUrls opened;
    QDesktopServices::setUrlHandler("http", &opened, "open");
    QDesktopServices::setUrlHandler("https", &opened, "open");
    QDesktopServices::setUrlHandler("file", &opened, "open");
    AddRow("web", "https://www.example.org/v/1");
    AddRow("file", "file:///etc/passwd");
    // Column 0 is the title and must do nothing. Column 6 is the one that opens the link: row 0
    // has a web address, while row 1 has a local file and must be refused with a message.
    m_page->ClickWebUrl(0, 0);
    m_page->ClickWebUrl(0, 6);
    m_page->ClickWebUrl(1, 6);
    // The handlers apply to the whole process and point to a local object. They are removed before
    // the comparisons, because a failed QCOMPARE returns at once and would leave them behind.
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    // One address from three clicks; the list would be longer if the title or the local file had
    // opened anything.
    QCOMPARE(opened.urls, QList<QUrl>{QUrl("https://www.example.org/v/1")});
    QCOMPARE(Prompt::History().size(), 1);
    QCOMPARE(Prompt::History().first().text, QStringLiteral("链接地址无效"));
}

// Both OpenedUrls and the test class are declared in this source file, so their moc code has to be
// included after them.
QTEST_MAIN(TestExportPage)
#include "tst_exportpage.moc"
