/*
 * Fills in the filter dialog's fields, clicks its labels and checks the signal that comes out. The
 * signal carries a list of five numbers (plays, comments, likes, start and end in seconds) and a
 * mode: 1 to hide, 2 to revoke, 3 to delete. Each test, and each data row, gets a new dialog from
 * init. Message boxes are answered by a callback that reads a member, so a test sets the answer
 * before it clicks.
 */
#include "MyLabel.h"
#include "NamedChild.h"
#include "Prompt.h"
#include "RowFilter.h"
#include "VideoListOption.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

// The result filter dialog: what it sends for what the user typed, in each
// of its three modes.
class TestFilter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dialogAsItOpens();
    void thresholds_data();
    void thresholds();
    void hideThenRevoke();
    void deleteAsksFirst();
    void closeKeepsValues();

private:
    // Widgets are looked up by object name at run time, so renaming one in the dialog breaks these
    // tests without a compile error.
    template <typename T>
    T *Child(const char *name) const { return NamedChild<T>(m_dialog, name); }
    void Click(const char *name) { ClickLabel(m_dialog, name); }

    VideoListOption *m_dialog = nullptr;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
};

void TestFilter::initTestCase()
{
    // The answer is read when a prompt appears, not when this is installed, so one test can answer
    // No and then Yes.
    Prompt::SetAnswerer([this](const Prompt::Shown &) { return m_answer; });
}

void TestFilter::init()
{
    // The prompt history outlives a single test, and deleteAsksFirst counts its entries from zero.
    Prompt::ClearHistory();
    m_answer = QMessageBox::Yes;
    m_dialog = new VideoListOption;
    m_dialog->show();
}

void TestFilter::cleanup()
{
    delete m_dialog;
    m_dialog = nullptr;
}

void TestFilter::dialogAsItOpens()
{
    QCOMPARE(m_dialog->size(), QSize(527, 455));
    QCOMPARE(Child<QLabel>("label")->text(), QStringLiteral("视频列表删选"));
    QCOMPARE(Child<QLabel>("stateLabel")->text(),
             QStringLiteral("过滤你的数据（声明：如有的平台没播放或者评论请不要误操作）"));
    QCOMPARE(Child<QLabel>("label_2")->text(), QStringLiteral("播放量大于:"));
    QCOMPARE(Child<QLabel>("label_3")->text(), QStringLiteral("评论量大于:"));
    QCOMPARE(Child<QLabel>("label_4")->text(), QStringLiteral("点赞量大于:"));
    const QDate today = QDate::currentDate();
    // The range opens at a year back up to tomorrow: on 10 June 2026 it would run from 10 June
    // 2025 to 11 June 2026.
    QCOMPARE(Child<QDateTimeEdit>("dateTimeEdit_2")->date(), today.addDays(-365));
    QCOMPARE(Child<QDateTimeEdit>("dateTimeEdit_3")->date(), today.addDays(1));
    QVERIFY(Child<QDateTimeEdit>("dateTimeEdit_2")->calendarPopup());
    QCOMPARE(Child<MyLabel>("hideCrawle")->text(), QStringLiteral("隐藏过滤数据"));
    QCOMPARE(Child<MyLabel>("revokeCrawle")->text(), QStringLiteral("撤销隐藏"));
    QCOMPARE(Child<MyLabel>("delCrawle")->text(), QStringLiteral("删除过滤数据"));
    QVERIFY(Child<MyLabel>("hideCrawle")->isVisible());
    // Revoking is offered only after something has been hidden; hideThenRevoke follows the swap.
    QVERIFY(Child<MyLabel>("revokeCrawle")->isHidden());
}

void TestFilter::thresholds_data()
{
    QTest::addColumn<QString>("plays");
    QTest::addColumn<QString>("comments");
    QTest::addColumn<QString>("likes");
    QTest::addColumn<int>("startOffset");
    QTest::addColumn<int>("endOffset");
    QTest::addColumn<QList<int>>("sent");
    const QDate base(2026, 6, 10);
    // Both bounds are local midnights, and seconds in 2026 still fit into an int.
    const int baseSecs = int(base.startOfDay().toSecsSinceEpoch());
    const int nextSecs = int(base.addDays(1).startOfDay().toSecsSinceEpoch());
    QTest::newRow("numbers and a range") << "1000" << "20" << "3" << 0 << 1
                                         << QList<int>{1000, 20, 3, baseSecs, nextSecs};
    QTest::newRow("empty fields are 0") << "" << "" << "" << 0 << 1 << QList<int>{0, 0, 0, baseSecs, nextSecs};
    // Text that is not a whole number counts as 0 altogether; "12.5" is not cut down to 12.
    QTest::newRow("not numbers are 0") << "abc" << "1万" << "12.5" << 0 << 1
                                       << QList<int>{0, 0, 0, baseSecs, nextSecs};
    // Surrounding spaces are ignored and a negative number goes through as typed. Equal dates send
    // 0 and 0 instead of two identical midnights.
    QTest::newRow("one day is no range") << " 7 " << "0" << "-1" << 0 << 0 << QList<int>{7, 0, -1, 0, 0};
    // 99999999999 is beyond the int range and is sent as INT_MAX, 2147483647. Falling back to 0
    // would make it look like an empty field.
    QTest::newRow("huge stays a filter") << "99999999999" << "" << "" << 0 << 1
                                         << QList<int>{INT_MAX, 0, 0, baseSecs, nextSecs};
}

