#include "Comm.h"
#include "CsvExport.h"
#include "ExportChooser.h"
#include "ExportFile.h"
#include "FileChooserAnswer.h"
#include "SandboxDir.h"
#include "ServiceConfig.h"
#include "SheetReader.h"
#include "XlsxCells.h"
#include "XlsxExport.h"

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// The workbook and CSV exports: every kind of cell a table holds written and
// read back by the program's own readers, the workbook's parts as a
// spreadsheet program reads them, failures that keep the old file, and the
// save dialog that offers and remembers the types.
class TestExportFormats : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void everyCellReadsBack_data();
    void everyCellReadsBack();
    void workbookParts();
    void columnsFitTheirText();
    void cellRules_data();
    void cellRules();
    void csvBytes();
    void failedWorkbookKeepsTheOldFile_data();
    void failedWorkbookKeepsTheOldFile();
    void tooManyRowsIsRefused();
    void helperRefusesBrokenInput_data();
    void helperRefusesBrokenInput();
    void typeComesFromTheName_data();
    void typeComesFromTheName();
    void chooserOffersAndRemembersTheType();
    void chooserCancelRemembersNothing();

private:
    static QStringList Header();
    static QList<QStringList> Rows();
    static QByteArray Part(const QString &workbook, const QString &name);
    static QString HelperProgram();

    std::unique_ptr<SandboxDir> m_sandbox;
};

namespace {

// 26 characters of prefix and 3,000 letters make 3,026, a well-formed web address that is refused
// as a link for its length alone.
const QString LongLink = QStringLiteral("https://www.example.org/v/") + QString(3000, QLatin1Char('a'));
// 40,000 characters, more than a workbook cell holds. The cut at 32,767 falls in the second half
// and leaves 20,000 CJK characters and 12,767 letters; in UTF-8 the whole text is 80,000 bytes, so
// a limit counted in bytes would cut elsewhere.
const QString LongText = QString(20000, QChar(0x732B)) + QString(20000, QLatin1Char('b'));

// Collects every match in document order. workbookParts() relies on that order, because a cell's
// style number is a position in the list of xf elements.
QList<QRegularExpressionMatch> AllMatches(const QString &pattern, const QString &text)
{
    QList<QRegularExpressionMatch> matches;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        matches << it.next();
    return matches;
}

// Applied to both the read and the expected row, so only cells up to the last non-empty one are
// compared. A wholly empty row becomes an empty list, while empty cells between filled ones stay
// and still count.
QStringList Trimmed(QStringList row)
{
    // Readers make a row as wide as its last value.
    while (!row.isEmpty() && row.last().isEmpty())
        row.removeLast();
    return row;
}

}

// Qt Test calls this before each test function and before each data row. The helper program is a
// static setting of XlsxExport, so without the reset a failing script set by one row would still
// be in use in the next test.
void TestExportFormats::init()
{
    m_sandbox = std::make_unique<SandboxDir>();
    XlsxExport::SetHelperProgram(QString());
}

QStringList TestExportFormats::Header()
{
    // The position gives the column letter used in the checks: A title, B count, C time, D link, E
    // note.
    return {QStringLiteral("标题"), QStringLiteral("播放"), QStringLiteral("时间"), QStringLiteral("链接"),
            QStringLiteral("备注")};
}

