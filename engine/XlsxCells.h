#pragma once

#include <QString>

class QDate;
class QTime;

// How a cell of an exported table goes into a workbook: what kind of cell it
// becomes and how wide its column must be to show it. Rules only, without
// the library that writes the workbook: the writer helper applies them and
// the tests check them here.
namespace XlsxCells {

enum class Kind {
    Text,
    Number,   // shown by the default format exactly as the text reads
    DateTime, // "yyyy-MM-dd hh:mm:ss", shown in that form
    Link,     // an http(s) address, a hyperlink
};

Kind KindOf(const QString &text);

// The day and time of a DateTime cell; false for any other text.
bool DateTimeOf(const QString &text, QDate *date = nullptr, QTime *time = nullptr);

// Excel's limits: one cell's text, rows and columns of a sheet, the
// length of a hyperlink.
constexpr int MaxCellChars = 32767;
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
constexpr int MaxLinkChars = 2079;

// The text as a workbook can hold it: line breaks are LF, characters XML
// cannot carry become spaces, text that reads like the workbook's own "_x0041_" escape is
// escaped itself (so it comes back as written), and a longer text is cut
// so that it fits the cell limit.
QString StoredText(const QString &text);

// Screen columns the text takes, its widest line: CJK characters and
// emoji count two.
int DisplayWidth(const QString &text);

// The column width for the widest text of a column.
constexpr double MinColumnWidth = 6;
constexpr double MaxColumnWidth = 80;
double ColumnWidth(int widestText);

}
