/*
 * Reads fixture files and files made on the spot, and compares the rows and the error of each read
 * with exact values. Most tests go through Read; others call the row filter, the number and date
 * texts or the decoding of the helper's reply directly. The helper for old workbooks is a separate
 * program whose path is shared by the whole process, so tests that replace it put the default back
 * before their first check of the result. Data methods may create files, which stay in m_dir for
 * the test methods.
 */
#include "ImportFixtures.h"
#include "ImportThread.h"
#include "ImportRows.h"
#include "SheetReader.h"
#include "SheetValueText.h"
#include "XlsSandbox.h"
#include "XlsSheetReader.h"

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// The spreadsheet readers against files from LibreOffice, openpyxl,
// XlsxWriter and xlwt, and against every kind of bad file.
class TestReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fiveLinksInEveryFormat_data();
    void fiveLinksInEveryFormat();
    void textListHasNoHeader();
    void cellValuesAsTheSheetShowsThem_data();
    void cellValuesAsTheSheetShowsThem();
    void firstSheetIsTheFirstTab();
    void headerOnly_data();
    void headerOnly();
    void badFiles_data();
    void badFiles();
    void boundsStopDenseSheetsEarly_data();
    void boundsStopDenseSheetsEarly();
    void stopRequestEndsReading();
    void xlsHelperThatFails_data();
    void xlsHelperThatFails();
    void craftedXlsStaysInTheHelper();
    void sandboxedHelperReadsDatesAndFormulas();
    void takenOverHelperIsStopped_data();
    void takenOverHelperIsStopped();
    void takenOverHelperImportSaysDamaged();
    void helperReplyReadWithinBounds_data();
    void helperReplyReadWithinBounds();
    void oldWorkbookReadsAsItShows_data();
    void oldWorkbookReadsAsItShows();
    void oldAndNewWorkbooksGiveTheSameRows_data();
    void oldAndNewWorkbooksGiveTheSameRows();
    void formulaWithoutItsResultIsNamed();
    void linkRowsSkipHeaderAndBlanks();
    void webLinks_data();
    void webLinks();
    void numbersAndDates_data();
    void numbersAndDates();

private:
    // Makes a new reader for each call, so nothing is carried over from one file to the next.
    // Being static, it can also be called from worker threads without the test object.
    static SheetContent Read(const QString &path) { return SheetReader::Create()->Read(path); }
    // The ending in `name` matters, since the tests use it to offer content under a false one. The
    // file is closed when the function returns, so the caller's reader finds all bytes on disk.
    QString Made(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    // `count` numbered lines made from `line`, "%1" replaced by the number.
    static QByteArray Lines(const QByteArray &line, int count)
    {
        QByteArray text;
        // replace changes the array in place, so each round works on a copy of the pattern. All
        // places are filled: round 7 turns "<row r="%1"><c r="A%1"" into row 7 with cell A7.
        for (int i = 1; i <= count; ++i)
            text += QByteArray(line).replace("%1", QByteArray::number(i));
        return text;
    }
    // One folder for the whole class, removed with it. Files from a data method have to outlive
    // that method, because the rows hold only their paths.
    QTemporaryDir m_dir;
};

// Lets SheetError travel in a test data column; addColumn and QFETCH need the declaration before
// their first use with this type.
Q_DECLARE_METATYPE(SheetError)

void TestReader::fiveLinksInEveryFormat_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("LibreOffice xlsx") << "links5-libreoffice.xlsx";
    QTest::newRow("LibreOffice xls") << "links5-libreoffice.xls";
    QTest::newRow("openpyxl xlsx") << "links5-openpyxl.xlsx";
    QTest::newRow("xlwt xls") << "links5-xlwt.xls";
    QTest::newRow("csv UTF-8") << "links5-utf8.csv";
    QTest::newRow("csv UTF-8 with BOM") << "links5-utf8-bom.csv";
    QTest::newRow("csv GB18030") << "links5-gb18030.csv";
}

