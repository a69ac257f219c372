/*
 * Checks the rules behind the author pages without a service or a window: the row filter, the
 * mapping from batch rows to table rows, paging, the page count in a reply, file and folder names,
 * and the crawl's query. Most are pure functions fed from data tables, where a _data slot lists
 * the cases and the slot of the same name runs once per row. The tracker and the query are objects
 * that a test sets up first and then asks.
 */
#include "AuthorPaging.h"
#include "AuthorRequests.h"
#include "BatchRowTracker.h"
#include "FollowRowFiles.h"
#include "FollowVideoQuery.h"
#include "SandboxDir.h"

#include <QDir>
#include <QUrlQuery>
#include "RowFilterRule.h"

#include <QDateTime>
#include <QTableWidget>
#include <QtTest>

namespace {

// Reads the text as local time. The filter options are ints; times in 2021 are about 1.6 billion
// seconds and stay below the int limit of 2147483647.
int Seconds(const char *time)
{
    return static_cast<int>(QDateTime::fromString(QString::fromLatin1(time), "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch());
}

}

class TestRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filterVerdict_data();
    void filterVerdict();
    void batchRowsFollowTheTable();
    void pagingStaysInsideTheList_data();
    void pagingStaysInsideTheList();
    void authorPageCount_data();
    void authorPageCount();
    void followRowNamesAndFolders_data();
    void followRowNamesAndFolders();
    void videoQueryCarriesEveryKeyEncoded();
};

void TestRules::filterVerdict_data()
{
    // Thresholds for plays, comments and likes, then the start and end of the time range in
    // seconds.
    QTest::addColumn<QList<int>>("option");
    QTest::addColumn<QStringList>("cells");   // plays, comments, likes, time
    QTest::addColumn<bool>("fails");

    const int start = Seconds("2021-03-01 00:00:00");
    const int end = Seconds("2021-03-10 00:00:00");
    // Thresholds are inclusive: 10 plays satisfy a minimum of 10, while 9 in the next case do not.
    QTest::newRow("all counts reached") << QList<int>{10, 5, 1, 0, 0} << QStringList{"10", "5", "1", ""} << false;
    QTest::newRow("plays below") << QList<int>{10, 0, 0, 0, 0} << QStringList{"9", "5", "1", ""} << true;
    QTest::newRow("comments below") << QList<int>{0, 6, 0, 0, 0} << QStringList{"9", "5", "1", ""} << true;
    QTest::newRow("likes below") << QList<int>{0, 0, 2, 0, 0} << QStringList{"9", "5", "1", ""} << true;
    // The cell is not a plain number, so it counts as 0, which is below the threshold of 1.
    QTest::newRow("text counts as 0") << QList<int>{1, 0, 0, 0, 0} << QStringList{"1万", "5", "1", ""} << true;
    QTest::newRow("empty cell counts as 0, threshold 0") << QList<int>{0, 0, 0, 0, 0} << QStringList{"", "", "", ""} << false;
    // 3000000000 does not fit an int. Read as one it would fail and count as 0, and the row would
    // wrongly miss the minimum of 2000000000.
    QTest::newRow("counts beyond int") << QList<int>{2000000000, 0, 0, 0, 0} << QStringList{"3000000000", "0", "0", ""} << false;
    // With start and end both 0 the time cell is not looked at, so a date from 1999 passes.
    QTest::newRow("no time condition when both 0") << QList<int>{0, 0, 0, 0, 0} << QStringList{"0", "0", "0", "1999-01-01 00:00:00"} << false;
    QTest::newRow("start bound included") << QList<int>{0, 0, 0, start, end} << QStringList{"0", "0", "0", "2021-03-01 00:00:00"} << false;
    QTest::newRow("end bound included") << QList<int>{0, 0, 0, start, end} << QStringList{"0", "0", "0", "2021-03-10 00:00:00"} << false;
    // One second outside either bound is enough to fail, while the bounds themselves pass.
    QTest::newRow("before start") << QList<int>{0, 0, 0, start, end} << QStringList{"0", "0", "0", "2021-02-28 23:59:59"} << true;
    QTest::newRow("after end") << QList<int>{0, 0, 0, start, end} << QStringList{"0", "0", "0", "2021-03-10 00:00:01"} << true;
    // Once a range is set, a row without a time cannot be shown to lie inside it and fails.
    QTest::newRow("no time with a range") << QList<int>{0, 0, 0, start, end} << QStringList{"0", "0", "0", ""} << true;
}

void TestRules::filterVerdict()
{
    QFETCH(QList<int>, option);
    QFETCH(QStringList, cells);
    QFETCH(bool, fails);
    QCOMPARE(RowFilterRule::Fails(option, cells.at(0), cells.at(1), cells.at(2), cells.at(3)), fails);
}

void TestRules::batchRowsFollowTheTable()
{
    QTableWidget table(4, 2);
    BatchRowTracker rows;
    // Batch rows get their numbers here, from the four rows present; later changes to the table
    // move or drop them.
    rows.Begin(&table);
    table.removeRow(1);
    QCOMPARE(rows.TableRow(0), 0);
    // The removed row maps to -1 and those below it move up by one: batch row 2 is now table row
    // 1, and 3 is row 2.
    QCOMPARE(rows.TableRow(1), -1);
    QCOMPARE(rows.TableRow(2), 1);
    QCOMPARE(rows.TableRow(3), 2);
    // Numbers outside the batch also give -1, so a caller can test for that one value.
    QCOMPARE(rows.TableRow(4), -1);
    QCOMPARE(rows.TableRow(-1), -1);
    // Emptying the table ends all batch rows. The four new rows have the same numbers but must not
    // be taken for the old ones, or a late result would land in a foreign row.
    table.setRowCount(0);
    table.setRowCount(4);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(rows.TableRow(row), -1);
}

void TestRules::pagingStaysInsideTheList_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("previous");
    QTest::newRow("middle") << 2 << 3 << 3 << 1;
    QTest::newRow("last page") << 3 << 3 << 3 << 2;
    QTest::newRow("first page") << 1 << 3 << 2 << 1;
    QTest::newRow("single page") << 1 << 1 << 1 << 1;
    // Next() knows the page count and falls back to 3. Previous() is given only the current page,
    // so it just steps from 9 to 8.
    QTest::newRow("typed beyond the end") << 9 << 3 << 3 << 8;
    // Neither direction may lead below page 1: 0 + 1 is 1, and 0 - 1 is raised to 1.
    QTest::newRow("typed 0") << 0 << 3 << 1 << 1;
}