void TestFilter::thresholds()
{
    QFETCH(QString, plays);
    QFETCH(QString, comments);
    QFETCH(QString, likes);
    QFETCH(int, startOffset);
    QFETCH(int, endOffset);
    QFETCH(QList<int>, sent);
    const QDate base(2026, 6, 10);
    Child<QLineEdit>("lineEdit")->setText(plays);
    Child<QLineEdit>("lineEdit_2")->setText(comments);
    Child<QLineEdit>("lineEdit_3")->setText(likes);
    Child<QDateTimeEdit>("dateTimeEdit_2")->setDate(base.addDays(startOffset));
    Child<QDateTimeEdit>("dateTimeEdit_3")->setDate(base.addDays(endOffset));
    // Attached after the fields are filled, so the single signal counted below can only come from
    // the click or later.
    QSignalSpy option(m_dialog, &VideoListOption::Send2Option);
    Click("hideCrawle");
    QCOMPARE(option.count(), 1);
    QCOMPARE(option.first().at(0).value<QList<int>>(), sent);
    QCOMPARE(option.first().at(1).toInt(), 1);
}

void TestFilter::hideThenRevoke()
{
    QSignalSpy option(m_dialog, &VideoListOption::Send2Option);
    Child<QLineEdit>("lineEdit")->setText("5");
    Click("hideCrawle");
    // Hiding leaves the dialog open, so the user can revoke from the same window.
    QVERIFY(m_dialog->isVisible());
    QVERIFY(Child<MyLabel>("hideCrawle")->isHidden());
    QVERIFY(Child<MyLabel>("revokeCrawle")->isVisible());
    Click("revokeCrawle");
    QVERIFY(Child<MyLabel>("hideCrawle")->isVisible());
    QVERIFY(Child<MyLabel>("revokeCrawle")->isHidden());
    QCOMPARE(option.count(), 2);
    // Entry 0 is the hide and entry 1 the revoke. Revoking sends an empty list, although "5" is
    // still in the plays field.
    QCOMPARE(option.at(1).at(0).value<QList<int>>(), QList<int>());
    QCOMPARE(option.at(1).at(1).toInt(), 2);
}

void TestFilter::deleteAsksFirst()
{
    QSignalSpy option(m_dialog, &VideoListOption::Send2Option);
    Child<QLineEdit>("lineEdit_3")->setText("9");
    m_answer = QMessageBox::No;
    Click("delCrawle");
    // After a No the prompt has been shown once and nothing has been sent.
    QCOMPARE(option.count(), 0);
    QCOMPARE(Prompt::History().size(), 1);
    QCOMPARE(Prompt::History().first().title, QStringLiteral("提醒"));
    QCOMPARE(Prompt::History().first().text, QStringLiteral("确定是否要删除满足条件的行(删除后不可恢复)"));
    QVERIFY(Prompt::History().first().question);
    m_answer = QMessageBox::Yes;
    Click("delCrawle");
    QCOMPARE(option.count(), 1);
    // Likes sit at index 2 of the list. Reading with value gives 0 for a list that is too short,
    // so the comparison fails instead of the test crashing.
    QCOMPARE(option.first().at(0).value<QList<int>>().value(2), 9);
    QCOMPARE(option.first().at(1).toInt(), 3);
}

void TestFilter::closeKeepsValues()
{
    Child<QLineEdit>("lineEdit_2")->setText("42");
    Click("closeButton");
    // Closing must only hide the dialog: the same object is shown again below, and cleanup deletes
    // it.
    QVERIFY(!m_dialog->isVisible());
    m_dialog->show();
    QCOMPARE(Child<QLineEdit>("lineEdit_2")->text(), QStringLiteral("42"));
}

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(TestFilter)
#include "tst_filter.moc"
