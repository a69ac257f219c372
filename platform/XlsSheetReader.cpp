#include "XlsSheetReader.h"

#include "AppFolders.h"
#include "SheetGrid.h"
#include "SheetValueText.h"

#include <freexl.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Closes the handle however the reading ends; freexl wants a close even
// after a failed open.
class Handle
{
public:
    ~Handle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    const void **Out() { return &m_handle; }
    const void *Get() const { return m_handle; }

private:
    const void *m_handle = nullptr;
};

// A password-protected .xlsx is an OLE2 file holding an "EncryptedPackage"
// stream instead of a workbook; its directory names it in UTF-16.
bool HoldsEncryptedPackage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    QByteArray tail;
    while (!file.atEnd()) {
        const QByteArray chunk = tail + file.read(1 << 20);
        if (chunk.contains(name))
            return true;
        tail = chunk.right(name.size() - 1);
    }
    return false;
}

SheetError OpenError(int code, const QString &path)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return SheetError::CannotOpen;
    case FREEXL_INSUFFICIENT_MEMORY:
        return SheetError::TooLarge;
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        // An OLE2 file, but no workbook inside: another Office document, or
        // an encrypted .xlsx.
        return HoldsEncryptedPackage(path) ? SheetError::Encrypted : SheetError::NotSpreadsheet;
    default:
        return SheetError::Damaged;
    }
}

QString CellText(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return SheetValueText::Number(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    case FREEXL_CELL_DATE: {
        // Shown as a Chinese-language spreadsheet program shows a plain date.
        const QDate date = QDate::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate);
        return date.isValid() ? date.toString(QStringLiteral("yyyy/M/d")) : QString::fromLatin1(cell.value.text_value);
    }
    case FREEXL_CELL_DATETIME: {
        const QDateTime when =
            QDateTime::fromString(QString::fromLatin1(cell.value.text_value), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return when.isValid() ? when.toString(QStringLiteral("yyyy/M/d h:mm:ss"))
                              : QString::fromLatin1(cell.value.text_value);
    }
    case FREEXL_CELL_TIME:
        return QString::fromLatin1(cell.value.text_value);
    default:
        return QString();
    }
}

// What the helper writes: a mark, the error, the rows.
const quint32 ReplyMark = 0x42584c53; // "BXLS"

// A file within the bounds reads in seconds; a helper still busy after this
// long is stuck on the file.
constexpr int HelperLimitMs = 5 * 60 * 1000;

QString &HelperOverride()
{
    static QString program;
    return program;
}

bool &InThisProcess()
{
    static bool inProcess = false;
    return inProcess;
}

QString HelperProgram()
{
    if (!HelperOverride().isEmpty())
        return HelperOverride();
    const QString helper = AppFolders::SiblingProgram(QStringLiteral("brindlex-xls-reader"));
    if (QFileInfo(helper).isExecutable())
        return helper;
    // The test programs live in tests-bin, beside the build's bin.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/brindlex-xls-reader");
}

// Every byte the helper may write for a sheet within the bounds, with room
// for the longest cells; more means it is not our helper speaking.
qint64 ReplyBound(const SheetLimits &limits)
{
    return qMin<qint64>(limits.maxFileBytes * 4 + (1 << 20), 1LL << 30);
}

}

void XlsSheetReader::SetHelperProgram(const QString &program)
{
    HelperOverride() = program;
}

void XlsSheetReader::SetReadInThisProcess(bool inProcess)
{
    InThisProcess() = inProcess;
}

int XlsSheetReader::RunHelper(int argc, char *argv[])
{
    if (argc != 6)
        return 2;
    // A file that keeps freexl busy is stopped by the system too.
    const rlimit cpu{rlim_t(HelperLimitMs / 1000), rlim_t(HelperLimitMs / 1000 + 5)};
    setrlimit(RLIMIT_CPU, &cpu);
    SheetLimits limits;
    limits.maxRows = QByteArray(argv[2]).toInt();
    limits.maxColumns = QByteArray(argv[3]).toInt();
    limits.maxCells = QByteArray(argv[4]).toLongLong();
    limits.maxFileBytes = QByteArray(argv[5]).toLongLong();
    const SheetContent content = XlsSheetReader(limits).ReadHere(QFile::decodeName(argv[1]));
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 3;
    QDataStream stream(&out);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << ReplyMark << qint32(content.error) << content.rows;
    out.flush();
    return stream.status() == QDataStream::Ok ? 0 : 3;
}

