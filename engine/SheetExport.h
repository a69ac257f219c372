#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The program's one spreadsheet export: a tab-separated text file that
// spreadsheet programs open directly. Header line first, then one line per
// row; every cell is followed by a TAB, lines are separated by CR LF (none
// after the last line). Text is GB18030, the superset of GB2312 that the
// same programs read and that can hold every character (emoji, rare
// characters) instead of turning it into "?".
class SheetExport
{
public:
    static constexpr const char *CodecName = "GB18030";

    // One cell as written: TAB and line breaks become spaces so a cell can
    // never split a line or a column, and a text a spreadsheet would run as a
    // formula (= + - @ first) gets a leading apostrophe so it shows as text.
    static QString CellText(const QString &cell);

    // Whether a spreadsheet would run this text as a formula when it arrives
    // as text (= + - @ first, leading blanks skipped; "-5" is a number).
    static bool RunsAsFormula(const QString &text);

    static QByteArray Encode(const QStringList &header, const QList<QStringList> &rows);

    // Replaces `path` only once everything was written; false with a reason
    // when the file cannot be written (the old file then stays as it was).
    static bool Write(const QString &path, const QStringList &header, const QList<QStringList> &rows,
                      QString *error = nullptr);

    // Puts `bytes` in place of `path` in one step (QSaveFile): every export
    // file is written this way.
    static bool SaveBytes(const QString &path, const QByteArray &bytes, QString *error = nullptr);
};
