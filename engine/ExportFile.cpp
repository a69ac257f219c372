/*
 * Chooses an export's file type from its name and passes the table to the matching writer.
 * FormatOf looks at the name; Write goes by the format it is given and does not check the name
 * again.
 */
#include "ExportFile.h"

#include "CsvExport.h"
#include "SheetExport.h"
#include "XlsxExport.h"

#include <QFileInfo>

namespace ExportFile {

Format FormatOf(const QString &path, Format chosen)
{
    // Only the last extension counts, in any case: "a.csv.XLSX" is a workbook.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return Format::Workbook;
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    if (suffix == QLatin1String("xls") || suffix == QLatin1String("txt"))
        return Format::TabText;
    return chosen;
}

bool Write(const QString &path, Format format, const QStringList &header, const QList<QStringList> &rows,
           QString *error)
{
    switch (format) {
    case Format::Workbook:
        return XlsxExport::Write(path, header, rows, error);
    case Format::Csv:
        return SheetExport::SaveBytes(path, CsvExport::Encode(header, rows), error);
    case Format::TabText:
        break;
    }
    return SheetExport::Write(path, header, rows, error);
}

}
