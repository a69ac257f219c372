/*
 * Hands argument lists straight to CliOptions::Parse and inspects the value it returns, so no
 * request is made and no process is started. A refusal arrives as text in the error field, and the
 * table of refusals looks there for a fragment that identifies the cause. The last table checks
 * the wording of sizes and durations from CliReport. Slots share no state and can run alone or in
 * any order.
 */
#include "CliOptions.h"
#include "CliReport.h"

#include <QtTest>

// The command line is read before anything is fetched: what a user types
// either becomes the same query and batch settings the pages build, or is
// refused with a reason.
class TestCliOptions : public QObject
{
    Q_OBJECT
private slots:
    void searchFiltersBecomeTheCatalogueForm();
    void refused_data();
    void refused();
    void linksTakeAFileOrStandardInput();
    void texts_data();
    void texts();
};

void TestCliOptions::searchFiltersBecomeTheCatalogueForm()
{
    // The words mix an ASCII comma, a full-width comma and a vertical bar, so one argument has to
    // split into four words.
    const CliOptions o = CliOptions::Parse({"search", "--platform", "3", "--field", "12", "--words", "猫,狗，鸟|鱼",
                                            "--in-tags", "--from", "2024-01-02", "--to", "2024-02-03", "--duration", "2",
                                            "--original", "1", "--min-plays", "500", "--min-comments", "7", "--order", "2",
                                            "--count", "250", "--download", "out", "--threads", "5", "--covers",
                                            "--skip-existing", "--size-limit", "30", "--json"});
    // Checked first, so that a refused line fails with its reason and not at some later field.
    QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
    QCOMPARE(o.command, CliOptions::Command::Search);
    // The platform is compared as a number but the field as text: the form keeps "12" as typed.
    QCOMPARE(o.form.platformId, 3);
    QCOMPARE(o.form.tag, QStringLiteral("12"));
    QCOMPARE(o.form.words, QStringList({"猫", "狗", "鸟", "鱼"}));
    QVERIFY(o.form.searchTags);
    QCOMPARE(o.form.startDate, QDate(2024, 1, 2));
    QCOMPARE(o.form.endDate, QDate(2024, 2, 3));
    QCOMPARE(o.form.durationId, 2);
    QCOMPARE(o.form.originalId, 1);
    QCOMPARE(o.form.minPlays, QStringLiteral("500"));
    QCOMPARE(o.form.minComments, QStringLiteral("7"));
    QCOMPARE(o.form.orderY, QStringLiteral("2"));
    QCOMPARE(o.form.wanted, 250);
    QCOMPARE(o.downloadFolder, QStringLiteral("out"));
    QCOMPARE(o.threads, 5);
    QVERIFY(o.covers && o.skipExisting && o.json);
    QCOMPARE(o.sizeLimitMb, QStringLiteral("30"));

    // The page's defaults when nothing is given.
    const CliOptions plain = CliOptions::Parse({"search", "--download", "out"});
    // Compared with the shared constants, so a changed default needs no change here.
    QCOMPARE(plain.form.wanted, CatalogueQuery::DefaultWanted);
    QCOMPARE(plain.threads, BatchDownload::DefaultThreads);
    QVERIFY(plain.sizeLimitMb.isEmpty());
}

