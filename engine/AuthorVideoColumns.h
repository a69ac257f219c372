#pragma once

#include "SearchVideoColumns.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// The author batch page's table and its export file, in one place: the page
// fills its rows and writes its export through these, and the command line's
// author export writes the same file from the rows its crawl found. The
// table is the search page's (SearchVideoColumns) with the plain title after
// it, its title cell left to the page to draw.
namespace AuthorVideoColumns {

enum Column {
    Title = SearchVideoColumns::Title, Plays, Comments, Likes, Field, Author, Duration, Time, Link, Status, Size, Speed, Url,
    PlainTitle = SearchVideoColumns::Count,
    Count
};

// One heading per column of the table.
QStringList Headers();
// A crawled row as a new table row shows it, one text per column: the title
// column's is empty (the page draws that cell), the download columns say
// that nothing has been downloaded yet.
QStringList Cells(const QJsonObject &row);

// The export's headings and one line of it, given the text of each of a
// row's columns: the plain title first, then the counts up to the hidden
// link (the title column itself holds no text).
QStringList ExportHeader();
QStringList ExportLine(const std::function<QString(int column)> &text);

}
