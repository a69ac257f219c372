#include "XlsSheetReader.h"

#include "AppFolders.h"
#include "SheetGrid.h"
#include "SheetValueText.h"
#include "XlsRecords.h"
#include "XlsSandbox.h"

#include <freexl.h>

#include <QCoreApplication>
#include <QtEndian>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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
bool HoldsEncryptedPackage(const QByteArray &file)
{
    return file.contains(QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32));
}

// The whole file through plain system calls: inside the helper's filter Qt's
// file classes would ask for more than reading needs (statx).
QByteArray FileBytes(const QByteArray &path, qint64 maxBytes)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || bytes.size() + got > maxBytes)
            break;
        bytes.append(buffer, int(got));
    }
    ::close(fd);
    return bytes;
}

SheetError OpenError(int code, const QByteArray &file)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return SheetError::CannotOpen;
    case FREEXL_INSUFFICIENT_MEMORY:
        return SheetError::TooLarge;
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        // An OLE2 file, but no workbook inside: another Office document, or
        // an encrypted .xlsx.
        return HoldsEncryptedPackage(file) ? SheetError::Encrypted : SheetError::NotSpreadsheet;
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

// What the helper writes: a mark, the error and the cell it is about, the row count, then each row
// as its cell count and each cell as its UTF-8 length and bytes; every
// number 32 bits, little-endian.
const QByteArray ReplyMark("BXL2", 4);

// Reads the numbers and texts of a reply, never past its end.
class ReplyCursor
{
public:
    explicit ReplyCursor(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }
    bool Number(quint32 &value)
    {
        if (Left() < 4)
            return false;
        value = qFromLittleEndian<quint32>(m_bytes.constData() + m_at);
        m_at += 4;
        return true;
    }
    bool Text(QString &text)
    {
        quint32 length = 0;
        if (!Number(length) || length > Left())
            return false;
        text = QString::fromUtf8(m_bytes.constData() + m_at, int(length));
        m_at += int(length);
        return true;
    }
    bool Mark(const QByteArray &mark)
    {
        if (Left() < quint32(mark.size()) || m_bytes.mid(m_at, mark.size()) != mark)
            return false;
        m_at += mark.size();
        return true;
    }
    quint32 Left() const { return quint32(m_bytes.size() - m_at); }

private:
    const QByteArray &m_bytes;
    int m_at = 0;
};

void AppendNumber(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd, at, size_t(left));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        at += wrote;
        left -= wrote;
    }
    return true;
}

// A file within the bounds reads in seconds; a helper still busy after this
// long is stuck on the file.
constexpr int HelperLimitMs = 5 * 60 * 1000;

QString &HelperOverride()
{
    static QString program;
    return program;
}

bool &OwnReadingOnly()
{
    static bool ownOnly = false;
    return ownOnly;
}

