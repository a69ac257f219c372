#pragma once

#include "SheetReader.h"

#include <vector>

// Collects the cells of one sheet as a reader meets them, in any order, and
// builds the used range from them. It keeps only cells holding a value and
// refuses the sheet as soon as the range or the count passes the limits, so
// a sheet that claims a million rows costs nothing before it is refused.
class SheetGrid
{
public:
    explicit SheetGrid(const SheetLimits &limits);

    // Row and column count from 0. False once the sheet is past a bound;
    // every later call is ignored.
    bool Add(int row, int column, const QString &text);
    bool Overflowed() const { return m_overflowed; }

    // The used range, header first; TooLarge when a bound was passed.
    SheetContent Take();

private:
    struct Cell {
        int row;
        int column;
        QString text;
    };

    SheetLimits m_limits;
    std::vector<Cell> m_cells;
    int m_firstRow = 0;
    int m_lastRow = -1;
    int m_firstColumn = 0;
    int m_lastColumn = -1;
    bool m_overflowed = false;
};