// One row per kind of cell, in every column kind the pages have.
QList<QStringList> TestExportFormats::Rows()
{
    // The header takes sheet row 1, so entry n, counted from 0, lands in sheet row n + 2: the "-5"
    // of the third entry is cell B4. Adding a row anywhere but at the end moves the cells that
    // workbookParts() names. The wholly empty row must stay before the one holding "last", or
    // nothing would test an empty row inside the table.
    return {
        {QStringLiteral("猫咪的一天"), QStringLiteral("12345"), QStringLiteral("2024-03-01 12:05:07"),
         QStringLiteral("https://www.example.org/v/1?a=1&b=2"), QString()},
        {QStringLiteral("🐱😀 表情"), QStringLiteral("0"), QStringLiteral("1999-12-31 23:59:59"),
         QStringLiteral("http://example.org/v/%E7%8C%AB#t=5"), QStringLiteral("say \"hi\", ok")},
        {QStringLiteral("a\tb"), QStringLiteral("-5"), QStringLiteral("2024-02-30 10:00:00"), LongLink,
         QStringLiteral("第一行\n第二行")},
        {QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), QStringLiteral("007"), QStringLiteral("2024-03-01"),
         QStringLiteral("http://a b/with blank"), QStringLiteral("line\r\nbreak")},
        {QStringLiteral("+86 138"), QStringLiteral("6912345678901234567"), QString(), QStringLiteral("ftp://x/1"),
         QStringLiteral("@SUM(A1)")},
        {QStringLiteral("-2+3"), QStringLiteral("3.14"), QStringLiteral("2024-3-1 1:2:3"), QString(),
         QStringLiteral("_x0041_ stays")},
        {QStringLiteral("bell\x07 and nul\x01"), QStringLiteral("12.50"), QString(), QString(), LongText},
        {QStringLiteral("a,b;c"), QStringLiteral("123456789012"), QString(), QString(), QString()},
        {QString(), QString(), QString(), QString(), QString()},
        {QString(), QString(), QString(), QString(), QStringLiteral("last")},
    };
}

// Unpacks one part of the workbook, which is a zip archive. Every failure gives an empty array, so
// a caller that checks for the absence of something must first make sure that the part is not
// empty.
QByteArray TestExportFormats::Part(const QString &workbook, const QString &name)
{
    QuaZip zip(workbook);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name))
        return QByteArray();
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString TestExportFormats::HelperProgram()
{
    // Resolved from the folder of the test executable, not from the working directory, so the test
    // can be started from anywhere.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/brindlex-xlsx-writer");
}

void TestExportFormats::everyCellReadsBack_data()
{
    // The ending of the name selects the format under test, and the Chinese base name sends a
    // non-ASCII path through both writer and reader.
    QTest::addColumn<QString>("name");
    QTest::newRow("workbook") << QStringLiteral("表.xlsx");
    QTest::newRow("csv") << QStringLiteral("表.csv");
}

// Writes the table, reads it back and compares it with a copy changed by the rules of the format.
// CSV keeps control characters, CRLF and the full long text, but gains apostrophes; the workbook
// has no apostrophes, but changes or cuts those cells.
void TestExportFormats::everyCellReadsBack()
{
    QFETCH(QString, name);
    const QString path = m_sandbox->filePath(name);
    const ExportFile::Format format = ExportFile::FormatOf(path);
    QString error;
    QVERIFY2(ExportFile::Write(path, format, Header(), Rows(), &error), qPrintable(error));

    const SheetContent content = SheetReader::Create()->Read(path);
    QCOMPARE(int(content.error), int(SheetError::None));
    // The header is expected as row 0, so the row numbers in a failure message count from the
    // header.
    QList<QStringList> expected{Header()};
    for (const QStringList &row : Rows()) {
        QStringList cells;
        for (const QString &cell : row) {
            // The reader hands the guarding apostrophe back as part of the text, so "+86 138" is
            // expected as "'+86 138". "-5" is exempt because it is a plain number, while "-2+3"
            // starts with the same character and does get the guard.
            if (format == ExportFile::Format::Csv) {
                // Text that would run as a formula keeps its guard.
                cells << (cell.startsWith('=') || cell.startsWith('+') || cell.startsWith('@')
                                  || (cell.startsWith('-') && cell != QLatin1String("-5"))
                              ? QLatin1Char('\'') + cell
                              : cell);
            } else {
                // A cell's line break is LF; characters XML cannot carry are
                // blanks; a cell holds 32,767 characters.
                QString text = cell;
                text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                // Each control character becomes exactly one blank, so "bell\x07 and" reads back
                // with two blanks in a row.
                text.replace(QChar(0x07), QLatin1Char(' ')).replace(QChar(0x01), QLatin1Char(' '));
                cells << text.left(XlsxCells::MaxCellChars);
            }
        }
        expected << cells;
    }
    // The reader drops the empty rows at the end only; the wholly empty row
    // before "last" stays.
    QCOMPARE(content.rows.size(), expected.size());
    // Sizes are compared before this loop and again for each row, so the at() calls below stay in
    // range.
    for (int row = 0; row < expected.size(); ++row) {
        const QStringList got = Trimmed(content.rows.at(row));
        const QStringList want = Trimmed(expected.at(row));
        QCOMPARE(got.size(), want.size());
        for (int column = 0; column < want.size(); ++column) {
            // Compared by hand so that the message can name the row and column, with both texts
            // cut to 80 characters because some cells hold thousands. The two texts go into one
            // arg() call, which does not search the first for place markers; a link with "%8C" in
            // it could otherwise be mistaken for one.
            if (got.at(column) != want.at(column))
                QFAIL(qPrintable(QStringLiteral("row %1 column %2: %3 instead of %4")
                                     .arg(row)
                                     .arg(column)
                                     .arg(got.at(column).left(80), want.at(column).left(80))));
        }
    }
}

