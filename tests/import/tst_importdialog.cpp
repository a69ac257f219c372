/*
 * Drives the import dialog with files and mouse clicks and compares the ordered log of its
 * signals, and the texts on its labels, with exact expectations. init builds a new dialog and
 * sandbox for each test row and connects three signals to m_events; RunImport starts an import,
 * waits until no reader thread is left and returns that log. Options have to be clicked before
 * RunImport, and tests that need a closer look at a signal add a connection or spy of their own.
 */
#include "ExcelImportWdiegt.h"
#include "FileChooserAnswer.h"
#include "ImportFixtures.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "ServiceConfig.h"
#include "Timing.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

// The import dialog on its own: what it shows and what it hands on, row by
// row, with each option. The reader runs for real on fixture files; only the
// one-second pacing is shortened.
class TestImportDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void formAsItOpens();
    void headerOnlyDeliversNothing();
    void fiveLinksCountUp();
    void downloadWhileImportingFiresOnceAtRowThree();
    void downloadWhileImportingNeedsAFourthRow();
    void downloadAfterImportStartsAndClosesBeforeTheLastLink();
    void optionsExcludeEachOther_data();
    void optionsExcludeEachOther();
    void clearFinishedIsPassedOn();
    void gapsAndNonLinks();
    void badFilesSayWhy_data();
    void badFilesSayWhy();
    void fileChooser_data();
    void fileChooser();
    void templateButton();
    void closingMidImportStopsTheReader();

private:
    // Everything the dialog says to the list, in order.
    QStringList RunImport(const QString &path);
    // Children are found by object name, and the result is null when the form has none of that
    // name, so renaming a child in the form means changing these tests too.
    QLabel *ImportNum() const { return m_dialog->findChild<QLabel *>("ImportNum"); }
    QCheckBox *Box(const char *name) const { return m_dialog->findChild<QCheckBox *>(name); }
    void WaitForReaders() const;

    SandboxDir *m_sandbox = nullptr;
    ExcelImportWdiegt *m_dialog = nullptr;
    // In order of arrival. Only init empties it, so it keeps growing over several imports within
    // one test row.
    QStringList m_events;
};

void TestImportDialog::initTestCase()
{
    // Set once for the whole class, so a test that changes the pacing has to put these values back
    // itself.
    Timing::set(Timing::scaled(50));
    // Every message box is answered with Ok; nobody is there to press the button, and a box left
    // open would hold up the run.
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
}

void TestImportDialog::init()
{
    Prompt::ClearHistory();
    m_sandbox = new SandboxDir;
    m_dialog = new ExcelImportWdiegt;
    m_events.clear();
    // The progress label is read at the moment the link arrives, so the log also shows that the
    // label was updated before the link went out: the first of five links must come with "1/5",
    // not with the text before it.
    connect(m_dialog, &ExcelImportWdiegt::Send2VideoUrl, this,
            [this](const QString &link, const QString &folder, const QString &picture) {
                m_events.append(QStringLiteral("link %1|%2|%3|%4").arg(link, folder, picture, ImportNum()->text()));
            });
    connect(m_dialog, &ExcelImportWdiegt::Send2ExcelAutoWanDown, this,
            [this](bool on) { m_events.append(QStringLiteral("download all %1").arg(on)); });
    connect(m_dialog, &ExcelImportWdiegt::Send2ZiDongStart, this,
            [this] { m_events.append(QStringLiteral("import over, start all")); });
    m_dialog->show();
}

// The dialog goes first, while its sandbox still exists. closingMidImportStopsTheReader leaves
// m_dialog null, which delete accepts.
void TestImportDialog::cleanup()
{
    delete m_dialog;
    delete m_sandbox;
}

// Reader threads are children of the dialog, so an empty child list means none is left. One more
// round of events then delivers what is still queued. On a timeout the macro records the failure
// and leaves only this method; the calling test runs on.
void TestImportDialog::WaitForReaders() const
{
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->findChildren<QThread *>().isEmpty(), 30000);
    QCoreApplication::processEvents();
}

// Returns the whole log since init, not just the part of this import. badFilesSayWhy relies on its
// failed import adding nothing: after the second call the size must be exactly 5.
QStringList TestImportDialog::RunImport(const QString &path)
{
    m_dialog->ImportFile(path);
    WaitForReaders();
    return m_events;
}

