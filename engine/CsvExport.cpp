/*
 * Builds the whole CSV in memory, header first, passing each cell through CellText before it joins
 * its line.
 */
#include "CsvExport.h"

#include "SheetExport.h"

namespace CsvExport {

QString CellText(const QString &cell)
{
    // Added before the quoting, so the apostrophe lands inside the quotes: a formula cell `=A1,B1`
    // becomes `"'=A1,B1"`.
    QString text = SheetExport::RunsAsFormula(cell) ? QLatin1Char('\'') + cell : cell;
    // A NUL makes readers (ours among them) take the file for binary data.
    text.replace(QChar(0), QLatin1Char(' '));
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
                       || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote)
        return text;
    // Inner quotes are doubled before the outer pair goes on, which must stay single: `a"b`
    // becomes `"a""b"`.
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QByteArray Encode(const QStringList &header, const QList<QStringList> &rows)
{
    QString text;
    auto appendLine = [&text](const QStringList &cells) {
        for (int i = 0; i < cells.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            text += CellText(cells.at(i));
        }
        text += QLatin1String("\r\n");
    };
    appendLine(header);
    for (const QStringList &row : rows)
        appendLine(row);
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

}