// Looks at the XML itself, since a reader that returns text cannot show whether a cell was stored
// as a number, a date or a string. The path goes from a cell's s attribute to an entry in cellXfs
// and from there to a font or a number format.
void TestExportFormats::workbookParts()
{
    const QString path = m_sandbox->filePath(QStringLiteral("parts.xlsx"));
    QString error;
    QVERIFY2(XlsxExport::Write(path, Header(), Rows(), &error), qPrintable(error));
    const QString sheet = QString::fromUtf8(Part(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    const QString styles = QString::fromUtf8(Part(path, QStringLiteral("xl/styles.xml")));
    // The sheet only holds a reference for each hyperlink; the address itself stands in this
    // relationships part.
    const QString links = QString::fromUtf8(Part(path, QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels")));
    // Needed before the checks for absent text, which would all pass on an empty string if the
    // workbook could not be opened.
    QVERIFY(!sheet.isEmpty() && !styles.isEmpty());

    // The header row stays in view.
    QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<pane ySplit=\"1\"[^>]*state=\"frozen\""))),
             qPrintable(sheet.left(600)));
    // Formulas are never written: "=HYPERLINK(...)" is a string.
    QVERIFY(!sheet.contains(QLatin1String("<f>")));
    // A quotation mark inside XML text may be written plainly or as an entity, so either form is
    // accepted.
    QVERIFY(sheet.contains(QLatin1String("=HYPERLINK(&quot;http://x&quot;,&quot;y&quot;)"))
            || sheet.contains(QLatin1String("=HYPERLINK(\"http://x\",\"y\")")));

    // Cell formats by their index in cellXfs: the font of each and its number format.
    const QString cellXfs = styles.section(QLatin1String("<cellXfs"), 1).section(QLatin1String("</cellXfs>"), 0, 0);
    const QString fonts = styles.section(QLatin1String("<fonts"), 1).section(QLatin1String("</fonts>"), 0, 0);
    QStringList xfs;
    for (const QRegularExpressionMatch &m : AllMatches(QStringLiteral("<xf [^>]*>"), cellXfs))
        xfs << m.captured(0);
    // Splitting at the closing tag puts font n at index n, with a remainder after the last one.
    // The lookups use value(), which gives an empty string for an index out of range.
    const QStringList fontList = fonts.split(QLatin1String("</font>"));
    // Gives the s attribute of a cell, 0 for a cell without one, since 0 is the default format,
    // and -1 if no opening tag matches. A cell written as `<c r="A1" s="3" t="s">` gives 3. The
    // pattern expects s before t and a closing bracket right after them, so a self-closed empty
    // cell counts as not found.
    auto styleOf = [&sheet](const QString &cell) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("<c r=\"%1\"( s=\"(\\d+)\")?( t=\"(\\w+)\")?>").arg(cell)).match(sheet);
        return m.hasMatch() ? m.captured(2).toInt() : -1;
    };
    // Reads a numeric attribute from one element; a missing attribute gives 0, because toInt() of
    // an empty capture is 0.
    auto attribute = [](const QString &element, const QString &name) {
        return QRegularExpression(QStringLiteral("%1=\"(\\d+)\"").arg(name)).match(element).captured(1).toInt();
    };
    // Bold header.
    for (const QString &cell : {QStringLiteral("A1"), QStringLiteral("E1")}) {
        const int style = styleOf(cell);
        // Index 0 is the default format, so a header cell must have one of its own. The upper
        // bound protects the xfs.at() call on the next line.
        QVERIFY2(style > 0 && style < xfs.size(), qPrintable(cell));
        QVERIFY(fontList.value(attribute(xfs.at(style), QStringLiteral("fontId"))).contains(QLatin1String("<b/>")));
    }
    // The counterpart to the header check: the first data row must not be bold. qMax turns the -1
    // of an unmatched cell into the default format, which keeps the index valid.
    QVERIFY(!fontList.value(attribute(xfs.value(qMax(0, styleOf(QStringLiteral("A2")))), QStringLiteral("fontId")))
                 .contains(QLatin1String("<b/>")));
    // Numbers are numbers; ids with leading zeros or past what a cell shows whole stay text.
    QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"B2\"( s=\"\\d+\")?><v>12345</v>"))),
             qPrintable(sheet.section(QLatin1String("<c r=\"B2\""), 1).left(80)));
    // A cell without a t attribute is numeric in this file format. The pattern allows a style but
    // no type, so the same digits stored as a string would fail.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"B4\"( s=\"\\d+\")?><v>-5</v>"))));
    // These hold "007", a 19-digit id, "12.50" and a 12-digit id. A double cannot hold the 19
    // digits exactly, and the others would be displayed differently from their text. Any of the
    // three string storage types is accepted.
    for (const QString &text : {QStringLiteral("B5"), QStringLiteral("B6"), QStringLiteral("B8"), QStringLiteral("B9")})
        QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"%1\"[^>]* t=\"(inlineStr|s|str)\"").arg(text))),
                 qPrintable(text));
    // The time is a date cell shown in its own form.
    const int dateStyle = styleOf(QStringLiteral("C2"));
    QVERIFY(dateStyle > 0);
    // Follows the cell's format to its number format id, then requires that id to be defined with
    // the full date and time pattern. Checking only that the pattern exists would not prove that
    // this cell uses it.
    const int numFmt = attribute(xfs.at(dateStyle), QStringLiteral("numFmtId"));
    QVERIFY(styles.contains(QStringLiteral("numFmtId=\"%1\" formatCode=\"yyyy-mm-dd hh:mm:ss\"").arg(numFmt)));
    // Day 45352 is 2024-03-01 in the spreadsheet's count, and 12:05:07 is 43,507 of 86,400
    // seconds, or 0.50355. Only four decimals are compared, so the writer's rounding of later
    // digits does not matter.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C2\" s=\"\\d+\"><v>45352\\.5035"))));
    // Links are hyperlinks; the one past Excel's length and the ones that
    // are no web address are text.
    QVERIFY(sheet.contains(QLatin1String("<hyperlink ref=\"D2\"")));
    // D3 carries percent escapes and a fragment and must still be a link. Of the refused ones
    // below, D4 is the 3,026-character address, D5 contains a blank and D6 uses ftp.
    QVERIFY(sheet.contains(QLatin1String("<hyperlink ref=\"D3\"")));
    QVERIFY(!sheet.contains(QLatin1String("<hyperlink ref=\"D4\"")));
    QVERIFY(!sheet.contains(QLatin1String("<hyperlink ref=\"D5\"")));
    QVERIFY(!sheet.contains(QLatin1String("<hyperlink ref=\"D6\"")));
    // The ampersand must be escaped inside the attribute; written plainly it would make the part
    // invalid XML.
    QVERIFY(links.contains(QLatin1String("Target=\"https://www.example.org/v/1?a=1&amp;b=2\"")));
}

