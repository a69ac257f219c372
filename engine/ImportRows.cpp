/*
 * Holds the rules of a spreadsheet import: which rows count, which links are usable and what the
 * dialog should do next. ImportProgress::Row judges each link with IsWebLink and returns a step
 * for the caller to carry out. The skipped count lasts between calls, so Begin has to come before
 * each new file.
 */
#include "ImportRows.h"

#include <QUrl>

namespace ImportRows {

QList<Row> LinkRows(const QList<QStringList> &rows)
{
    QList<Row> links;
    // Starts at 1 to pass the header; an empty or header-only sheet gives an empty list.
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList &cells = rows.at(i);
        // Cells copied from web pages often carry a line break or blanks
        // around the address.
        const QString link = cells.value(0).trimmed();
        if (!link.isEmpty())
            links.append({link, cells.value(1).trimmed()});
    }
    return links;
}

bool IsWebLink(const QString &text)
{
    // Tolerant parsing would encode blanks instead of refusing them, so an address followed by
    // other text has to be turned away first.
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QString TemplateAddress(const QString &webHost)
{
    QString host = webHost;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QStringLiteral("?brindlexExcel=1");
}

QString FailureText(SheetError error, const QString &cell, const SheetLimits &limits)
{
    switch (error) {
    case SheetError::None:
    case SheetError::Cancelled:
        return QString();
    case SheetError::CannotOpen:
        return QStringLiteral("无法打开文件，请确认文件存在且可以读取");
    case SheetError::NotSpreadsheet:
        return QStringLiteral("不是Excel表格文件，无法导入");
    case SheetError::Damaged:
        return QStringLiteral("文件已损坏或不完整，无法导入");
    case SheetError::Encrypted:
        return QStringLiteral("文件设有密码，请去掉密码后再导入");
    case SheetError::TooLarge:
        return QStringLiteral("表格太大，无法导入\n（最多%1行、%2列）").arg(limits.maxRows).arg(limits.maxColumns);
    case SheetError::UnreadableCell:
        return QStringLiteral("单元格%1的公式结果无法读取，无法导入").arg(cell);
    }
    return QString();
}

}

ImportStep ImportProgress::Row(int row, int total, const QString &link)
{
    ImportStep step;
    // An empty link ends the import at any row number and is not counted as skipped.
    if (link.isEmpty()) {
        step.text = FinishedText();
        step.startAll = startAfter;
        return step;
    }
    step.handOver = ImportRows::IsWebLink(link);
    if (!step.handOver)
        ++m_skipped;
    // The last link is judged before this point, so it can still be handed over and the final text
    // includes it if skipped.
    if (row == total) {
        step.text = FinishedText();
        step.startAll = startAfter;
        return step;
    }
    step.text = QStringLiteral("%1/%2").arg(row).arg(total);
    // With 10 rows, row 3 fires and clears the option, so row 4 does not fire again. The ">=" lets
    // an option switched on at row 5 still take effect.
    if (row >= 3 && autoDown) {
        step.autoDownNow = true;
        autoDown = false;
    }
    return step;
}

QString ImportProgress::FinishedText() const
{
    QString text = QStringLiteral("全部导入完成，请开始下载");
    if (m_skipped > 0)
        text += QStringLiteral("\n已跳过%1行不是网址的内容").arg(m_skipped);
    return text;
}