void TestReader::fiveLinksInEveryFormat()
{
    QFETCH(QString, file);
    const SheetContent content = Read(ImportFixtures::Path(file));
    QCOMPARE(content.error, SheetError::None);
    // The header plus five links, which is why link i is compared with row i + 1 below.
    QCOMPARE(content.rows.size(), 6);
    QCOMPARE(content.rows.at(0), (QStringList{"视频链接", "保存路径"}));
    for (int i = 0; i < 5; ++i) {
        // Links with "&" and "#" and Chinese folders, byte for byte; a folder
        // typed as a number without ".0".
        QCOMPARE(content.rows.at(i + 1).value(0), QString::fromUtf8(ImportFixtures::Links5[i].link));
        // value gives an empty text where a row has no second cell. Links5[2] has no folder, so it
        // passes whether its row ends after the link or holds an empty cell.
        QCOMPARE(content.rows.at(i + 1).value(1), QString::fromUtf8(ImportFixtures::Links5[i].folder));
    }
}

// A plain list has a link on its first line already, so LinkRows must return all 5 lines and not
// take the first for a header. Without a second column each folder is empty.
void TestReader::textListHasNoHeader()
{
    const SheetContent content = Read(ImportFixtures::Path("links5.txt"));
    QCOMPARE(content.error, SheetError::None);
    const QList<ImportRows::Row> rows = ImportRows::LinkRows(content.rows);
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(rows.at(i).link, QString::fromUtf8(ImportFixtures::Links5[i].link));
        QCOMPARE(rows.at(i).folder, QString());
    }
}

void TestReader::cellValuesAsTheSheetShowsThem_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    // Row numbers count from the header as 0, so row 1 is the first line of data.
    const QString values = "values-openpyxl.xlsx";
    QTest::newRow("whole number") << values << 1 << QStringList{"https://a.example/1", "2021"};
    QTest::newRow("float written with .0") << values << 2 << QStringList{"https://a.example/2", "3"};
    QTest::newRow("float noise") << values << 3 << QStringList{"https://a.example/3", "0.3"};
    QTest::newRow("date in its format") << values << 4 << QStringList{"https://a.example/4", "2021-05-07"};
    QTest::newRow("boolean") << values << 5 << QStringList{"https://a.example/5", "TRUE"};
    QTest::newRow("empty cell keeps its column") << values << 6 << QStringList{"https://a.example/6", "", "第三列"};
    QTest::newRow("inline strings and rich text runs")
        << "inline-xlsxwriter.xlsx" << 1
        << QStringList{"https://www.douyin.com/video/9?x=1&y=2#z", "下载/抖音", "12345", "2021/5/7"};
    QTest::newRow("mixed-script runs from LibreOffice")
        << "links5-libreoffice.xlsx" << 1
        << QStringList{"https://www.douyin.com/video/7001?a=1&b=2#top", "/tmp/下载/抖音 视频"};
}

void TestReader::cellValuesAsTheSheetShowsThem()
{
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    const SheetContent content = Read(ImportFixtures::Path(file));
    QCOMPARE(content.error, SheetError::None);
    // Compares the whole row, so a surplus or missing cell fails as well as a wrong text. A row
    // that does not exist reads as an empty list and fails too.
    QCOMPARE(content.rows.value(row), cells);
}

void TestReader::firstSheetIsTheFirstTab()
{
    // The first tab lives in the part named sheet2.xml.
    const SheetContent content = Read(ImportFixtures::Path("firsttab.xlsx"));
    QCOMPARE(content.error, SheetError::None);
    QCOMPARE(content.rows.value(1), (QStringList{"https://first.example/v/1", "第一页"}));
}

void TestReader::headerOnly_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << "headeronly.xlsx";
    QTest::newRow("xls") << "headeronly.xls";
}

// The reader hands over the header like any row; dropping it is the work of LinkRows, which must
// then have nothing left.
void TestReader::headerOnly()
{
    QFETCH(QString, file);
    const SheetContent content = Read(ImportFixtures::Path(file));
    QCOMPARE(content.error, SheetError::None);
    QCOMPARE(content.rows, (QList<QStringList>{{"视频链接", "保存路径"}}));
    QVERIFY(ImportRows::LinkRows(content.rows).isEmpty());
}

