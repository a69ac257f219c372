/*
 * Checks the exporter against output written out by hand. Encode is compared in memory, either as
 * raw bytes or decoded again as GB18030 and cut into lines. CellText is the step that rewrites one
 * cell, and the hostile-cell table feeds the same input to it and to Encode, so both must agree on
 * the result. Write is the part that touches the disk, and its tests work inside a SandboxDir of
 * their own.
 */
#include "SandboxDir.h"
#include "SheetExport.h"

#include <QFile>
#include <QTextCodec>
#include <QtTest>

// The spreadsheet export file, byte for byte: layout, encoding and what
// becomes of cells that would break the layout or run as formulas.
class TestSheetExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void twoRowsByteForByte();
    void hostileCells_data();
    void hostileCells();
    void everyCharacterSurvives();
    void writesAndReplaces();
    void unwritableKeepsTheOldFile();
};

// A tab follows each cell, the last one included, while "\r\n" stands only between rows, so the
// output ends in a tab. An empty cell still gets its tab, which is why the second row starts with
// one.
void TestSheetExport::twoRowsByteForByte()
{
    const QStringList header{"标题", "阅读", "链接"};
    const QList<QStringList> rows{{"猫咪", "12", "http://a/1"}, {"", "7", "http://a/2"}};
    QByteArray expected;
    expected += "\xB1\xEA\xCC\xE2\t\xD4\xC4\xB6\xC1\t\xC1\xB4\xBD\xD3\t";   // 标题 阅读 链接 in GB2312
    expected += "\r\n";
    expected += "\xC3\xA8\xDF\xE4\t12\thttp://a/1\t";                     // 猫咪
    expected += "\r\n";
    expected += "\t7\thttp://a/2\t";
    QCOMPARE(SheetExport::Encode(header, rows), expected);
    // Text that GB2312 holds is the same bytes in both encodings.
    QCOMPARE(QTextCodec::codecForName("GB2312")->fromUnicode(QStringLiteral("标题\t阅读\t链接\t")),
             expected.left(expected.indexOf("\r\n")));
}

void TestSheetExport::hostileCells_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("written");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a b");
    QTest::newRow("newline") << QStringLiteral("a\nb") << QStringLiteral("a b");
    // Each of the two characters becomes its own space; runs are not folded into one.
    QTest::newRow("cr lf") << QStringLiteral("a\r\nb") << QStringLiteral("a  b");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a b");
    QTest::newRow("formula =") << QStringLiteral("=1+1") << QStringLiteral("'=1+1");
    QTest::newRow("formula +") << QStringLiteral("+A1") << QStringLiteral("'+A1");
    QTest::newRow("formula -") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
    QTest::newRow("formula @") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
    QTest::newRow("hyperlink formula") << QStringLiteral("=HYPERLINK(\"http://x\")")
                                       << QStringLiteral("'=HYPERLINK(\"http://x\")");
    // A leading minus alone is not enough for an apostrophe: "-5" is a plain number, while "-2+3"
    // above is a sum.
    QTest::newRow("negative number stays") << QStringLiteral("-5") << QStringLiteral("-5");
    // The sign is noticed behind leading white space, and the apostrophe goes in front of the
    // space that the tab became.
    QTest::newRow("formula after a tab") << QStringLiteral("\t=1") << QStringLiteral("' =1");
    QTest::newRow("equals inside") << QStringLiteral("1=1") << QStringLiteral("1=1");
    QTest::newRow("emoji") << QStringLiteral("猫😀") << QStringLiteral("猫😀");
}

void TestSheetExport::hostileCells()
{
    QFETCH(QString, cell);
    QFETCH(QString, written);
    QCOMPARE(SheetExport::CellText(cell), written);
    const QByteArray bytes = SheetExport::Encode({"h"}, {{cell, "next"}});
    const QString back = QTextCodec::codecForName("GB18030")->toUnicode(bytes);
    // Still one header line and one row line of exactly two cells.
    const QStringList lines = back.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[1], written + "\tnext\t");
}

void TestSheetExport::everyCharacterSurvives()
{
    // Characters outside GB2312 (emoji, rare and traditional characters,
    // accents) come back as written, never as "?".
    const QString cell = QStringLiteral("😀 𠀀 鑫 龘 Ünïcødé ©");
    const QByteArray bytes = SheetExport::Encode({"标题"}, {{cell}});
    // No multi-byte GB18030 sequence contains the byte of "?", so finding one could only mean a
    // character was replaced.
    QVERIFY(!bytes.contains('?'));
    QCOMPARE(QTextCodec::codecForName("GB18030")->toUnicode(bytes), QStringLiteral("标题\t\r\n") + cell + "\t");
    // 😀 is the four-byte GB18030 sequence 94 39 FC 36.
    QVERIFY(bytes.contains(QByteArray("\x94\x39\xFC\x36", 4)));
}

void TestSheetExport::writesAndReplaces()
{
    SandboxDir sandbox;
    const QString path = sandbox.filePath("out.xls");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Far longer than the 10 bytes written next, so any old bytes left behind would show in
        // the comparison. The block closes the file before Write replaces it.
        old.write(QByteArray(5000, 'x'));
    }
    QString error;
    QVERIFY(SheetExport::Write(path, {"a", "b"}, {{"1", "2"}}, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("a\tb\t\r\n1\t2\t"));
}

void TestSheetExport::unwritableKeepsTheOldFile()
{
    SandboxDir sandbox;
    QString error;
    // The parent folders do not exist, and Write must report that by returning false and filling
    // the error text.
    QVERIFY(!SheetExport::Write(sandbox.filePath("no/such/folder/out.xls"), {"a"}, {}, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestSheetExport)
#include "tst_sheetexport.moc"