// Compares the columns mostly with one another instead of with fixed widths, so the writer's exact
// padding can change without breaking the test.
void TestExportFormats::columnsFitTheirText()
{
    const QString path = m_sandbox->filePath(QStringLiteral("widths.xlsx"));
    const QList<QStringList> rows{{QStringLiteral("猫猫猫猫猫猫猫猫猫猫"), QStringLiteral("abcdefghij"), QStringLiteral("x"),
                                   QString(500, QLatin1Char('w')), QStringLiteral("短\n一行长长长长长长长长")}};
    QVERIFY(XlsxExport::Write(path, {"a", "b", "c", "d", "e"}, rows));
    const QString sheet = QString::fromUtf8(Part(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    QMap<int, double> widths;
    // Keyed by the first column that an element covers.
    for (const QRegularExpressionMatch &m :
         AllMatches(QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\""), sheet))
        widths[m.captured(1).toInt()] = m.captured(2).toDouble();
    // Five entries mean that each column has an element of its own. This has to come first,
    // because operator[] on a missing key would insert a width of 0 and the comparisons would run
    // on that.
    QCOMPARE(widths.size(), 5);
    // Ten CJK characters take twice the room of ten letters.
    QVERIFY2(widths[1] > widths[2] * 1.7, qPrintable(QStringLiteral("%1 %2").arg(widths[1]).arg(widths[2])));
    // A one-letter column keeps a usable width; a long one stops at the bound.
    QVERIFY(widths[3] >= XlsxCells::MinColumnWidth && widths[3] < widths[2]);
    // 500 letters would go far beyond the bound; one unit of slack above it is accepted.
    QVERIFY(widths[4] <= XlsxCells::MaxColumnWidth + 1);
    // The widest line counts, not the whole cell.
    QVERIFY(widths[5] > widths[2] && widths[5] < widths[1] * 1.2);
}

void TestExportFormats::cellRules_data()
{
    // The kinds travel as int, since the enum itself would have to be declared to Qt's meta-type
    // system to serve as a column type.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    const int text = int(XlsxCells::Kind::Text);
    const int number = int(XlsxCells::Kind::Number);
    const int date = int(XlsxCells::Kind::DateTime);
    const int link = int(XlsxCells::Kind::Link);
    QTest::newRow("count") << "12345" << number;
    QTest::newRow("zero") << "0" << number;
    QTest::newRow("negative") << "-5" << number;
    QTest::newRow("decimal") << "3.14" << number;
    QTest::newRow("eleven digits") << "12345678901" << number;
    // Eleven digits are the most a cell in the General format shows in full; from twelve on it
    // switches to an exponent. An id must stay readable, so it becomes text here.
    QTest::newRow("twelve digits stay text") << "123456789012" << text;
    QTest::newRow("leading zero") << "007" << text;
    // A text counts as a number only if the cell would show the same characters again: 12.50 would
    // turn into 12.5, 007 into 7 and -0 into 0.
    QTest::newRow("trailing zero") << "12.50" << text;
    QTest::newRow("tiny decimal") << "0.00001" << text;
    QTest::newRow("minus zero") << "-0" << text;
    QTest::newRow("exponent") << "1e5" << text;
    QTest::newRow("blank around") << " 12" << text;
    QTest::newRow("infinity") << "inf" << text;
    QTest::newRow("time") << "2024-03-01 12:05:07" << date;
    // Has the right shape but names no real day, so the shape alone must not decide either.
    QTest::newRow("no such day") << "2024-02-30 10:00:00" << text;
    QTest::newRow("day only") << "2024-03-01" << text;
    // The spreadsheet's day count starts in 1900, so an earlier time has no valid date number.
    QTest::newRow("before 1900") << "1899-12-31 00:00:00" << text;
    QTest::newRow("link") << "https://a/1" << link;
    QTest::newRow("upper-case scheme") << "HTTP://a/1" << link;
    QTest::newRow("link with blank") << "http://a b" << text;
    // Only http and https count as links, in either letter case.
    QTest::newRow("other scheme") << "file:///etc/passwd" << text;
    QTest::newRow("too long link") << LongLink << text;
    QTest::newRow("formula") << "=1+1" << text;
}

void TestExportFormats::cellRules()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QCOMPARE(int(XlsxCells::KindOf(text)), kind);
}