void TestImportDialog::formAsItOpens()
{
    QCOMPARE(m_dialog->windowTitle(), QString("ExcelImportWdiegt"));
    QCOMPARE(m_dialog->size(), QSize(500, 300));
    QCOMPARE(m_dialog->findChild<QLabel *>("exTitle")->text(), QString("Excel批量导入"));
    QCOMPARE(m_dialog->findChild<QLabel *>("ExcelFileName")->text(),
             QString("电脑没有Excel组件会报错，可以安装wps或office"));
    QCOMPARE(ImportNum()->text(), QString("未开始"));
    QCOMPARE(m_dialog->findChild<MyLabel *>("addImport")->text(), QString("开始导入"));
    QCOMPARE(m_dialog->findChild<MyLabel *>("DownImport")->text(), QString("下载导入模版"));
    QCOMPARE(Box("autoDao")->text(), QString("边导边下"));
    QCOMPARE(Box("clealWan")->text(), QString("清空已完成"));
    QCOMPARE(Box("isWanStart")->text(), QString("导入完成后自动下载"));
    for (const char *name : {"autoDao", "clealWan", "isWanStart"})
        QVERIFY(!Box(name)->isChecked());
    QVERIFY(m_dialog->windowFlags() & Qt::Tool);

    // Closing only hides the window. The object has to live on, since it is asked for its
    // visibility next and deleted in cleanup.
    QTest::mouseClick(m_dialog->findChild<MyLabel *>("closeButton"), Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
}

// With no data rows there is neither a link to count nor a failure to name, so the label keeps the
// text it got when parsing began.
void TestImportDialog::headerOnlyDeliversNothing()
{
    QVERIFY(RunImport(ImportFixtures::Path("headeronly.xlsx")).isEmpty());
    QCOMPARE(ImportNum()->text(), QString("正在解析EXCEL中...."));
    QCOMPARE(m_dialog->findChild<QLabel *>("ExcelFileName")->text(), QString("headeronly.xlsx"));
}

void TestImportDialog::fiveLinksCountUp()
{
    const QStringList events = RunImport(ImportFixtures::Path("links5-libreoffice.xlsx"));
    const QStringList pictures = {":/images/douyin.png", ":/images/kuaishou.png", ":/images/xigua.png",
                                  ":/images/logo.png", ":/images/haokan.png"};
    // The fifth link comes with the closing text instead of "5/5", so the last change of the label
    // has to happen before that link is sent.
    const QStringList texts = {"1/5", "2/5", "3/5", "4/5", "全部导入完成，请开始下载"};
    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected.append(QStringLiteral("link %1|%2|%3|%4")
                            .arg(QString::fromUtf8(ImportFixtures::Links5[i].link),
                                 QString::fromUtf8(ImportFixtures::Links5[i].folder), pictures[i], texts[i]));
    QCOMPARE(events, expected);
    QVERIFY(m_dialog->isVisible());
}

// The log must be two links, the start signal, then links three to five: six events. The start
// goes out just before the third link, which puts it at index 2 and Links5[2] at index 3.
void TestImportDialog::downloadWhileImportingFiresOnceAtRowThree()
{
    QTest::mouseClick(Box("autoDao"), Qt::LeftButton);
    const QStringList events = RunImport(ImportFixtures::Path("links5-xlwt.xls"));
    QCOMPARE(events.size(), 6);
    QVERIFY(events.at(1).startsWith("link " + QString::fromUtf8(ImportFixtures::Links5[1].link)));
    QCOMPARE(events.at(2), QString("download all 1"));
    QVERIFY(events.at(3).startsWith("link " + QString::fromUtf8(ImportFixtures::Links5[2].link)));
    // Fired once; the box stays checked.
    QCOMPARE(events.filter("download all").size(), 1);
    QVERIFY(Box("autoDao")->isChecked());
}

// Three links are one too few. In a file of five the start signal comes before the third link, but
// here the log holds the 3 links and nothing else. The file is closed before the import so that
// all its text is on disk for the reader.
void TestImportDialog::downloadWhileImportingNeedsAFourthRow()
{
    const QString path = m_sandbox->filePath("three.csv");
    QFile csv(path);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("视频链接,保存路径\nhttps://a.example/1,下载\nhttps://a.example/2,下载\nhttps://a.example/3,下载\n");
    csv.close();
    QTest::mouseClick(Box("autoDao"), Qt::LeftButton);
    const QStringList events = RunImport(path);
    QCOMPARE(events.size(), 3);
    QVERIFY(events.filter("download all").isEmpty());
}

void TestImportDialog::downloadAfterImportStartsAndClosesBeforeTheLastLink()
{
    QTest::mouseClick(Box("isWanStart"), Qt::LeftButton);
    // Overwritten at each link, so after the import it tells whether the dialog was visible at the
    // last one. It starts with the value that fails the check below.
    bool visibleAtStart = true;
    connect(m_dialog, &ExcelImportWdiegt::Send2VideoUrl, this,
            [this, &visibleAtStart] { visibleAtStart = m_dialog->isVisible(); });
    const QStringList events = RunImport(ImportFixtures::Path("links5-gb18030.csv"));
    QCOMPARE(events.size(), 6);
    // Four links fill indexes 0 to 3, so the start signal at 4 stands right before the last link
    // at 5.
    QCOMPARE(events.at(4), QString("import over, start all"));
    QVERIFY(events.at(5).startsWith("link " + QString::fromUtf8(ImportFixtures::Links5[4].link)));
    QVERIFY(!visibleAtStart); // closed before the fifth link went out
    QVERIFY(!m_dialog->isVisible());
}

void TestImportDialog::optionsExcludeEachOther_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("after import, then while importing") << "isWanStart" << "autoDao";
    QTest::newRow("while importing, then after import") << "autoDao" << "isWanStart";
}