void TestReader::badFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<SheetError>("error");
    QTest::newRow("xlsx cut in half") << ImportFixtures::Path("truncated.xlsx") << SheetError::Damaged;
    QTest::newRow("xls cut in half") << ImportFixtures::Path("truncated.xls") << SheetError::Damaged;
    QTest::newRow("xls with a password") << ImportFixtures::Path("encrypted.xls") << SheetError::Encrypted;
    QTest::newRow("xls claiming 65,536 x 2,048 cells") << ImportFixtures::Path("dimensions-damaged.xls")
                                                       << SheetError::Damaged;
    QTest::newRow("xls claiming 256 M strings") << ImportFixtures::Path("strings-damaged.xls") << SheetError::Damaged;
    QTest::newRow("xlsx with a password") << ImportFixtures::Path("encrypted.xlsx") << SheetError::Encrypted;
    QTest::newRow("other Office document") << ImportFixtures::Path("document.xls") << SheetError::NotSpreadsheet;
    QTest::newRow("zip bomb") << ImportFixtures::Path("zipbomb.xlsx") << SheetError::TooLarge;
    QTest::newRow("100,000 rows") << ImportFixtures::Path("tall.xlsx") << SheetError::TooLarge;
    QTest::newRow("10,000 columns") << ImportFixtures::Path("wide.xlsx") << SheetError::TooLarge;
    // Here the content decides and not the ending: a web page stays no spreadsheet even when named
    // .xls, and the picture below is refused under .xlsx and .csv alike.
    QTest::newRow("web page saved as .xls")
        << Made("page.xls", "<html><body><table><tr><td>https://a.example/1</td></tr></table></body></html>")
        << SheetError::NotSpreadsheet;
    // The length is given because the bytes contain zeros. Without it QByteArray would stop at the
    // first zero and keep 8 of the 16 bytes.
    QTest::newRow("picture named .xlsx") << Made("picture.xlsx", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))
                                         << SheetError::NotSpreadsheet;
    QTest::newRow("picture named .csv") << Made("picture.csv", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))
                                        << SheetError::NotSpreadsheet;
    // A file of no bytes counts as damaged, unlike one whose bytes clearly belong to another kind
    // of file.
    QTest::newRow("empty .xlsx") << Made("empty.xlsx", QByteArray()) << SheetError::Damaged;
    QTest::newRow("missing file") << m_dir.filePath("nothing.xlsx") << SheetError::CannotOpen;
    QTest::newRow("folder") << m_dir.path() << SheetError::CannotOpen;

    // A zip that is no workbook (as a renamed .docx or .zip would be).
    const QString archive = m_dir.filePath("archive.xlsx");
    QuaZip zip(archive);
    zip.open(QuaZip::mdCreate);
    QuaZipFile entry(&zip);
    entry.open(QIODevice::WriteOnly, QuaZipNewInfo("word/document.xml"));
    entry.write("<document/>");
    // The entry has to be finished before the archive, whose closing writes the list of contents
    // that makes it a readable zip.
    entry.close();
    zip.close();
    QTest::newRow("zip without a workbook") << archive << SheetError::NotSpreadsheet;
}

// An error must come with no rows at all, so that a caller cannot import the first part of a
// broken file by mistake.
void TestReader::badFiles()
{
    QFETCH(QString, path);
    QFETCH(SheetError, error);
    const SheetContent content = Read(path);
    QCOMPARE(content.error, error);
    QVERIFY(content.rows.isEmpty());
}