// Pins the exact output: the UTF-8 byte order mark, CRLF after every record including the last,
// quotes only around fields that need them, and inner quotes doubled, so a,"b" becomes "a,""b""".
// A line break inside a field stays as it is.
void TestExportFormats::csvBytes()
{
    const QByteArray bytes = CsvExport::Encode({QStringLiteral("标题"), QStringLiteral("链接")},
                                               {{QStringLiteral("a,\"b\""), QStringLiteral("x\r\ny")},
                                                {QStringLiteral("=1+1"), QStringLiteral("-5")},
                                                {QString::fromUtf8("nul\0x", 5), QString()}});
    // The NUL input is built with an explicit length of 5, as a plain literal would end at the
    // NUL; it is expected back as a blank. The empty last field still leaves its comma before the
    // line end.
    QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF" "\xE6\xA0\x87\xE9\xA2\x98,\xE9\x93\xBE\xE6\x8E\xA5\r\n"
                               "\"a,\"\"b\"\"\",\"x\r\ny\"\r\n"
                               "'=1+1,-5\r\n"
                               "nul x,\r\n"));
}

void TestExportFormats::failedWorkbookKeepsTheOldFile_data()
{
    // "says" is a fragment of the message each failure must produce. The last row has no helper
    // name, which the test takes as its sign to use a missing folder instead of a failing program.
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QString>("says");
    QTest::newRow("helper missing") << QStringLiteral("absent-helper") << QStringLiteral("找不到");
    QTest::newRow("helper fails") << QStringLiteral("/bin/false") << QStringLiteral("代码 1");
    QTest::newRow("helper crashes") << QStringLiteral("crash.sh") << QStringLiteral("意外退出");
    QTest::newRow("temporary folder full") << QStringLiteral("full.sh") << QStringLiteral("磁盘空间不足");
    QTest::newRow("folder missing") << QString() << QString();
}