void TestRules::pagingStaysInsideTheList()
{
    QFETCH(int, current);
    QFETCH(int, pages);
    QFETCH(int, next);
    QFETCH(int, previous);
    QCOMPARE(AuthorPaging::Next(current, pages), next);
    QCOMPARE(AuthorPaging::Previous(current), previous);
}

void TestRules::authorPageCount_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("pages");
    QTest::newRow("pages") << QByteArray(R"({"state":1,"mess":3})") << 3;
    // The number in "mess" counts only when the state is 1; otherwise, as with 0 or a missing
    // value, the list has one page.
    QTest::newRow("refused") << QByteArray(R"({"state":2,"mess":3})") << 1;
    QTest::newRow("zero") << QByteArray(R"({"state":1,"mess":0})") << 1;
    QTest::newRow("nothing") << QByteArray("{}") << 1;
}

void TestRules::authorPageCount()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, pages);
    QCOMPARE(AuthorRequests::AuthorPageCount(QJsonDocument::fromJson(reply).object()), pages);
}

void TestRules::followRowNamesAndFolders_data()
{
    QTest::addColumn<QString>("choices");   // letters: a author folder, p platform folder, t time, l likes, b plays, c comments
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("folder");    // relative to the save folder
    QTest::newRow("nothing chosen") << "" << "A" << "标题" << "";
    // Only the date part of the time cell goes into the name.
    QTest::newRow("time and plays") << "tb" << "A" << "2021-03-01_500_标题" << "";
    // The order is time, likes, plays, comments, which differs from the order of the cells: 7
    // likes come before 500 plays and 3 comments.
    QTest::newRow("all prefixes in order") << "tlbc" << "A" << "2021-03-01_7_500_3_标题" << "";
    QTest::newRow("author folder") << "a" << "A" << "标题" << "A";
    QTest::newRow("platform folder") << "p" << "A" << "标题" << "快手";
    QTest::newRow("empty author: the folder itself") << "a" << "" << "标题" << "";
    // The star means that the exact folder name is left open; the test then checks only where the
    // folder lies.
    QTest::newRow("author ..") << "a" << ".." << "标题" << "*";
    QTest::newRow("author a/b") << "a" << "a/b" << "标题" << "*";
}