void TestReader::boundsStopDenseSheetsEarly_data()
{
    QTest::addColumn<QString>("path");
    // Every row filled: the reader must give up at the bound, not after
    // taking in the whole sheet.
    const QString xlsx = m_dir.filePath("dense.xlsx");
    QuaZip zip(xlsx);
    zip.open(QuaZip::mdCreate);
    // A zip takes one entry at a time, so each one is closed before the next is opened.
    auto add = [&zip](const QString &name, const QByteArray &data) {
        QuaZipFile entry(&zip);
        entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        entry.write(data);
        entry.close();
    };
    // The least a reader needs to find the sheet: the workbook names it with the id rId1, and the
    // relationships part below leads from rId1 to worksheets/sheet1.xml, counted from the xl
    // folder.
    add("xl/workbook.xml",
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    // The 100,000 filled rows are well past the 65,536 that the import's error text names as the
    // most it takes.
    const QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + Lines("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>https://a.example/%1</t></is></c></row>", 100000)
        + "</sheetData></worksheet>";
    add("xl/worksheets/sheet1.xml", sheet);
    zip.close();
    QTest::newRow("xlsx of 100,000 rows") << xlsx;
    QTest::newRow("csv of 100,000 rows") << Made("rows.csv", Lines("https://a.example/%1,下载\n", 100000));
    // Ten thousand times "x," makes one line far wider than the 1,024 columns allowed. The link on
    // the next line must not save the file: one row that is too wide refuses all of it.
    QTest::newRow("csv row of 10,000 columns")
        << Made("wide.csv", QByteArray("x,").repeated(10000) + "\nhttps://a.example/1\n");
    QTest::newRow("text list of 100,000 links") << Made("many.txt", Lines("https://a.example/%1\n", 100000));
}

void TestReader::boundsStopDenseSheetsEarly()
{
    QFETCH(QString, path);
    const SheetContent content = Read(path);
    QCOMPARE(content.error, SheetError::TooLarge);
    QVERIFY(content.rows.isEmpty());
}

void TestReader::stopRequestEndsReading()
{
    SheetContent content;
    // The request is made inside the thread, before reading begins. QThread ignores a request made
    // before the thread runs, and one from outside might come after the file has been read.
    // `content` needs no lock, as the test looks at it only after wait has returned.
    QThread *thread = QThread::create([&content] {
        QThread::currentThread()->requestInterruption();
        content = SheetReader::Create()->Read(ImportFixtures::Path("links5-libreoffice.xlsx"));
    });
    thread->start();
    QVERIFY(thread->wait(30000));
    delete thread;
    QCOMPARE(content.error, SheetError::Cancelled);
    QVERIFY(content.rows.isEmpty());
}

// What the helper process may do wrong: nothing of it reaches the list.
void TestReader::xlsHelperThatFails_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<SheetError>("error");
    // "$$" is the shell's own process number, so this helper is ended by a signal and not by an
    // exit code.
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << false << SheetError::Damaged;
    QTest::newRow("fails") << QByteArray("exit 1") << false << SheetError::Damaged;
    QTest::newRow("speaks nonsense") << QByteArray("echo hello") << false << SheetError::Damaged;
    QTest::newRow("says nothing") << QByteArray("exit 0") << false << SheetError::Damaged;
    QTest::newRow("busy when the import stops") << QByteArray("exec sleep 30") << true << SheetError::Cancelled;
    // An empty script stands for a helper that does not exist; the test then keeps a path at which
    // there is no file.
    QTest::newRow("missing") << QByteArray() << false << SheetError::CannotOpen;
}