void TestExportFormats::failedWorkbookKeepsTheOldFile()
{
    QFETCH(QString, helper);
    QFETCH(QString, says);
    // Writes an executable shell script into the sandbox. It first reads all of its input, so the
    // export can send the complete table and the way the script ends is the only failure.
    auto script = [this](const QString &name, const QByteArray &body) {
        QFile file(m_sandbox->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\ncat >/dev/null\n" + body + "\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    // The shell kills itself with a signal, which QProcess reports as a crash and not as an exit
    // code; the other script ends normally with code 5, which must be reported as lack of disk
    // space.
    script(QStringLiteral("crash.sh"), "kill -SEGV $$");
    script(QStringLiteral("full.sh"), "exit 5");
    // The data function runs before init() has made the sandbox for this row, so it can only give
    // bare names. They get their full path here, while /bin/false is already complete.
    if (helper.contains(QLatin1String(".sh")) || helper == QLatin1String("absent-helper"))
        helper = m_sandbox->filePath(helper);
    XlsxExport::SetHelperProgram(helper);

    const QString path = helper.isEmpty() ? m_sandbox->filePath(QStringLiteral("absent/out.xlsx"))
                                          : m_sandbox->filePath(QStringLiteral("out.xlsx"));
    // An earlier export is put in place first. The block closes the file, and so flushes it,
    // before the export starts.
    if (!helper.isEmpty()) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old export");
    }
    QString error;
    QVERIFY(!XlsxExport::Write(path, Header(), Rows(), &error));
    QVERIFY2(error.contains(says), qPrintable(error));
    // Stated separately because the row for the missing folder names no fragment, and the check
    // above would accept any message there.
    QVERIFY(!error.isEmpty());
    if (helper.isEmpty()) {
        QVERIFY(!QFileInfo::exists(path));
    } else {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the old export"));
    }
    // Nothing is left beside the file.
    QCOMPARE(QDir(m_sandbox->path()).entryList({QStringLiteral("out*")}, QDir::Files).size(), helper.isEmpty() ? 0 : 1);
}

void TestExportFormats::tooManyRowsIsRefused()
{
    const QString path = m_sandbox->filePath(QStringLiteral("big.xlsx"));
    // One past the sheet's last row with the header; the helper is never started.
    XlsxExport::SetHelperProgram(QStringLiteral("/bin/false"));
    // MaxRows empty rows and the header make 1,048,576 + 1 = 1,048,577. Had /bin/false been run,
    // the message would report its exit code, so the exact text below also proves that the size is
    // checked first.
    const QList<QStringList> rows = QVector<QStringList>(XlsxCells::MaxRows).toList();
    QString error;
    QVERIFY(!XlsxExport::Write(path, Header(), rows, &error));
    QCOMPARE(error, QStringLiteral("表格共 1048577 行（含表头），超过 Excel 工作簿 1048576 行的上限，请改存为 CSV 文件"));
    QVERIFY(!QFileInfo::exists(path));
}

// Starts from a valid table and damages one thing at a time. The edits depend on the layout that
// EncodeTable() writes: a four-byte mark, the number of rows from byte 4, the number of columns
// from byte 8, low byte first, and then each cell with its length in front. A change to that
// layout has to be followed here.
void TestExportFormats::helperRefusesBrokenInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    const QByteArray whole = XlsxExport::EncodeTable({"a", "b"}, {{"1", "2"}});
    QTest::newRow("whole") << whole << int(XlsxExport::Written);
    QTest::newRow("empty") << QByteArray() << int(XlsxExport::BadInput);
    QTest::newRow("other mark") << QByteArray("BXL2").append(whole.mid(4)) << int(XlsxExport::BadInput);
    QTest::newRow("cut short") << whole.left(whole.size() - 1) << int(XlsxExport::BadInput);
    QTest::newRow("bytes after the table") << whole + "x" << int(XlsxExport::BadInput);
    QByteArray wideRow = whole;
    wideRow[8] = 1; // one column announced, two sent
    QTest::newRow("row wider than announced") << wideRow << int(XlsxExport::BadInput);
    QByteArray hugeCell = XlsxExport::EncodeTable({"a"}, {});
    // Dropping the single letter leaves the cell's length at the end, and its last byte is the
    // highest one. A length of 1 thus becomes 0x7F000001, which the helper must refuse by the
    // number alone.
    hugeCell.chop(1);
    hugeCell[hugeCell.size() - 1] = char(0x7F); // a cell of 2 GiB
    QTest::newRow("cell past its bound") << hugeCell << int(XlsxExport::BadInput);
    QByteArray tall = whole;
    tall[4] = 0;
    tall[5] = 0;
    // With the two lower bytes cleared this gives 0x200000, or 2,097,152 rows. That is well-formed
    // input but too large a sheet, hence a different exit code from the damaged tables.
    tall[6] = 0x20; // 2 M rows
    QTest::newRow("rows past the sheet") << tall << int(XlsxExport::TooLarge);
}

