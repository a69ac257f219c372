/*
 * Checks the crawl progress dialog and the title cell on their own, with no crawl behind them. A
 * test either calls a setter and reads back the child widgets, found by object name, or clicks a
 * child and counts the signals or prompts that come out. The dialog is made and shown anew before
 * each test and deleted after it, while the title cell tests create their own cell.
 */
#include "MyLabel.h"
#include "NamedChild.h"
#include "Prompt.h"
#include "ShowVideoNum.h"
#include "TableProgressTitle.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

// The crawl progress dialog and the title cell of the result tables: what
// they show for what the page pushes in, and what they ask of the page.
class TestDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void progressDialogAsItOpens();
    void buttonsAskThePage();
    void crawlState_data();
    void crawlState();
    void pageDrivenTexts();
    void autoDownload_data();
    void autoDownload();
    void reminderEitherWay();

    void titleCellAsItOpens();
    void titleCellProgress_data();
    void titleCellProgress();
    void failedBarAfterProgress();

private:
    // Child and Click look inside m_dialog, so they work only between init and cleanup.
    template <typename T>
    T *Child(const char *name) const { return NamedChild<T>(m_dialog, name); }
    void Click(const char *name) { ClickLabel(m_dialog, name); }

    ShowVideoNum *m_dialog = nullptr;
};

void TestDialogs::initTestCase()
{
    // Answers every prompt with OK. Without it the reminder behind the checkbox would wait for a
    // user and hold up the run.
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
}

void TestDialogs::init()
{
    // The history outlives a single test, and reminderEitherWay counts on finding exactly its own
    // two prompts.
    Prompt::ClearHistory();
    m_dialog = new ShowVideoNum;
    // Shown because several tests check that the dialog closes or stays open; one never shown
    // would look closed from the start.
    m_dialog->show();
}

void TestDialogs::cleanup()
{
    delete m_dialog;
    m_dialog = nullptr;
}

