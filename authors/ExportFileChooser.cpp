#include "ExportFileChooser.h"

#include <QFileDialog>

namespace ExportFileChooser {

QString Choose(QWidget *parent, const QString &proposedName)
{
    QFileDialog chooser(parent, QStringLiteral("保存Excel地址"), proposedName,
                        QStringLiteral("EXCEL files (*.xls);;HTML-Files (*.txt);;"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setDefaultSuffix(QStringLiteral("xls"));
    QObject::connect(&chooser, &QFileDialog::filterSelected, &chooser, [&chooser](const QString &filter) {
        chooser.setDefaultSuffix(filter.contains(QLatin1String("*.txt")) ? QStringLiteral("txt") : QStringLiteral("xls"));
    });
    if (chooser.exec() != QDialog::Accepted)
        return QString();
    return chooser.selectedFiles().value(0);
}

}