// Runs the real helper without XlsxExport in between: the target path is its argument and the
// table arrives on standard input.
void TestExportFormats::helperRefusesBrokenInput()
{
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QProcess helper;
    helper.start(HelperProgram(), {m_sandbox->filePath(QStringLiteral("h.xlsx"))});
    QVERIFY(helper.waitForStarted());
    helper.write(input);
    // Signals the end of the input. Without it the helper could wait for the missing byte of the
    // "cut short" row until the timeout.
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(30000));
    // Checked before the exit code, which has no meaning after a crash; dying on bad input does
    // not count as refusing it.
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), exitCode);
    // The file must exist exactly when the helper reports success, so a refused table leaves
    // nothing behind.
    QCOMPARE(QFileInfo::exists(m_sandbox->filePath(QStringLiteral("h.xlsx"))), exitCode == XlsxExport::Written);
}

void TestExportFormats::typeComesFromTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("format");
    const int tab = int(ExportFile::Format::TabText);
    const int book = int(ExportFile::Format::Workbook);
    const int csv = int(ExportFile::Format::Csv);
    // A known ending wins over the chosen filter, in any letter case; the filter decides only if
    // the ending says nothing.
    QTest::newRow("xlsx whatever the filter") << "a.xlsx" << tab << book;
    QTest::newRow("capital CSV") << "a.CSV" << book << csv;
    QTest::newRow("xls is the text file") << "a.xls" << book << tab;
    QTest::newRow("txt is the text file") << "a.txt" << csv << tab;
    QTest::newRow("other ending takes the filter") << "a.data" << csv << csv;
    // Only the last part of the path is searched for an ending, so the dot in the folder name must
    // not make this a CSV file.
    QTest::newRow("folder with a dot") << "x.csv/a" << book << book;
}

