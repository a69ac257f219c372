#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The export as a real workbook (.xlsx), written by libxlsxwriter in a
// helper program of its own, brindlex-xlsx-writer. The library zips through
// the system's minizip, whose functions QuaZip (our .xlsx reader) exports
// under the same names: in one process the writer's zipOpen3 lands in
// QuaZip's copy and crashes. So the program sends the table to the helper on
// its standard input, the helper writes the workbook into a private
// temporary folder, and the program puts the bytes in place with QSaveFile,
// so a failed export never touches the file that was there.
//
// The stream: "BXW1", the row count (header included) and the column count,
// then each row as its cell count and each cell as its UTF-8 length and
// bytes; every number 32 bits, little-endian.
namespace XlsxExport {

QByteArray EncodeTable(const QStringList &header, const QList<QStringList> &rows);

// Replaces `path` only once the whole workbook was written; false with the
// reason otherwise (the old file then stays as it was).
bool Write(const QString &path, const QStringList &header, const QList<QStringList> &rows, QString *error = nullptr);

// The helper is looked for beside the program, then in the installed
// helper folder; tests hand in stand-ins.
void SetHelperProgram(const QString &program);

// What the helper's exit codes mean.
enum HelperExit { Written = 0, Usage = 2, BadInput = 3, TooLarge = 4, WriteFailed = 5 };

}