void TestDialogs::progressDialogAsItOpens()
{
    QCOMPARE(m_dialog->size(), QSize(400, 300));
    // windowFlags is a set of bits, so only the frameless one is tested and the others may vary.
    QVERIFY(m_dialog->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(Child<QLabel>("label")->text(), QStringLiteral("视频抓取进度"));
    QCOMPARE(Child<QLabel>("stateLabel")->text(), QString());
    // autoDownload relies on this opening text to show that the count was left untouched.
    QCOMPARE(Child<QLabel>("videoNum")->text(), QStringLiteral("未开始"));
    QVERIFY(Child<QLabel>("videoNum")->styleSheet().contains("#61BDE3"));
    auto *bar = Child<QProgressBar>("progressBar");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QVERIFY(bar->isTextVisible());
    QCOMPARE(Child<MyLabel>("statrCrawle")->text(), QStringLiteral("开始抓取"));
    QCOMPARE(Child<MyLabel>("stopCrawle")->text(), QStringLiteral("暂停抓取"));
    QCOMPARE(Child<MyLabel>("ResetCrawle")->text(), QStringLiteral("关闭抓取"));
    QVERIFY(Child<MyLabel>("ResetCrawle")->styleSheet().contains("#FF735D"));
    QCOMPARE(Child<QCheckBox>("isWanStart")->text(), QStringLiteral("抓取完成之后自动下载"));
    QVERIFY(!Child<QCheckBox>("isWanStart")->isChecked());
    QCOMPARE(Child<MyLabel>("closeButton")->size(), QSize(30, 30));
    QVERIFY(!Child<MyLabel>("closeButton")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(Child<MyLabel>("closeButton")->toolTip().isEmpty());
}

void TestDialogs::buttonsAskThePage()
{
    QSignalSpy start(m_dialog, &ShowVideoNum::Send2StatrCrawle);
    QSignalSpy pause(m_dialog, &ShowVideoNum::Send2StopCrawle);
    QSignalSpy end(m_dialog, &ShowVideoNum::Send2CloseCrawle);
    QSignalSpy autoDown(m_dialog, &ShowVideoNum::Send2AutoDown);
    Click("statrCrawle");
    Click("stopCrawle");
    // A second click asks again: the dialog keeps no pause state and leaves it to the page to
    // decide between pause and resume.
    Click("stopCrawle");
    Click("ResetCrawle");
    QCOMPARE(start.count(), 1);
    QCOMPARE(pause.count(), 2);
    QCOMPARE(end.count(), 1);
    QCOMPARE(autoDown.count(), 0);
    QVERIFY(m_dialog->isVisible());
    // Closing the window only hides it. The end count stays at the one from ResetCrawle, so
    // closing is no request to end the crawl.
    Click("closeButton");
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(start.count(), 1);
    QCOMPARE(end.count(), 1);
}

void TestDialogs::crawlState_data()
{
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QString>("style");
    QTest::newRow("no alarm") << QString() << QStringLiteral("color:#61BDE3;");
    // Both "1" and "red" give the same red; only the empty alarm keeps the normal blue.
    QTest::newRow("alarm 1") << QStringLiteral("1") << QStringLiteral("color:red;");
    QTest::newRow("alarm red") << QStringLiteral("red") << QStringLiteral("color:red;");
}

void TestDialogs::crawlState()
{
    QFETCH(QString, alarm);
    QFETCH(QString, style);
    m_dialog->SetCrawlState(QStringLiteral("本次查询数据为空，请更换查询条件"), alarm);
    QCOMPARE(Child<QLabel>("stateLabel")->text(), QStringLiteral("本次查询数据为空，请更换查询条件"));
    QCOMPARE(Child<QLabel>("stateLabel")->styleSheet(), style);
}

void TestDialogs::pageDrivenTexts()
{
    m_dialog->SetPauseText(QStringLiteral("恢复抓取"));
    QCOMPARE(Child<MyLabel>("stopCrawle")->text(), QStringLiteral("恢复抓取"));

    // Taken before the first mode change, so that mode 2 can be compared with the look the dialog
    // opened with.
    const QString normal = Child<MyLabel>("statrCrawle")->styleSheet();
    m_dialog->SetStartButtonMode(1);
    const QString grey = Child<MyLabel>("statrCrawle")->styleSheet();
    QVERIFY(grey.contains("#767676"));
    // Greyed, the button must not light up under the mouse either.
    QVERIFY(!grey.contains(":hover"));
    // An unknown mode changes nothing. It is tried while the button is grey, since a fall back to
    // the normal look would go unnoticed from mode 2.
    m_dialog->SetStartButtonMode(7);
    QCOMPARE(Child<MyLabel>("statrCrawle")->styleSheet(), grey);
    m_dialog->SetStartButtonMode(2);
    QCOMPARE(Child<MyLabel>("statrCrawle")->styleSheet(), normal);
    QVERIFY(normal.contains(":hover{background-color:#0E96FE"));

    // The maximum is set before the value, so a value above the old 100 holds.
    m_dialog->SetCrawlProgress(QStringLiteral("150/600"), 150, 600);
    QCOMPARE(Child<QProgressBar>("progressBar")->maximum(), 600);
    // QProgressBar ignores a value outside its range, so with the maximum still at 100 the bar
    // would have stayed at 0.
    QCOMPARE(Child<QProgressBar>("progressBar")->value(), 150);
    QCOMPARE(Child<QLabel>("videoNum")->text(), QStringLiteral("150/600"));
}

void TestDialogs::autoDownload_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<int>("autoDowns");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<QString>("state");
    QTest::newRow("unchecked, folder") << false << true << 0 << true << QString();
    // A missing folder matters only when the box is ticked; otherwise the dialog stays open and
    // says nothing.
    QTest::newRow("unchecked, no folder") << false << false << 0 << true << QString();
    // The only case that asks the page to download, and the only one that closes the dialog.
    QTest::newRow("checked, folder") << true << true << 1 << false << QStringLiteral("抓取已完成，开始自动下载");
    QTest::newRow("checked, no folder") << true << false << 0 << true
                                        << QStringLiteral("下载目录未设置，自动下载已暂停");
}

void TestDialogs::autoDownload()
{
    QFETCH(bool, checked);
    QFETCH(bool, folderExists);
    QFETCH(int, autoDowns);
    QFETCH(bool, staysOpen);
    QFETCH(QString, state);
    // Set before the spy is made and without a click, as the reminder shown on clicks has its own
    // test.
    Child<QCheckBox>("isWanStart")->setChecked(checked);
    QSignalSpy autoDown(m_dialog, &ShowVideoNum::Send2AutoDown);
    m_dialog->AutoDownVideoShow(folderExists);
    QCOMPARE(autoDown.count(), autoDowns);
    QCOMPARE(m_dialog->isVisible(), staysOpen);
    // The count the page showed stays; a download is announced only when it starts.
    QCOMPARE(Child<QLabel>("videoNum")->text(), QStringLiteral("未开始"));
    QCOMPARE(Child<QLabel>("stateLabel")->text(), state);
    if (!folderExists && checked)
        QCOMPARE(Child<QLabel>("stateLabel")->styleSheet(), QStringLiteral("color:red;"));
}

void TestDialogs::reminderEitherWay()
{
    auto *box = Child<QCheckBox>("isWanStart");
    // click() acts as a user would and emits clicked, which setChecked doesn't. The reminder is
    // due both on ticking and on unticking, hence two prompts.
    box->click();
    QVERIFY(box->isChecked());
    box->click();
    QVERIFY(!box->isChecked());
    const QList<Prompt::Shown> shown = Prompt::History();
    QCOMPARE(shown.size(), 2);
    for (const Prompt::Shown &one : shown) {
        QCOMPARE(one.title, QStringLiteral("提醒"));
        QCOMPARE(one.text, QStringLiteral("如果未设置下载目录，自动暂停会失效"));
    }
}

void TestDialogs::titleCellAsItOpens()
{
    TableProgressTitle cell;
    // A child counts as visible only while its parents are shown, so the icon check further down
    // needs this.
    cell.show();
    // The title contains markup, which the getter and the label must both hand back unchanged.
    cell.SetTitleText(QStringLiteral("标题 <b>一</b>"));
    QCOMPARE(cell.TitleText(), QStringLiteral("标题 <b>一</b>"));
    QCOMPARE(cell.findChild<QLabel *>("TableTitle")->text(), QStringLiteral("标题 <b>一</b>"));
    auto *icon = cell.findChild<QLabel *>("origiLabel");
    // isHidden asks whether the widget itself was hidden, whatever the state of its parent.
    QVERIFY(icon->isHidden());
    QCOMPARE(icon->size(), QSize(20, 20));
    QVERIFY(cell.findChild<QWidget *>("widget_2")->isHidden());
    cell.ShowOriginalIcon();
    QVERIFY(icon->isVisible());
    auto *bar = cell.findChild<QProgressBar *>("progressBar");
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
}

void TestDialogs::titleCellProgress_data()
{
    QTest::addColumn<qlonglong>("read");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("start") << 0LL << 2097152LL << 0;
    // 1 MiB of 2 MiB is 50 percent.
    QTest::newRow("half") << 1048576LL << 2097152LL << 50;
    QTest::newRow("done") << 2097152LL << 2097152LL << 100;
    // Past what an int holds the bar still shows the right share.
    QTest::newRow("5 GiB, a fifth") << (1LL << 30) << (5LL << 30) << 20;
    QTest::newRow("3 GiB, done") << (3LL << 30) << (3LL << 30) << 100;
}

void TestDialogs::titleCellProgress()
{
    QFETCH(qlonglong, read);
    QFETCH(qlonglong, total);
    QFETCH(int, percent);
    TableProgressTitle cell;
    cell.show();
    cell.SetProgressValue(read, total);
    auto *bar = cell.findChild<QProgressBar *>("progressBar");
    // Guards the division below; a bar with both minimum and maximum at 0 would also show a busy
    // animation instead of a share.
    QVERIFY(bar->maximum() > 0);
    // The share is worked out from value and maximum, so the cell is free to choose its own scale.
    // The product is taken in 64 bits because a value above 21474836 times 100 no longer fits an
    // int.
    QCOMPARE(int(qint64(bar->value()) * 100 / bar->maximum()), percent);
    // The progress part, hidden when the cell opens, appears with the first progress value.
    QVERIFY(cell.findChild<QWidget *>("widget_2")->isVisible());
}

void TestDialogs::failedBarAfterProgress()
{
    TableProgressTitle cell;
    // Moves the bar off its opening range first, so the checks below show that a failure sets both
    // range and value: from 300 of 1000 to a full 100 of 100, in red.
    cell.SetProgressValue(300, 1000);
    cell.SetFailedBar();
    auto *bar = cell.findChild<QProgressBar *>("progressBar");
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 100);
    QVERIFY(bar->styleSheet().contains("QProgressBar::chunk {border: none;background:red;}"));
}

// Widgets need a QApplication, which QTEST_MAIN creates. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
