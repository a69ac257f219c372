#pragma once

#include <QByteArray>
#include <QStringList>

// A minimal Excel 97-2003 workbook (BIFF8 inside a compound file) with one
// worksheet whose first row holds `headers`. It is the import template the
// programs download; written here so no foreign file is shipped.
namespace XlsTemplate {

QByteArray Workbook(const QString &sheetName, const QStringList &headers);

// The import template: header row "视频链接", "保存路径".
QByteArray ImportTemplate();

} // namespace XlsTemplate
