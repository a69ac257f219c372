/*
 * Writes a row's status, size and speed into a result table and colours its status and title
 * cells, creating missing items on the way.
 */
#include "BatchTable.h"

#include <QTableWidget>

const QColor BatchTable::FinishedColour = QColor(102, 153, 255);
const QColor BatchTable::FailedColour = QColor(255, 0, 0);

QColor BatchTable::Colour(BatchJob::Tone tone)
{
    switch (tone) {
    case BatchJob::Tone::Finished:
        return FinishedColour;
    case BatchJob::Tone::Failed:
        return FailedColour;
    case BatchJob::Tone::Plain:
        break;
    }
    return {};
}

namespace {

// The item of a cell; an empty cell first gets a centred one, which the table then owns. Null for
// a column outside the table, which covers the -1 of a page without that cell.
QTableWidgetItem *Cell(QTableWidget *table, int row, int column)
{
    if (column < 0 || column >= table->columnCount())
        return nullptr;
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, item);
    }
    return item;
}

void SetText(QTableWidget *table, int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = Cell(table, row, column))
        item->setText(text);
}

}

void BatchTable::Show(QTableWidget *table, int row, const BatchJob::View &view) const
{
    // A report for a row the table no longer has is nobody's business.
    if (row < 0 || row >= table->rowCount())
        return;
    SetText(table, row, statusColumn, view.status);
    SetText(table, row, sizeColumn, view.size);
    SetText(table, row, speedColumn, view.speed);
    // The Plain tone gives an invalid colour and so an empty brush, which takes off the blue or
    // red of an earlier report.
    const QColor colour = Colour(view.tone);
    for (const int column : {statusColumn, titleColumn}) {
        if (QTableWidgetItem *item = Cell(table, row, column))
            item->setBackground(colour.isValid() ? QBrush(colour) : QBrush());
    }
}
