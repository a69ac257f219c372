#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QVector>

class QTableWidget;

// Which table row each row of the running batch download is now. Tasks
// report by the row number they were queued with; after a filter deleted
// rows or a crawl refilled the table that number may name another video, so
// reports go through here and rows that are gone get none.
class BatchRowTracker
{
public:
    // The table's rows 0..n-1 are the batch's rows 0..n-1.
    void Begin(QTableWidget *table);
    // The batch's row i is table row tableRows[i].
    void Begin(QTableWidget *table, const QList<int> &tableRows);
    int Count() const { return m_rows.size(); }
    // The table row of a batch row, or -1 when that row was removed.
    int TableRow(int batchRow) const;

private:
    QVector<QPersistentModelIndex> m_rows;
};