void TestReader::xlsHelperThatFails()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, stop);
    QFETCH(SheetError, error);
    QString program = m_dir.filePath("no-such-helper");
    if (!script.isEmpty()) {
        program = Made("helper.sh", "#!/bin/sh\n" + script + "\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Set before the thread starts, since the read in that thread has to find the replacement.
    XlsSheetReader::SetHelperProgram(program);
    SheetContent content;
    QThread *thread = QThread::create([&content, stop] {
        if (stop)
            QThread::currentThread()->requestInterruption();
        content = Read(ImportFixtures::Path("links5-libreoffice.xls"));
    });
    thread->start();
    const bool ended = thread->wait(20000);
    delete thread;
    // The default helper is put back before anything is checked. A failing check leaves the method
    // at once, and the replacement would then stay in force for all later tests.
    XlsSheetReader::SetHelperProgram(QString());
    QVERIFY(ended);
    QCOMPARE(content.error, error);
    QVERIFY(content.rows.isEmpty());
    // The real helper reads the same file.
    QCOMPARE(Read(ImportFixtures::Path("links5-libreoffice.xls")).rows.size(), 6);
}

// Files on which freexl reads past its buffers (found by fuzzing): read in
// the helper, they end in rows or an error like any file, and the program
// goes on.
void TestReader::craftedXlsStaysInTheHelper()
{
    const QDir inputs(qEnvironmentVariable("BRINDLEX_SOURCE_DIR") + "/tests/fuzz/open/sheet");
    const QStringList names = inputs.entryList({"freexl-*"}, QDir::Files);
    // Without this check an empty or moved folder would make the loop run zero times and the test
    // pass.
    QVERIFY(!names.isEmpty());
    for (const QString &name : names) {
        QFile input(inputs.filePath(name));
        QVERIFY(input.open(QIODevice::ReadOnly));
        // A fuzz input's first byte chose the file's ending.
        const SheetContent content = Read(Made(name + ".xls", input.readAll().mid(1)));
        // Whether freexl makes rows of such a file or gives up is left open; only rows together
        // with an error are wrong. The larger point is that the test program is still running
        // after each read.
        QVERIFY2(content.error == SheetError::None || content.rows.isEmpty(), qPrintable(name));
    }
}

// Date-time cells made Qt ask glibc for the local time zone, which
// looks at /etc/localtime by path: the sandbox must not end the helper.
void TestReader::sandboxedHelperReadsDatesAndFormulas()
{
    const SheetContent content = Read(ImportFixtures::Path("values-libreoffice.xls"));
    QCOMPARE(content.error, SheetError::None);
    // The header and the 12 data rows that oldWorkbookReadsAsItShows goes through one by one.
    QCOMPARE(content.rows.size(), 13);
}

// A helper taken over by a crafted file runs whatever the file makes it
// run, after the sandbox is in place: the stand-in tries it in the real
// sandbox. Whatever gets through would come back as a row.
void TestReader::takenOverHelperIsStopped_data()
{
    QTest::addColumn<QByteArray>("probe");
    QTest::addColumn<SheetError>("error");
    QTest::addColumn<QString>("row");
    QTest::newRow("opens a file for writing") << QByteArray("write") << SheetError::Damaged << "";
    QTest::newRow("appends to a file it may read") << QByteArray("append") << SheetError::Damaged << "";
    QTest::newRow("opens a socket") << QByteArray("socket") << SheetError::Damaged << "";
    QTest::newRow("runs a program") << QByteArray("exec") << SheetError::Damaged << "";
    // Going past the memory limit does not end the helper: its request is refused and it can still
    // answer, with the row "limited". The probes above end without a usable reply and so count as
    // damaged.
    QTest::newRow("takes memory past the limit") << QByteArray("memory") << SheetError::None << "limited";
    QTest::newRow("reads and answers") << QByteArray("read") << SheetError::None << "read";
}

void TestReader::takenOverHelperIsStopped()
{
    QFETCH(QByteArray, probe);
    QFETCH(SheetError, error);
    QFETCH(QString, row);
    if (!XlsSandbox::Available())
        QSKIP("sanitizer build: the helper runs without its sandbox");
    // A real listener, so that a connection made in spite of the sandbox would be seen here and
    // not just fail for want of a partner.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QString written = m_dir.filePath("written-by-helper");
    const QString kept = Made("kept.txt", "kept\n");
    // The target means something different for each probe: the file to append to, a port number, a
    // workbook to read, or otherwise a path at which no file may appear.
    QByteArray target = QFile::encodeName(probe == "append" ? kept : written);
    if (probe == "socket")
        target = QByteArray::number(listener.serverPort());
    if (probe == "read")
        target = QFile::encodeName(ImportFixtures::Path("links5-libreoffice.xls"));
    qputenv("BRINDLEX_PROBE", probe);
    qputenv("BRINDLEX_PROBE_TARGET", target);
    XlsSheetReader::SetHelperProgram(QStringLiteral(XLS_SANDBOX_PROBE));
    const SheetContent content = Read(ImportFixtures::Path("links5-libreoffice.xls"));
    XlsSheetReader::SetHelperProgram(QString());
    QCOMPARE(content.error, error);
    // Row 1 is the first below the header. When the read fails there are no rows, and value then
    // gives the empty text that those test rows expect.
    QCOMPARE(content.rows.value(1).value(0), row);
    // The error alone would not prove that nothing happened, so the traces outside the helper are
    // checked as well: no new file, the kept file unchanged and no connection waiting. A wait of 0
    // only looks and does not block.
    QVERIFY(!QFile::exists(written));
    QFile keptFile(kept);
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), QByteArray("kept\n"));
    QVERIFY(!listener.waitForNewConnection(0));
}

