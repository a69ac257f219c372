#pragma once

#include "BatchJob.h"

#include <QColor>

class QTableWidget;

// Paints what BatchProgress says about a row into the cells of a result
// table; each page names its own columns (-1: the page has no such cell).
struct BatchTable {
    int titleColumn = -1;
    int statusColumn = -1;
    int sizeColumn = -1;
    int speedColumn = -1;

    void Show(QTableWidget *table, int row, const BatchJob::View &view) const;

    static const QColor FinishedColour;
    static const QColor FailedColour;
    // Background of the status and title cells; invalid: leave as is.
    static QColor Colour(BatchJob::Tone tone);
};
