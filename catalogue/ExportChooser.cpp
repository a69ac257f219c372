#include "ExportChooser.h"

#include <QFileDialog>

QString ExportChooser::AskPath(QWidget *parent, const QString &proposedName)
{
    QFileDialog chooser(parent, QStringLiteral("保存Excel地址"), proposedName,
                        QStringLiteral("EXCEL files (*.xls);;HTML-Files (*.txt);;"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setDefaultSuffix(QStringLiteral("xls"));
    QObject::connect(&chooser, &QFileDialog::filterSelected, &chooser, [&chooser](const QString &filter) {
        chooser.setDefaultSuffix(filter.contains(QLatin1String("*.txt")) ? QStringLiteral("txt") : QStringLiteral("xls"));
    });
    if (chooser.exec() != QDialog::Accepted)
        return {};
    return chooser.selectedFiles().value(0);
}

QString ExportChooser::FailureText(const QString &reason)
{
    return QStringLiteral("导出失败，文件无法写入：%1").arg(reason);
}