// The same kind of failure seen from the import thread: no row may be announced, and exactly one
// failure with the text for a damaged file.
void TestReader::takenOverHelperImportSaysDamaged()
{
    if (!XlsSandbox::Available())
        QSKIP("sanitizer build: the helper runs without its sandbox");
    qputenv("BRINDLEX_PROBE", "socket");
    qputenv("BRINDLEX_PROBE_TARGET", "9");
    XlsSheetReader::SetHelperProgram(QStringLiteral(XLS_SANDBOX_PROBE));
    ImportThread thread(ImportFixtures::Path("links5-libreoffice.xls"));
    // A QSignalSpy records in the thread that emits, so both counts are complete once wait has
    // returned, without an event loop here. They have to be connected before the thread starts.
    QSignalSpy failed(&thread, &ImportThread::Send2ImportFailed);
    QSignalSpy rows(&thread, &ImportThread::Send2ImportNum);
    thread.start();
    const bool ended = thread.wait(30000);
    XlsSheetReader::SetHelperProgram(QString());
    QVERIFY(ended);
    QCOMPARE(rows.size(), 0);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QString("文件已损坏或不完整，无法导入"));
}

// The reply is outside input too: counts are checked before anything is
// taken for them.
void TestReader::helperReplyReadWithinBounds_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<SheetError>("error");
    QTest::addColumn<int>("rows");
    // Writes a number as the reply holds it, in four bytes with the lowest first. The replies
    // below are put together by hand as mark, error, length of the cell name, the name, count of
    // rows, then for each row its count of cells and for each cell its length and text.
    auto number = [](quint32 value) {
        QByteArray bytes(4, 0);
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    SheetContent two;
    two.rows = {{"视频链接", "保存路径"}, {"https://a.example/1", ""}};
    const QByteArray good = XlsSheetReader::EncodeReply(two);
    QTest::newRow("two rows") << good << SheetError::None << 2;
    QTest::newRow("unreadable cell named") << XlsSheetReader::EncodeReply(SheetContent::Failed(SheetError::UnreadableCell, "B2"))
                                           << SheetError::UnreadableCell << 0;
    // The name's bytes are all there, so only a bound on its length can refuse this reply.
    QTest::newRow("cell name too long") << "BXL2" + number(6) + number(40) + QByteArray(40, 'A') + number(0)
                                        << SheetError::Damaged << 0;
    QTest::newRow("password error") << XlsSheetReader::EncodeReply(SheetContent::Failed(SheetError::Encrypted))
                                    << SheetError::Encrypted << 0;
    QTest::newRow("cut short") << good.left(good.size() - 3) << SheetError::Damaged << 0;
    QTest::newRow("bytes after the end") << good + "x" << SheetError::Damaged << 0;
    QTest::newRow("other mark") << "BXLS" + good.mid(4) << SheetError::Damaged << 0;
    QTest::newRow("unknown error") << "BXL2" + number(99) + number(0) + number(0) << SheetError::Damaged << 0;
    // An error, no cell name, and one row of no cells. The layout is sound, but an error and rows
    // exclude each other.
    QTest::newRow("error with rows") << "BXL2" + number(3) + number(0) + number(1) + number(0) << SheetError::Damaged << 0;
    // Past the row limit, so it is refused as too large by the count alone, although no bytes
    // follow.
    QTest::newRow("two billion rows") << "BXL2" + number(0) + number(0) + number(0x7fffffff) << SheetError::TooLarge << 0;
    // Within the row limit, so this count has to be held against the bytes that are left. There
    // are none, hence damaged and not too large.
    QTest::newRow("rows the bytes cannot hold") << "BXL2" + number(0) + number(0) + number(60000) << SheetError::Damaged << 0;
    QTest::newRow("two billion cells") << "BXL2" + number(0) + number(0) + number(1) + number(0x7fffffff)
                                       << SheetError::TooLarge << 0;
    // Close to the top of 32 bits: as a signed int it would be -16, and added to a position it
    // could wrap around. The length has to be compared with the bytes left before it is used.
    QTest::newRow("cell longer than the reply") << "BXL2" + number(0) + number(0) + number(1) + number(1) + number(0xfffffff0)
                                                << SheetError::Damaged << 0;
}