void TestExportFormats::typeComesFromTheName()
{
    QFETCH(QString, name);
    QFETCH(int, chosen);
    QFETCH(int, format);
    QCOMPARE(int(ExportFile::FormatOf(name, ExportFile::Format(chosen))), format);
}

// Asks twice in the same sandbox, so that the second dialog opens with the setting the first one
// stored.
void TestExportFormats::chooserOffersAndRemembersTheType()
{
    QStringList offered;
    QString firstFilter;
    {
        // The answerer has to exist before Ask(), which returns only once the dialog is closed;
        // the lambda runs while it is open. The block ends its life before the second answerer is
        // made.
        FileChooserAnswer answer([&](QFileDialog *chooser) {
            offered = chooser->nameFilters();
            firstFilter = chooser->selectedNameFilter();
            chooser->selectNameFilter(QStringLiteral("Excel 工作簿(*.xlsx)"));
            // Sent by hand because selecting a filter from code does not emit the signal that a
            // user's choice would.
            emit chooser->filterSelected(QStringLiteral("Excel 工作簿(*.xlsx)"));
            FileChooserAnswer::Type(chooser, m_sandbox->filePath(QStringLiteral("名单")));
            FileChooserAnswer::Accept(chooser);
        });
        const ExportChooser::Choice choice = ExportChooser::Ask(nullptr, QStringLiteral("Quarnel工作室-Brindlex批量导出"));
        // The typed name had no ending and received the one of the chosen filter.
        QCOMPARE(choice.path, m_sandbox->filePath(QStringLiteral("名单.xlsx")));
        QCOMPARE(int(choice.format), int(ExportFile::Format::Workbook));
    }
    QCOMPARE(offered, (QStringList{"EXCEL files (*.xls)", "HTML-Files (*.txt)", "Excel 工作簿(*.xlsx)", "CSV UTF-8(*.csv)"}));
    QCOMPARE(firstFilter, QStringLiteral("EXCEL files (*.xls)"));
    QCOMPARE(Comm().GetConfigValue(ServiceConfig::SettingsFile, ExportChooser::FileTypeKey), QStringLiteral("xlsx"));

    // The next export starts on the workbook; a name ending in .csv is a CSV file.
    {
        FileChooserAnswer answer([&](QFileDialog *chooser) {
            firstFilter = chooser->selectedNameFilter();
            // Shows that the stored type sets the default ending as well as the selected filter.
            QCOMPARE(chooser->defaultSuffix(), QStringLiteral("xlsx"));
            FileChooserAnswer::Type(chooser, m_sandbox->filePath(QStringLiteral("名单.csv")));
            FileChooserAnswer::Accept(chooser);
        });
        const ExportChooser::Choice choice = ExportChooser::Ask(nullptr, QStringLiteral("x"));
        QCOMPARE(choice.path, m_sandbox->filePath(QStringLiteral("名单.csv")));
        // The ending typed by the user overrides the preselected workbook type.
        QCOMPARE(int(choice.format), int(ExportFile::Format::Csv));
    }
    QCOMPARE(firstFilter, QStringLiteral("Excel 工作簿(*.xlsx)"));
}

void TestExportFormats::chooserCancelRemembersNothing()
{
    // Changes the filter before cancelling, so a dialog that stored the type on selection and not
    // on acceptance would be caught.
    FileChooserAnswer answer([](QFileDialog *chooser) {
        chooser->selectNameFilter(QStringLiteral("CSV UTF-8(*.csv)"));
        chooser->reject();
    });
    QVERIFY(ExportChooser::Ask(nullptr, QStringLiteral("x")).path.isEmpty());
    QVERIFY(Comm().GetConfigValue(ServiceConfig::SettingsFile, ExportChooser::FileTypeKey).isEmpty());
}

// The test class is declared in this source file, so the generated moc code has to be included
// after it; without that the Q_OBJECT class does not link.
QTEST_MAIN(TestExportFormats)
#include "tst_exportformats.moc"
