/*
 * Turns a header and rows into the bytes of a tab-separated file and puts them on disk. Encode()
 * passes each cell through CellText() before adding separators, so the TABs and line breaks in the
 * result are its own.
 */
#include "SheetExport.h"

#include <QSaveFile>
#include <QTextCodec>

namespace {

// Reads numbers in the C locale: "-1.5e3" is one, "-1,5" is not and so counts as a formula.
bool IsPlainNumber(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

}

QString SheetExport::CellText(const QString &cell)
{
    QString text = cell;
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u == '\t' || u == '\r' || u == '\n' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028
            || u == 0x2029)
            c = QLatin1Char(' ');
    }
    // The apostrophe goes before any leading blanks: " =A1" becomes "' =A1".
    if (RunsAsFormula(text))
        text.prepend(QLatin1Char('\''));
    return text;
}

bool SheetExport::RunsAsFormula(const QString &text)
{
    // Spreadsheets skip leading blanks before they look for a formula.
    const QString start = text.trimmed();
    if (start.isEmpty())
        return false;
    const QChar first = start.at(0);
    const bool formulaStart = first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-')
                              || first == QLatin1Char('@');
    // "-5" or "+3" is a number, not a formula: it stays a number.
    return formulaStart && !IsPlainNumber(start);
}

QByteArray SheetExport::Encode(const QStringList &header, const QList<QStringList> &rows)
{
    QString text;
    auto appendLine = [&text](const QStringList &cells) {
        for (const QString &cell : cells) {
            text += CellText(cell);
            text += QLatin1Char('\t');
        }
    };
    // Cells a, b over 1, 2 give "a\tb\t\r\n1\t2\t".
    appendLine(header);
    for (const QStringList &row : rows) {
        text += QLatin1String("\r\n");
        appendLine(row);
    }
    return QTextCodec::codecForName(CodecName)->fromUnicode(text);
}

bool SheetExport::Write(const QString &path, const QStringList &header, const QList<QStringList> &rows,
                        QString *error)
{
    return SaveBytes(path, Encode(header, rows), error);
}

bool SheetExport::SaveBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // The bytes go to a temporary file that commit() renames over `path`; leaving without a commit
    // discards it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