void TestReader::helperReplyReadWithinBounds()
{
    QFETCH(QByteArray, reply);
    QFETCH(SheetError, error);
    QFETCH(int, rows);
    // Decodes the bytes directly, with the default limits and without starting a helper.
    const SheetContent content = XlsSheetReader::DecodeReply(reply, SheetLimits());
    QCOMPARE(content.error, error);
    QCOMPARE(content.rows.size(), rows);
}

// One LibreOffice sheet saved as .xls: formula results, dates in their
// formats and booleans read as the sheet shows them.
void TestReader::oldWorkbookReadsAsItShows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("folder");
    QTest::newRow("text formula") << 1 << "D:/x";
    QTest::newRow("number formula") << 2 << "2";
    QTest::newRow("boolean formula") << 3 << "FALSE";
    QTest::newRow("error formula") << 4 << "#DIV/0!";
    QTest::newRow("empty text formula") << 5 << "";
    QTest::newRow("date in its own format") << 6 << "2021-05-07";
    QTest::newRow("date in the short format") << 7 << "2021/5/7";
    QTest::newRow("Chinese date and time") << 8 << "2021年5月7日 18:00";
    QTest::newRow("TRUE() formula") << 9 << "TRUE";
    QTest::newRow("boolean value") << 10 << "TRUE";
    QTest::newRow("number with decimals") << 11 << "1.5";
    // Three hundred characters are more than a length of one byte could count, and the text must
    // come back whole.
    QTest::newRow("text formula of 300 characters") << 12 << QString(300, QChar(0x957F));
}

void TestReader::oldWorkbookReadsAsItShows()
{
    QFETCH(int, row);
    QFETCH(QString, folder);
    const SheetContent content = Read(ImportFixtures::Path("values-libreoffice.xls"));
    QCOMPARE(content.error, SheetError::None);
    // Each link ends in its own row number, so a row lost or shifted shows up here before the
    // second cell is compared.
    QCOMPARE(content.rows.value(row).value(0), QString("https://a.example/%1").arg(row));
    QCOMPARE(content.rows.value(row).value(1), folder);
}

void TestReader::oldAndNewWorkbooksGiveTheSameRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("formulas, dates, booleans") << "values-libreoffice";
    QTest::newRow("five links") << "links5-libreoffice";
    QTest::newRow("header only") << "headeronly";
}

// Compares the lists whole, so the number of rows, the width of each row and every text must agree
// between the two formats, not just the links.
void TestReader::oldAndNewWorkbooksGiveTheSameRows()
{
    QFETCH(QString, name);
    const SheetContent xls = Read(ImportFixtures::Path(name + ".xls"));
    const SheetContent xlsx = Read(ImportFixtures::Path(name + ".xlsx"));
    QCOMPARE(xls.error, SheetError::None);
    QCOMPARE(xlsx.error, SheetError::None);
    // Rows end at their last value in both.
    QCOMPARE(xls.rows, xlsx.rows);
}

