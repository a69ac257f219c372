#pragma once

#include "SheetReader.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Our own reading of the cell records of an old-format workbook (BIFF5 and
// BIFF8 inside an OLE2 compound file), for what freexl does not give: the
// cached result of a formula (FORMULA, then STRING for text), a number in
// its cell's format (XF → FORMAT, DATEMODE), booleans and error values, and
// whether the workbook is protected (FILEPASS). freexl still reads the text
// cells (shared strings). Works on the file's bytes, so it runs inside the
// helper's sandbox and in-process under the fuzzer alike.
namespace XlsRecords {

struct Cell {
    int row;
    int column;
    QString text;
};

enum class Outcome {
    Read,          // the first worksheet's value cells are in `cells`
    NotHandled,    // an older BIFF than 5: freexl's values stand
    Encrypted,     // a FILEPASS record: protected by a password
    Damaged,       // not a readable compound file or record stream
    TooLarge,      // more value cells than the limits allow
    UnreadableCell // a formula whose result is missing; `cell` names it
};

struct Reading {
    Outcome outcome = Outcome::Damaged;
    QVector<Cell> cells;
    QString cell; // "B3" for UnreadableCell
};

Reading Read(const QByteArray &file, const SheetLimits &limits);

// The bytes of the stream named `name` (case-insensitive) in an OLE2
// compound file; false when the file is no readable compound file or holds
// no such stream.
bool Stream(const QByteArray &file, const QString &name, QByteArray *stream);

// "A1"-style name of a cell, both counted from 0.
QString CellName(int row, int column);

}