QString HelperProgram()
{
    if (!HelperOverride().isEmpty())
        return HelperOverride();
    return AppFolders::HelperProgram(QStringLiteral("brindlex-xls-reader"));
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

void XlsSheetReader::SetOwnReadingOnly(bool ownOnly)
{
    OwnReadingOnly() = ownOnly;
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
    const QString path = QFile::decodeName(argv[1]);
    // Rights go before freexl sees a byte of the file: it parses the whole
    // workbook inside freexl_open.
    if (!XlsSandbox::Enter(HelperMemoryBytes))
        return 4;
    const QByteArray reply = EncodeReply(XlsSheetReader(limits).ReadHere(path));
    return WriteAll(STDOUT_FILENO, reply) ? 0 : 3;
}

QByteArray XlsSheetReader::EncodeReply(const SheetContent &content)
{
    QByteArray out = ReplyMark;
    AppendNumber(out, quint32(content.error));
    const QByteArray cell = content.cell.toUtf8();
    AppendNumber(out, quint32(cell.size()));
    out += cell;
    AppendNumber(out, quint32(content.rows.size()));
    for (const QStringList &row : content.rows) {
        AppendNumber(out, quint32(row.size()));
        for (const QString &cell : row) {
            const QByteArray text = cell.toUtf8();
            AppendNumber(out, quint32(text.size()));
            out += text;
        }
    }
    return out;
}

SheetContent XlsSheetReader::DecodeReply(const QByteArray &reply, const SheetLimits &limits)
{
    ReplyCursor cursor(reply);
    quint32 error = 0;
    QString cell;
    quint32 rowCount = 0;
    if (!cursor.Mark(ReplyMark) || !cursor.Number(error) || error > quint32(SheetError::UnreadableCell)
        || !cursor.Text(cell) || cell.size() > 16 || !cursor.Number(rowCount))
        return SheetContent::Failed(SheetError::Damaged);
    // The same promises as any reader: a failure keeps no rows, the rows
    // keep to the bounds.
    if (SheetError(error) != SheetError::None)
        return rowCount == 0 && cursor.Left() == 0 ? SheetContent::Failed(SheetError(error), cell)
                                                   : SheetContent::Failed(SheetError::Damaged);
    if (rowCount > quint32(qMax(0, limits.maxRows)))
        return SheetContent::Failed(SheetError::TooLarge);
    // Every row and cell takes at least its four-byte count: a count the
    // bytes cannot hold is refused before anything is allocated for it.
    if (rowCount > cursor.Left() / 4)
        return SheetContent::Failed(SheetError::Damaged);
    SheetContent content;
    content.rows.reserve(int(rowCount));
    qint64 filled = 0;
    for (quint32 r = 0; r < rowCount; ++r) {
        quint32 cellCount = 0;
        if (!cursor.Number(cellCount))
            return SheetContent::Failed(SheetError::Damaged);
        if (cellCount > quint32(qMax(0, limits.maxColumns)))
            return SheetContent::Failed(SheetError::TooLarge);
        if (cellCount > cursor.Left() / 4)
            return SheetContent::Failed(SheetError::Damaged);
        QStringList row;
        row.reserve(int(cellCount));
        for (quint32 c = 0; c < cellCount; ++c) {
            QString text;
            if (!cursor.Text(text))
                return SheetContent::Failed(SheetError::Damaged);
            if (!text.isEmpty() && ++filled > limits.maxCells)
                return SheetContent::Failed(SheetError::TooLarge);
            row.append(text);
        }
        content.rows.append(row);
    }
    if (cursor.Left() != 0)
        return SheetContent::Failed(SheetError::Damaged);
    return content;
}

SheetContent XlsSheetReader::Read(const QString &path) const
{
    if (OwnReadingOnly())
        return ReadRecordsOnly(path);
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
    return DecodeReply(reply, m_limits);
}

XlsSheetReader::XlsSheetReader(const SheetLimits &limits)
    : m_limits(limits)
{
}

// What our own reading of the records settles whether or not freexl reads
// the file too: a password, a file past its bounds, a formula without its
// result.
static bool RecordsRefuse(const XlsRecords::Reading &records, SheetContent *refused)
{
    switch (records.outcome) {
    case XlsRecords::Outcome::Encrypted:
        *refused = SheetContent::Failed(SheetError::Encrypted);
        return true;
    case XlsRecords::Outcome::TooLarge:
        *refused = SheetContent::Failed(SheetError::TooLarge);
        return true;
    case XlsRecords::Outcome::UnreadableCell:
        *refused = SheetContent::Failed(SheetError::UnreadableCell, records.cell);
        return true;
    case XlsRecords::Outcome::Read:
    case XlsRecords::Outcome::NotHandled:
    case XlsRecords::Outcome::Damaged:
        break;
    }
    return false;
}

SheetContent XlsSheetReader::ReadHere(const QString &path) const
{
    const QByteArray nativePath = QFile::encodeName(path);
    // The bytes go before freexl takes its own copy: both at once would take
    // a large workbook past the helper's memory.
    const XlsRecords::Reading records = XlsRecords::Read(FileBytes(nativePath, m_limits.maxFileBytes), m_limits);
    SheetContent refused;
    if (RecordsRefuse(records, &refused))
        return refused;
    Handle handle;
    const int opened = freexl_open(nativePath.constData(), handle.Out());
    if (opened != FREEXL_OK)
        return SheetContent::Failed(OpenError(opened, FileBytes(nativePath, m_limits.maxFileBytes)));
    // A workbook freexl opens but whose records we cannot follow: its
    // formula results and formats would be guesses.
    if (records.outcome == XlsRecords::Outcome::Damaged)
        return SheetContent::Failed(SheetError::Damaged);
    unsigned int password = FREEXL_UNKNOWN;
    freexl_get_info(handle.Get(), FREEXL_BIFF_PASSWORD, &password);
    unsigned int sheets = 0;
    freexl_get_info(handle.Get(), FREEXL_BIFF_SHEET_COUNT, &sheets);
    if (password == FREEXL_BIFF_OBFUSCATED)
        return SheetContent::Failed(SheetError::Encrypted);
    // freexl stops early, reporting no sheets, both at a password record and
    // at records it cannot take (a sheet claiming 65,536 × 2,048 cells, a
    // string table of 256 M entries); a password was ruled out above.
    if (sheets == 0)
        return password == FREEXL_BIFF_PLAIN ? SheetContent() : SheetContent::Failed(SheetError::Damaged);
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
    // Our reading of numbers, booleans and formula results goes over
    // freexl's: the later value of a cell stays.
    return WithRecords(records, grid);
}

SheetContent XlsSheetReader::ReadRecordsOnly(const QString &path) const
{
    const XlsRecords::Reading records = XlsRecords::Read(FileBytes(QFile::encodeName(path), m_limits.maxFileBytes), m_limits);
    SheetContent refused;
    if (RecordsRefuse(records, &refused))
        return refused;
    // Without freexl, records we cannot follow leave nothing to read.
    if (records.outcome != XlsRecords::Outcome::Read)
        return SheetContent::Failed(SheetError::Damaged);
    SheetGrid grid(m_limits);
    return WithRecords(records, grid);
}

SheetContent XlsSheetReader::WithRecords(const XlsRecords::Reading &records, SheetGrid &grid) const
{
    if (records.outcome == XlsRecords::Outcome::Read) {
        for (const XlsRecords::Cell &cell : records.cells) {
            if (!grid.Add(cell.row, cell.column, cell.text))
                return SheetContent::Failed(SheetError::TooLarge);
        }
    }
    return grid.Take();
}