void TestImportDialog::optionsExcludeEachOther()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QTest::mouseClick(Box(qPrintable(first)), Qt::LeftButton);
    QTest::mouseClick(Box(qPrintable(second)), Qt::LeftButton);
    // Exactly one message: taking the check mark off the refused box again must not raise a second
    // one.
    QCOMPARE(Prompt::History().size(), 1);
    QCOMPARE(Prompt::History().first().title, QString("错误"));
    QCOMPARE(Prompt::History().first().text, QString("导入完下载和边导边下只能选择一个"));
    QVERIFY(Box(qPrintable(first))->isChecked());
    QVERIFY(!Box(qPrintable(second))->isChecked());

    // The refused option stays off during an import.
    const QStringList events = RunImport(ImportFixtures::Path("links5-libreoffice.xlsx"));
    if (first == "autoDao")
        QCOMPARE(events.filter("import over").size(), 0);
    else
        QCOMPARE(events.filter("download all").size(), 0);
}

void TestImportDialog::clearFinishedIsPassedOn()
{
    // The two clicks switch the option on and off again, and each change is sent at once, without
    // an import running.
    QSignalSpy clear(m_dialog, &ExcelImportWdiegt::Send2ExcelClearWan);
    QTest::mouseClick(Box("clealWan"), Qt::LeftButton);
    QTest::mouseClick(Box("clealWan"), Qt::LeftButton);
    QCOMPARE(clear.size(), 2);
    QCOMPARE(clear.at(0).at(0).toBool(), true);
    QCOMPARE(clear.at(1).at(0).toBool(), false);
}

void TestImportDialog::gapsAndNonLinks()
{
    const QStringList events = RunImport(ImportFixtures::Path("gaps-libreoffice.xlsx"));
    QStringList links;
    for (const QString &event : events)
        links.append(event.section('|', 0, 0).mid(5));
    // The row that is no address is counted but never reaches the list; the
    // empty row hides nothing.
    QCOMPARE(links, (QStringList{"https://v.douyin.com/a1/", "https://v.douyin.com/a2/", "https://v.douyin.com/a4/",
                                 "https://v.douyin.com/a6/"}));
    // The counter follows the sheet's entries, not the links sent. The third of five entries is
    // the plain text that is skipped, so the third link in the log is entry four and shows "4/5".
    QVERIFY(events.at(2).endsWith("|4/5"));
    QCOMPARE(ImportNum()->text(), QString("全部导入完成，请开始下载\n已跳过1行不是网址的内容"));
}

