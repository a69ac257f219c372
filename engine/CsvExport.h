#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// The export as comma-separated UTF-8 with a byte-order mark, which every
// spreadsheet program opens with the right characters and columns without
// asking. Cells are quoted when they hold a comma, a quote or a line break
// (quotes doubled), lines end in CR LF, line breaks inside a cell stay; a
// NUL character, which makes readers take the file for binary data, is a blank.
//
// A cell a spreadsheet would run as a formula gets a leading apostrophe, as
// in the tab-separated file: programs run such CSV cells, and titles come
// from other people's posts.
namespace CsvExport {

QString CellText(const QString &cell);

QByteArray Encode(const QStringList &header, const QList<QStringList> &rows);

}
