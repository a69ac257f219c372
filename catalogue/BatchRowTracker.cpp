/*
 * Pins column 0 of each batch row with a persistent index when a batch begins, so Qt moves the row
 * number along with inserts and removals and TableRow reads the current one.
 */
#include "BatchRowTracker.h"

#include <QTableWidget>

void BatchRowTracker::Begin(QTableWidget *table)
{
    m_rows.clear();
    m_rows.reserve(table->rowCount());
    const QAbstractItemModel *model = table->model();
    for (int row = 0; row < table->rowCount(); ++row)
        m_rows.append(QPersistentModelIndex(model->index(row, 0)));
}

void BatchRowTracker::Begin(QTableWidget *table, const QList<int> &tableRows)
{
    m_rows.clear();
    m_rows.reserve(tableRows.size());
    const QAbstractItemModel *model = table->model();
    for (const int row : tableRows)
        m_rows.append(QPersistentModelIndex(model->index(row, 0)));
}

int BatchRowTracker::TableRow(int batchRow) const
{
    // A removed row leaves an invalid index in its place, so later batch rows keep their numbers.
    if (batchRow < 0 || batchRow >= m_rows.size() || !m_rows.at(batchRow).isValid())
        return -1;
    return m_rows.at(batchRow).row();
}