void TestCliOptions::refused_data()
{
    // Each reason is only a fragment of the message. The text around it may be reworded, but the
    // fragment has to stay.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    // 0 lies just below the range and "many" is no number; both get the same message about 1 to 5.
    QTest::newRow("threads 0") << QStringList{"search", "--download", "d", "--threads", "0"} << "1 到 5";
    QTest::newRow("threads text") << QStringList{"search", "--download", "d", "--threads", "many"} << "1 到 5";
    QTest::newRow("value missing at the end") << QStringList{"search", "--download"} << "缺少取值";
    QTest::newRow("qr with a password") << QStringList{"login", "--qr", "--password-stdin"} << "不需要账号和密码";
    QTest::newRow("qr outside login") << QStringList{"search", "--qr", "--download", "d"} << "无法识别的参数";
    QTest::newRow("author with two links") << QStringList{"author", "https://a/1", "https://a/2", "--download", "d"}
                                           << "无法识别的参数";
    QTest::newRow("author with nothing to do") << QStringList{"author", "https://a/1"} << "--download";
    // An option never serves as the value of the one before it. Otherwise --json would become the
    // folder name and the JSON switch would be lost.
    QTest::newRow("value is the next option") << QStringList{"search", "--download", "--json"} << "缺少取值";
    // Month 13 forms no date. The other date is valid and given, so only the format can be at
    // fault.
    QTest::newRow("bad date") << QStringList{"search", "--download", "d", "--from", "2024-13-01", "--to", "2024-12-01"}
                              << "年-月-日";
    QTest::newRow("one date only") << QStringList{"search", "--download", "d", "--from", "2024-01-01"} << "一起给出";
    // Both dates are well formed here, which leaves their order as the reason.
    QTest::newRow("dates reversed") << QStringList{"search", "--download", "d", "--from", "2024-02-01", "--to", "2024-01-01"}
                                    << "晚于";
    QTest::newRow("duration band") << QStringList{"search", "--download", "d", "--duration", "5"} << "0 到 4";
    QTest::newRow("negative size limit") << QStringList{"links", "a.txt", "--download", "d", "--size-limit", "-1"} << "--size-limit";
    QTest::newRow("links without a source") << QStringList{"links", "--download", "d"} << "链接文件";
    // There is one standard input, so it can carry the links or the password, not both.
    QTest::newRow("stdin twice") << QStringList{"links", "-", "--password-stdin", "--download", "d"} << "标准输入";
    QTest::newRow("two link sources") << QStringList{"links", "a.txt", "b.txt", "--download", "d"} << "b.txt";
    QTest::newRow("links cannot export") << QStringList{"links", "a.txt", "--download", "d", "--export", "x.xls"} << "search";
    QTest::newRow("search has no source") << QStringList{"search", "extra", "--download", "d"} << "extra";
}

void TestCliOptions::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    const CliOptions o = CliOptions::Parse(args);
    // An accepted line fails here as well: its empty error cannot contain the fragment.
    QVERIFY2(o.error.contains(reason), qPrintable(o.error));
}

void TestCliOptions::linksTakeAFileOrStandardInput()
{
    QCOMPARE(CliOptions::Parse({"links", "list.xlsx", "--download", "d"}).linkSource, QStringLiteral("list.xlsx"));
    // A lone dash counts as a source even after the options, though it starts like one of them.
    QCOMPARE(CliOptions::Parse({"links", "--download", "d", "-"}).linkSource, QStringLiteral("-"));
    // Asking for help wins over the missing source and folder; an empty command line chooses help
    // too.
    QCOMPARE(CliOptions::Parse({"links", "-h"}).command, CliOptions::Command::Help);
    QCOMPARE(CliOptions::Parse({}).command, CliOptions::Command::Help);
}

void TestCliOptions::texts_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("isSize");
    QTest::addColumn<QString>("text");
    // 1023 is the last value before the next unit and has no decimals; 1536 / 1024 gives the 1.5
    // of the next row.
    QTest::newRow("bytes") << qint64(1023) << true << "1023B";
    QTest::newRow("kib") << qint64(1536) << true << "1.5KiB";
    QTest::newRow("mib") << qint64(5 * 1024 * 1024) << true << "5.0MiB";
    // The first factor is 64 bits wide, so the product 3221225472 does not overflow an int. This
    // unit shows two decimals, the smaller ones show one.
    QTest::newRow("gib") << qint64(3) * 1024 * 1024 * 1024 << true << "3.00GiB";
    QTest::newRow("seconds") << qint64(27) << false << "00:27";
    // 3665 seconds are 1 hour, 1 minute and 5 seconds. The hour appears only when needed and is
    // not padded, as 00:27 shows.
    QTest::newRow("minutes") << qint64(61 * 60 + 5) << false << "1:01:05";
}

void TestCliOptions::texts()
{
    QFETCH(qint64, value);
    QFETCH(bool, isSize);
    QFETCH(QString, text);
    QCOMPARE(isSize ? CliReport::SizeText(value) : CliReport::DurationText(value), text);
}

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_options.moc"
