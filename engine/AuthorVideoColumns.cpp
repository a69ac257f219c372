/*
 * Adapts the search table's columns by moving the title text from its own cell to an extra last
 * column, and builds export lines from that layout.
 */
#include "AuthorVideoColumns.h"

namespace AuthorVideoColumns {

QStringList Headers()
{
    return SearchVideoColumns::Headers(SearchVideoColumns::Table::Search) << QStringLiteral("标题");
}

QStringList Cells(const QJsonObject &row)
{
    QStringList cells = SearchVideoColumns::Cells(SearchVideoColumns::Table::Search, row);
    const QString title = cells.at(Title);
    cells[Title].clear();
    return cells << title;
}

QStringList ExportLine(const std::function<QString(int column)> &text)
{
    QStringList line{text(PlainTitle)};
    for (int column = Plays; column <= Url; ++column)
        line.append(text(column));
    return line;
}

QStringList ExportHeader()
{
    const QStringList headers = Headers();
    // Using ExportLine for the headings keeps them in the same order as the data.
    return ExportLine([&headers](int column) { return headers.at(column); });
}

}
