#include "SearchVideoColumns.h"

#include <QJsonValue>

namespace SearchVideoColumns {

QStringList Headers(Table table)
{
    return {QStringLiteral("标题"), QStringLiteral("播放"), QStringLiteral("评论"), QStringLiteral("点赞"),
            table == Table::Followed ? QStringLiteral("平台") : QStringLiteral("领域"),
            QStringLiteral("作者"), QStringLiteral("时长"), QStringLiteral("时间"), QStringLiteral("链接"),
            QStringLiteral("下载状态"), QStringLiteral("大小"), QStringLiteral("速度"), QStringLiteral("隐藏链接")};
}

QStringList Cells(Table table, const QJsonObject &row)
{
    // Text values only, as the pages have always shown them (a number is an empty cell).
    const auto text = [&row](const char *key) { return row.value(QLatin1String(key)).toString(); };
    return {text("title"),
            text("go_detail_count"),
            text("comments_count"),
            text("digg_count"),
            text(table == Table::Followed ? "platform_name" : "tag_c"),
            text("author_name"),
            text("durationStr"),
            text("behot_time"),
            QStringLiteral("查看链接"),
            QStringLiteral("未开始"),
            QStringLiteral("0B"),
            QStringLiteral("0kb/s"),
            text("url")};
}

QStringList ExportLine(const std::function<QString(int column)> &text)
{
    QStringList line;
    for (int column = Title; column <= Time; ++column)
        line.append(text(column));
    line.append(text(Url));
    return line;
}

QStringList ExportHeader(Table table)
{
    const QStringList headers = Headers(table);
    // The address is written, not the "查看链接" the link column shows, but
    // it stands for that column.
    return ExportLine([&headers](int column) { return headers.at(column == Url ? Link : column); });
}

}
