#pragma once

#include "ExportFile.h"

#include <QString>
#include <QStringList>

class QWidget;

// The save dialog of the spreadsheet exports (the export page, the author
// page): caption "保存Excel地址", the page's proposed name, the long-standing
// two filters and then the workbook and CSV ones. The type last chosen is
// remembered and offered first next time. A name without an extension gets
// the chosen filter's before the dialog asks about replacing a file.
namespace ExportChooser {

// The settings key of the remembered type ("xls", "txt", "xlsx", "csv").
extern const char *const FileTypeKey;

QStringList Filters();

struct Choice {
    QString path; // empty when the user cancels
    ExportFile::Format format = ExportFile::Format::TabText;
};

Choice Ask(QWidget *parent, const QString &proposedName);

// What the user is told when the file could not be written.
QString FailureText(const QString &reason);

}