SheetContent XlsSheetReader::Read(const QString &path) const
{
    if (InThisProcess())
        return ReadHere(path);
    const QString program = HelperProgram();
    if (!QFileInfo(program).isExecutable())
        return SheetContent::Failed(SheetError::CannotOpen);
    QProcess helper;
    helper.setStandardErrorFile(QProcess::nullDevice());
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.start(program, {path, QString::number(m_limits.maxRows), QString::number(m_limits.maxColumns),
                           QString::number(m_limits.maxCells), QString::number(m_limits.maxFileBytes)});
    if (!helper.waitForStarted(30000))
        return SheetContent::Failed(SheetError::CannotOpen);
    QElapsedTimer clock;
    clock.start();
    const qint64 bound = ReplyBound(m_limits);
    QByteArray reply;
    for (;;) {
        const bool ended = helper.waitForFinished(100) || helper.state() == QProcess::NotRunning;
        reply += helper.readAllStandardOutput();
        if (ended)
            break;
        const bool cancelled = QThread::currentThread()->isInterruptionRequested();
        if (cancelled || reply.size() > bound || clock.elapsed() > HelperLimitMs) {
            helper.kill();
            helper.waitForFinished(5000);
            if (cancelled)
                return SheetContent::Failed(SheetError::Cancelled);
            return SheetContent::Failed(reply.size() > bound ? SheetError::TooLarge : SheetError::Damaged);
        }
    }
    reply += helper.readAllStandardOutput();
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return SheetContent::Failed(SheetError::Damaged);
    QDataStream stream(reply);
    stream.setVersion(QDataStream::Qt_5_15);
    quint32 mark = 0;
    qint32 error = 0;
    SheetContent content;
    stream >> mark >> error >> content.rows;
    const bool known = error >= qint32(SheetError::None) && error <= qint32(SheetError::Cancelled);
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || mark != ReplyMark || !known)
        return SheetContent::Failed(SheetError::Damaged);
    content.error = SheetError(error);
    // The same promises as any reader: a failure keeps no rows, the rows keep
    // to the bounds.
    if (content.error != SheetError::None)
        return SheetContent::Failed(content.error);
    if (content.rows.size() > m_limits.maxRows)
        return SheetContent::Failed(SheetError::TooLarge);
    for (const QStringList &row : qAsConst(content.rows)) {
        if (row.size() > m_limits.maxColumns)
            return SheetContent::Failed(SheetError::TooLarge);
    }
    return content;
}

XlsSheetReader::XlsSheetReader(const SheetLimits &limits)
    : m_limits(limits)
{
}

SheetContent XlsSheetReader::ReadHere(const QString &path) const
{
    Handle handle;
    const int opened = freexl_open(QFile::encodeName(path).constData(), handle.Out());
    if (opened != FREEXL_OK)
        return SheetContent::Failed(OpenError(opened, path));
    unsigned int password = FREEXL_UNKNOWN;
    freexl_get_info(handle.Get(), FREEXL_BIFF_PASSWORD, &password);
    unsigned int sheets = 0;
    freexl_get_info(handle.Get(), FREEXL_BIFF_SHEET_COUNT, &sheets);
    // freexl stops at the password record of a protected workbook: it then
    // reports no sheets and leaves the password state unknown.
    if (password == FREEXL_BIFF_OBFUSCATED || (password != FREEXL_BIFF_PLAIN && sheets == 0))
        return SheetContent::Failed(SheetError::Encrypted);
    if (sheets == 0)
        return SheetContent();
    // Sheets are numbered in the order of the workbook's tabs.
    if (freexl_select_active_worksheet(handle.Get(), 0) != FREEXL_OK)
        return SheetContent::Failed(SheetError::Damaged);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle.Get(), &rows, &columns) != FREEXL_OK)
        return SheetContent::Failed(SheetError::Damaged);
    SheetGrid grid(m_limits);
    for (unsigned int row = 0; row < rows; ++row) {
        if (QThread::currentThread()->isInterruptionRequested())
            return SheetContent::Failed(SheetError::Cancelled);
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle.Get(), row, column, &cell) != FREEXL_OK)
                return SheetContent::Failed(SheetError::Damaged);
            if (!grid.Add(int(row), int(column), CellText(cell)))
                return SheetContent::Failed(SheetError::TooLarge);
        }
    }
    return grid.Take();
}