// A text formula whose STRING record is missing: the import names the
// cell instead of handing its link over with an empty folder.
void TestReader::formulaWithoutItsResultIsNamed()
{
    QFile source(ImportFixtures::Path("values-libreoffice.xls"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // The bytes end in "D:/x", the result that the test of the old workbook expects beside link 1.
    // The ones before it make the match specific to this record.
    const QByteArray result = QByteArray::fromHex("07020700040000") + "D:/x";
    const int at = bytes.indexOf(result);
    // indexOf gives -1 when the fixture no longer holds these bytes; the check keeps the next line
    // from writing outside the array.
    QVERIFY(at > 0);
    // Exactly one byte changes and none is added or removed, so everything else in the file stays
    // where it was.
    bytes[at] = char(0xEF); // another record where the result belongs
    const SheetContent content = Read(Made("no-result.xls", bytes));
    QCOMPARE(content.error, SheetError::UnreadableCell);
    QCOMPARE(content.cell, QString("B2"));
    QVERIFY(content.rows.isEmpty());
    QCOMPARE(ImportRows::FailureText(content.error, content.cell), QString("单元格B2的公式结果无法读取，无法导入"));
}

// LinkRows leaves out the header and the empty row but keeps the words that are no address.
// Telling links from other text is left to IsWebLink, so that such a row can still be counted and
// reported.
void TestReader::linkRowsSkipHeaderAndBlanks()
{
    const SheetContent content = Read(ImportFixtures::Path("gaps-libreoffice.xlsx"));
    QCOMPARE(content.error, SheetError::None);
    const QList<ImportRows::Row> rows = ImportRows::LinkRows(content.rows);
    QStringList links;
    for (const ImportRows::Row &row : rows)
        links.append(row.link);
    // The empty fifth row hides nothing below it.
    QCOMPARE(links, (QStringList{"https://v.douyin.com/a1/", "https://v.douyin.com/a2/", "看看这个视频",
                                 "https://v.douyin.com/a4/", "https://v.douyin.com/a6/"}));
    QCOMPARE(rows.last().folder, QString("下载"));
}

void TestReader::webLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("link");
    QTest::newRow("https") << "https://www.douyin.com/video/1?a=1&b=2#c" << true;
    QTest::newRow("http with port") << "http://127.0.0.1:8620/v/1" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://v.douyin.com/x/" << true;
    QTest::newRow("Chinese words") << "看看这个视频" << false;
    // The whole cell has to be a link. One in the middle of other words is not picked out, and
    // neither is the first of two on separate lines.
    QTest::newRow("share text around a link") << "复制打开抖音 https://v.douyin.com/x/" << false;
    // The scheme alone is not enough; with three slashes the host is empty and there is nowhere to
    // go.
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("ftp") << "ftp://example.com/v.mp4" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("line break inside") << "https://a.example/1\nhttps://a.example/2" << false;
}

void TestReader::webLinks()
{
    QFETCH(QString, text);
    QFETCH(bool, link);
    QCOMPARE(ImportRows::IsWebLink(text), link);
}

void TestReader::numbersAndDates_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 2021.0 << "" << "2021";
    QTest::newRow("negative") << -7.0 << "" << "-7";
    QTest::newRow("fraction") << 1.25 << "" << "1.25";
    // All 15 digits must appear, with no exponent, as a folder or number typed into a cell would
    // otherwise change its name.
    QTest::newRow("long number") << 123456789012345.0 << "" << "123456789012345";
    QTest::newRow("built-in date") << 44323.0 << SheetValueText::BuiltInDateFormat(14) << "2021/5/7";
    // The whole part counts days, with 1 as 1900-01-01 and 44323 as 2021-05-07. The fraction is
    // the share of the day gone by: 0.75 of 24 hours is 18:00.
    QTest::newRow("date and time") << 44323.75 << "yyyy-mm-dd hh:mm:ss" << "2021-05-07 18:00:00";
    // A day has 1440 minutes, so this is noon and 5 minutes. The letters "mm" mean minutes after
    // an hour; read as a month they would not give 05.
    QTest::newRow("minutes, not months") << 0.5 + 5.0 / 1440 << "h:mm" << "12:05";
    QTest::newRow("twelve-hour clock") << 0.75 << "h:mm AM/PM" << "6:00 PM";
    QTest::newRow("Chinese date") << 44323.0 << SheetValueText::BuiltInDateFormat(31) << "2021年5月7日";
    // Text in quotes and a character after a backslash are copied as they stand, while yyyy and m
    // around them are filled in.
    QTest::newRow("quoted and escaped literals") << 44323.0 << "yyyy\"年\"m\\月" << "2021年5月";
    // The part in brackets sets a colour and must leave no trace in the text. The day comes first
    // here, so 7 May is "07/05/2021".
    QTest::newRow("colour dropped") << 44323.0 << "[Red]dd/mm/yyyy" << "07/05/2021";
    QTest::newRow("first day") << 1.0 << "yyyy-mm-dd" << "1900-01-01";
}

void TestReader::numbersAndDates()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    // An empty format marks a plain number. All other rows must first be recognised as dates,
    // since the same value, 44323, is either a number or a day depending on its format alone.
    if (format.isEmpty()) {
        QCOMPARE(SheetValueText::Number(value), text);
        return;
    }
    QVERIFY(SheetValueText::IsDateFormat(format));
    QCOMPARE(SheetValueText::Date(value, false, format), text);
}

// Nothing here needs a window, so a core application is enough and the tests run without a
// display.
QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