void TestImportDialog::badFilesSayWhy_data()
{
    // The script that describes the fixtures doubles as a file that is no spreadsheet, and
    // missing.xlsx must stay absent from the fixtures folder for its row to work.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("truncated xlsx") << "truncated.xlsx" << "文件已损坏或不完整，无法导入";
    QTest::newRow("truncated xls") << "truncated.xls" << "文件已损坏或不完整，无法导入";
    QTest::newRow("xls with a password") << "encrypted.xls" << "文件设有密码，请去掉密码后再导入";
    QTest::newRow("xls claiming 256 M strings") << "strings-damaged.xls" << "文件已损坏或不完整，无法导入";
    QTest::newRow("xlsx with a password") << "encrypted.xlsx" << "文件设有密码，请去掉密码后再导入";
    QTest::newRow("zip bomb") << "zipbomb.xlsx" << "表格太大，无法导入\n（最多65536行、1024列）";
    QTest::newRow("100,000 rows") << "tall.xlsx" << "表格太大，无法导入\n（最多65536行、1024列）";
    QTest::newRow("10,000 columns") << "wide.xlsx" << "表格太大，无法导入\n（最多65536行、1024列）";
    QTest::newRow("not a spreadsheet") << "make_fixtures.py" << "不是Excel表格文件，无法导入";
    QTest::newRow("missing") << "missing.xlsx" << "无法打开文件，请确认文件存在且可以读取";
}

void TestImportDialog::badFilesSayWhy()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QVERIFY(RunImport(ImportFixtures::Path(file)).isEmpty());
    QCOMPARE(ImportNum()->text(), text);

    // The dialog keeps working: the next file imports as usual.
    QCOMPARE(RunImport(ImportFixtures::Path("links5-libreoffice.xls")).size(), 5);
    QCOMPARE(ImportNum()->text(), QString("全部导入完成，请开始下载"));
}

void TestImportDialog::fileChooser_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("cancelled") << false;
    QTest::newRow("file chosen") << true;
}

void TestImportDialog::fileChooser()
{
    QFETCH(bool, choose);
    QString caption;
    QStringList filters;
    // The file dialog opens and closes within the click, so its answer has to be in place
    // beforehand. Title and filters are only stored here and compared later, because a failing
    // check inside the lambda would leave the lambda alone and not the test.
    FileChooserAnswer answer([&](QFileDialog *chooser) {
        caption = chooser->windowTitle();
        filters = chooser->nameFilters();
        if (!choose) {
            chooser->reject();
            return;
        }
        FileChooserAnswer::Type(chooser, ImportFixtures::Path("links5-libreoffice.xlsx"));
        FileChooserAnswer::Accept(chooser);
    });
    QTest::mouseClick(m_dialog->findChild<MyLabel *>("addImport"), Qt::LeftButton);
    QCOMPARE(caption, QString("选择Excel文件"));
    QCOMPARE(filters.value(0), QString("Exel file(*.xls *.xlsx)"));
    QCOMPARE(filters.value(1), QString("CSV或文本文件(*.csv *.txt)"));
    if (!choose) {
        QCOMPARE(ImportNum()->text(), QString("未开始"));
        QVERIFY(m_dialog->findChildren<QThread *>().isEmpty());
        return;
    }
    // Checked before WaitForReaders handles events, so no row has replaced the parsing text yet.
    QCOMPARE(ImportNum()->text(), QString("正在解析EXCEL中...."));
    QCOMPARE(m_dialog->findChild<QLabel *>("ExcelFileName")->text(), QString("links5-libreoffice.xlsx"));
    WaitForReaders();
    QCOMPARE(m_events.size(), 5);
}

void TestImportDialog::templateButton()
{
    // The copied address is built from the configured service, which therefore has to be set
    // before the click.
    m_sandbox->useService("http://127.0.0.1:8620");
    QSignalSpy opened(m_dialog, &ExcelImportWdiegt::Send2InsertVideoUrl);
    QTest::mouseClick(m_dialog->findChild<MyLabel *>("DownImport"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("http://127.0.0.1:8620?brindlexExcel=1"));
    QCOMPARE(opened.size(), 1);
}

void TestImportDialog::closingMidImportStopsTheReader()
{
    TimingValues slow = Timing::values();
    // The first link arrives without this pause and the second only after it, so the reader is
    // sure to be waiting when the dialog is deleted.
    slow.pacingMs = 600000;
    Timing::set(slow);
    m_dialog->ImportFile(ImportFixtures::Path("links5-libreoffice.xlsx"));
    QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 1, 30000);
    // A QPointer becomes null when its object is destroyed. The check after the delete thus shows
    // that the dialog took its reader down with it instead of leaving it to run.
    QPointer<QThread> reader = m_dialog->findChild<QThread *>();
    QVERIFY(reader);
    // Ten minutes from the next row: the reader must not hold the program.
    delete m_dialog;
    m_dialog = nullptr;
    QVERIFY(!reader);
    QCOMPARE(m_events.size(), 1);
    Timing::set(Timing::scaled(50));
}

QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
