#pragma once

#include <QString>

class QWidget;

// The save dialog of a table export ("保存Excel地址", .xls or .txt); a name
// typed without an extension gets the chosen type's before the dialog asks
// about replacing a file. Empty when the user cancelled.
namespace ExportFileChooser {
QString Choose(QWidget *parent, const QString &proposedName);
}
