#include "XlsSheetReader.h"

#include "SheetGrid.h"
#include "SheetValueText.h"

#include <freexl.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QThread>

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

}

XlsSheetReader::XlsSheetReader(const SheetLimits &limits)
    : m_limits(limits)
{
}

SheetContent XlsSheetReader::Read(const QString &path) const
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
