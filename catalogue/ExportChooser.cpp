/*
 * Runs the save dialog of an export and turns the answer into a path and a format. Types and
 * Filters() run in parallel: an index into one is used for the other, so both must change
 * together.
 */
#include "ExportChooser.h"

#include "Comm.h"
#include "ServiceConfig.h"

#include <QFileDialog>

#include <algorithm>
#include <iterator>

namespace ExportChooser {

const char *const FileTypeKey = "/Export/FileType";

namespace {

struct FileType {
    const char *suffix;
    ExportFile::Format format;
};

// In the dialog's order.
const FileType Types[] = {
    {"xls", ExportFile::Format::TabText},
    {"txt", ExportFile::Format::TabText},
    {"xlsx", ExportFile::Format::Workbook},
    {"csv", ExportFile::Format::Csv},
};

int TypeOfFilter(const QStringList &filters, const QString &filter)
{
    // indexOf gives -1 for an unknown filter; that becomes index 0, xls.
    return std::max(0, int(filters.indexOf(filter)));
}

}

QStringList Filters()
{
    return {QStringLiteral("EXCEL files (*.xls)"), QStringLiteral("HTML-Files (*.txt)"),
            QStringLiteral("Excel 工作簿(*.xlsx)"), QStringLiteral("CSV UTF-8(*.csv)")};
}

Choice Ask(QWidget *parent, const QString &proposedName)
{
    const QStringList filters = Filters();
    const QString remembered = Comm().GetConfigValue(ServiceConfig::SettingsFile, QLatin1String(FileTypeKey));
    // Stays 0, and so offers xls, when nothing is remembered or the suffix is not in Types.
    int chosen = 0;
    for (int i = 0; i < int(std::size(Types)); ++i) {
        if (remembered == QLatin1String(Types[i].suffix))
            chosen = i;
    }

    QFileDialog chooser(parent, QStringLiteral("保存Excel地址"), proposedName);
    chooser.setNameFilters(filters);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.selectNameFilter(filters.at(chosen));
    chooser.setDefaultSuffix(QLatin1String(Types[chosen].suffix));
    // The default suffix follows the filter while the dialog is open: after a switch from xls to
    // CSV, a bare name "list" becomes "list.csv".
    QObject::connect(&chooser, &QFileDialog::filterSelected, &chooser, [&chooser, &filters](const QString &filter) {
        chooser.setDefaultSuffix(QLatin1String(Types[TypeOfFilter(filters, filter)].suffix));
    });
    if (chooser.exec() != QDialog::Accepted)
        return {};
    const int type = TypeOfFilter(filters, chooser.selectedNameFilter());
    // Reached only after an accepted dialog, so a cancel keeps the type remembered before.
    Comm().SetConfigValue(ServiceConfig::SettingsFile, QLatin1String(FileTypeKey), QLatin1String(Types[type].suffix));
    Choice choice;
    choice.path = chooser.selectedFiles().value(0);
    choice.format = ExportFile::FormatOf(choice.path, Types[type].format);
    return choice;
}

QString FailureText(const QString &reason)
{
    return QStringLiteral("导出失败，文件无法写入：%1").arg(reason);
}

}
