/*
 * Gathers cells in arrival order while tracking the rectangle they span, then turns them into
 * rows. Add checks the limits for each cell; once one is passed it drops everything and sets
 * m_overflowed, which Take reports as TooLarge. Take moves the texts out and leaves the grid
 * empty, so it belongs after the last Add.
 */
#include "SheetGrid.h"

#include <algorithm>

SheetGrid::SheetGrid(const SheetLimits &limits)
    : m_limits(limits)
{
}

bool SheetGrid::Add(int row, int column, const QString &text)
{
    if (m_overflowed)
        return false;
    if (text.isEmpty())
        return true;
    if (row < 0 || column < 0) {
        m_overflowed = true;
        return false;
    }
    if (m_cells.empty()) {
        m_firstRow = m_lastRow = row;
        m_firstColumn = m_lastColumn = column;
    } else {
        m_firstRow = std::min(m_firstRow, row);
        m_lastRow = std::max(m_lastRow, row);
        m_firstColumn = std::min(m_firstColumn, column);
        m_lastColumn = std::max(m_lastColumn, column);
    }
    // The range only grows, so checking on the way is as good as at the end.
    const qint64 height = qint64(m_lastRow) - m_firstRow + 1;
    // Computed in 64 bits, since the distance between two far-apart int positions may not fit in
    // an int.
    const qint64 width = qint64(m_lastColumn) - m_firstColumn + 1;
    // The count is tested before the new cell is stored, so exactly maxCells fit. Repeated writes
    // to one cell count separately.
    if (height > m_limits.maxRows || width > m_limits.maxColumns
        || qint64(m_cells.size()) >= m_limits.maxCells) {
        m_overflowed = true;
        m_cells.clear();
        m_cells.shrink_to_fit();
        return false;
    }
    m_cells.push_back({row, column, text});
    return true;
}

SheetContent SheetGrid::Take()
{
    if (m_overflowed)
        return SheetContent::Failed(SheetError::TooLarge);
    SheetContent content;
    if (m_cells.empty())
        return content;
    // Stable, so of two values written to one cell the later one stays.
    std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    content.rows.reserve(m_lastRow - m_firstRow + 1);
    // Every row in the range gets a list, so blank rows between filled ones stay as empty lists.
    for (int row = m_firstRow; row <= m_lastRow; ++row)
        content.rows.append(QStringList());
    for (Cell &cell : m_cells) {
        QStringList &line = content.rows[cell.row - m_firstRow];
        const int column = cell.column - m_firstColumn;
        // Pads up to the cell's column: with m_firstColumn 1, a lone cell in column 4 becomes
        // entry 3 after three empty strings.
        while (line.size() <= column)
            line.append(QString());
        line[column] = std::move(cell.text);
    }
    m_cells.clear();
    return content;
}
