#pragma once

#include "SheetReader.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rules of a spreadsheet import, apart from any window or thread.
namespace ImportRows {

struct Row {
    QString link;   // column 1
    QString folder; // column 2, the folder to save into; may be empty
};

// The rows after the header whose first cell holds something, in sheet
// order. Blank rows in between are passed over, so a gap in the list never
// hides the links below it.
QList<Row> LinkRows(const QList<QStringList> &rows);

// Whether a cell is a web address the download list can fetch: http or
// https with a host, and nothing else in the cell.
bool IsWebLink(const QString &text);

// The address of the import template on the service's web site.
QString TemplateAddress(const QString &webHost);

// What the dialog shows when a file gives no rows at all; `cell` names the
// cell of an UnreadableCell error.
QString FailureText(SheetError error, const QString &cell = QString(), const SheetLimits &limits = SheetLimits());

}

// What the import dialog does with one row from the reader.
struct ImportStep {
    QString text;             // the new counter or final text
    bool autoDownNow = false; // start all downloads now ("边导边下")
    bool startAll = false;    // the import is over and "导入完成后自动下载" is on
    bool handOver = false;    // the link goes to the download list
};

// The three options of the import dialog and the count of one import.
class ImportProgress
{
public:
    bool clearFinished = false;
    bool autoDown = false;   // fires once, at the third row, then turns itself off
    bool startAfter = false;

    // A new file was chosen.
    void Begin() { m_skipped = 0; }
    ImportStep Row(int row, int total, const QString &link);
    int Skipped() const { return m_skipped; }

private:
    QString FinishedText() const;

    int m_skipped = 0;
};