void TestRules::followRowNamesAndFolders()
{
    QFETCH(QString, choices);
    QFETCH(QString, author);
    QFETCH(QString, title);
    QFETCH(QString, folder);
    const SandboxDir sandbox;
    FollowRowFiles::Choices chosen;
    chosen.byAuthor = choices.contains('a');
    chosen.byPlatform = choices.contains('p');
    chosen.addTime = choices.contains('t');
    chosen.addLike = choices.contains('l');
    chosen.addPlays = choices.contains('b');
    chosen.addComments = choices.contains('c');
    // Title, plays, comments, likes, platform, author, time. The three counts differ, so a mix-up
    // shows in the name.
    const FollowRowFiles::Cells cells{"标题", "500", "3", "7", "快手", author, "2021-03-01 10:00:00"};
    // The batch task puts the parts before the title it names the file with.
    QCOMPARE(BatchFiles::PrefixedTitle(FollowRowFiles::PrefixParts(chosen, cells), cells.title), title);

    const QString base = sandbox.filePath("videos");
    // cleanPath() resolves "..": without it, base + "/.." would still begin with base + "/" and
    // pass the check below.
    const QString target = QDir::cleanPath(FollowRowFiles::Folder(base, chosen, cells));
    if (folder == "*") {
        // A hostile name becomes one harmless folder inside the save folder.
        QVERIFY2(target.startsWith(base + "/"), qPrintable(target));
        // Exactly one level: "a/b" must not turn into a folder within a folder.
        QVERIFY(!target.mid(base.size() + 1).contains('/'));
        QVERIFY(target.mid(base.size() + 1) != "..");
        QVERIFY(!target.mid(base.size() + 1).isEmpty());
    } else {
        QCOMPARE(target, folder.isEmpty() ? base : base + "/" + folder);
    }
}

void TestRules::videoQueryCarriesEveryKeyEncoded()
{
    const SandboxDir sandbox;
    FollowVideoQuery query;
    query.count = "10";
    query.commentsCount = "2";
    query.search = "a&b|c=d|";
    query.strTime = 100;
    query.endTime = 200;
    query.crawleNum = 5000;
    query.orderY = "2";
    query.linkNum = "3#";
    query.authorStr = "17";
    query.platform = "8";
    query.phone = "13800138000";
    // The page is an argument and not a field, so one query can serve all pages of a crawl.
    const QUrl url(query.Url(4));
    QCOMPARE(url.path(), QStringLiteral("/authorshoulu/get_all_user_video.php"));
    const QUrlQuery items(url);
    QStringList keys;
    for (const auto &item : items.queryItems())
        keys << item.first;
    // Compares names and order, so a key that is missing, added or moved fails.
    QCOMPARE(keys, (QStringList{"count", "commentsCount", "search", "str_time", "end_time", "CrawleNumStr", "page", "orderY",
                                "linkNum", "AuthorStr", "platform", "phone"}));
    // Unencoded, the "&" would end the value after "a" and start a new key.
    QCOMPARE(items.queryItemValue("search", QUrl::FullyDecoded), QStringLiteral("a&b|c=d|"));
    // A bare "#" would start the URL's fragment and cut off the author, platform and phone that
    // follow.
    QCOMPARE(items.queryItemValue("linkNum", QUrl::FullyDecoded), QStringLiteral("3#"));
    QCOMPARE(items.queryItemValue("page"), QStringLiteral("4"));
    QCOMPARE(items.queryItemValue("str_time"), QStringLiteral("100"));
    QCOMPARE(items.queryItemValue("CrawleNumStr"), QStringLiteral("5000"));
    // An unset search is sent as an empty value rather than left out.
    QCOMPARE(FollowVideoQuery().Url(1).contains("search=&"), true);
}

QTEST_MAIN(TestRules)
#include "tst_rules.moc"
