#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The files an exported table can be saved as: the tab-separated GB18030
// text under an .xls or .txt name (SheetExport, the first and long-standing
// choice), a real workbook (XlsxExport) and comma-separated UTF-8
// (CsvExport). The name decides where it says .xlsx, .csv, .xls or .txt;
// any other name gets the type the user chose.
namespace ExportFile {

enum class Format { TabText, Workbook, Csv };

Format FormatOf(const QString &path, Format chosen = Format::TabText);

// Replaces `path` only once everything was written; false with a reason
// otherwise (the old file then stays as it was).
bool Write(const QString &path, Format format, const QStringList &header, const QList<QStringList> &rows,
           QString *error = nullptr);

}
