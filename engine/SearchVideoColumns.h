#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// The result tables of the catalogue search page and the followed authors'
// video list, and their export file, in one place: the pages fill their rows
// through these, and the command line's search and followed exports write
// the same headings and cells from the rows its query found.
namespace SearchVideoColumns {

// The two tables differ in one column: the search page shows the video's
// field, the followed page the platform it came from.
enum class Table { Search, Followed };

enum Column {
    Title = 0, Plays, Comments, Likes, FieldOrPlatform, Author, Duration, Time, Link, Status, Size, Speed, Url,
    Count
};

// One heading per column of the table.
QStringList Headers(Table table);
// A found row as a new table row shows it, one text per column; the
// download columns say that nothing has been downloaded yet.
QStringList Cells(Table table, const QJsonObject &row);

// The export's headings and one line of it, given the text of each of a
// row's columns: the columns up to the time, then the video's address under
// the heading of the link column (the download columns are not written).
QStringList ExportHeader(Table table);
QStringList ExportLine(const std::function<QString(int column)> &text);

}
