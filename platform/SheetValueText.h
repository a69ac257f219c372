#pragma once

#include <QString>

// How a spreadsheet shows a stored number, for the readers that get numbers
// rather than the shown text.
namespace SheetValueText {

// The number as a cell in the default format shows it: whole numbers without
// a ".0", others to 15 significant digits (so 0.1 + 0.2 reads "0.3").
QString Number(double value);

// The number format of a built-in format id when it shows dates or times
// (as a Chinese-language spreadsheet program shows them), else empty.
QString BuiltInDateFormat(int id);

// Whether a number format code shows a date or a time.
bool IsDateFormat(const QString &code);

// A day count (days since 1899-12-30, or since 1904-01-01 in workbooks that
// count from 1904) shown through a date format code: y, m, d, h, s, AM/PM,
// elapsed [h], quoted and escaped literals. Colours and locales are dropped.
QString Date(double serial, bool from1904, const QString &code);

}
