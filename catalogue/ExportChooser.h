#pragma once

#include <QString>

class QWidget;

// The save dialog of the spreadsheet exports (the export page, the author
// page): caption "保存Excel地址", the page's proposed name and the two
// filters. A name without an extension gets the chosen filter's before the
// dialog asks about replacing a file. Empty when the user cancels.
namespace ExportChooser {

QString AskPath(QWidget *parent, const QString &proposedName);

// What the user is told when the file could not be written.
QString FailureText(const QString &reason);

}
