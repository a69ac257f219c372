#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Bounds on what one reading may take in. A file past any of them is refused
// as a whole: a partial list of links would look like a complete one.
struct SheetLimits {
    int maxRows = 65536;            // an old-format sheet's own height
    int maxColumns = 1024;
    qint64 maxCells = 1000000;      // cells holding a value
    qint64 maxFileBytes = 256LL << 20;
    qint64 maxPartBytes = 32LL << 20; // one inflated part of a zipped workbook
};

enum class SheetError {
    None,
    CannotOpen,     // missing, unreadable, or a folder
    NotSpreadsheet, // no format we know
    Damaged,        // a known format, but cut short or malformed
    Encrypted,      // protected by a password
    TooLarge,       // past a bound of SheetLimits
    Cancelled,      // the reading thread was asked to stop
    UnreadableCell, // a cell whose value the file does not hold readably
                    // (a formula without its result): SheetContent::cell
};

// The first worksheet's used range: from the first to the last row and
// column holding a value, as the sheet shows the values, header row first.
// Rows are as wide as their last value; cells before it keep their column.
struct SheetContent {
    QList<QStringList> rows;
    SheetError error = SheetError::None;
    QString cell; // the cell an UnreadableCell error is about, "B3"

    static SheetContent Failed(SheetError error, const QString &cell = QString())
    {
        SheetContent content;
        content.error = error;
        content.cell = cell;
        return content;
    }
};

// Reads a workbook's first worksheet. Implementations must never crash or
// hang on any file: whatever goes wrong ends in an error and no rows. A
// reading thread may stop one early with QThread::requestInterruption().
class SheetReader
{
public:
    virtual ~SheetReader() = default;
    virtual SheetContent Read(const QString &path) const = 0;

    // The reader of this platform. Workbooks are told apart by their bytes,
    // whatever their name says; only files that are neither count as text
    // lists by their ending (.csv rows, .txt one link a line).
    static std::unique_ptr<SheetReader> Create(const SheetLimits &limits = SheetLimits());
};
