#include "AuthorVideoColumns.h"

#include <QJsonValue>

namespace AuthorVideoColumns {

QStringList Headers()
{
    return {QStringLiteral("标题"), QStringLiteral("播放"), QStringLiteral("评论"), QStringLiteral("点赞"),
            QStringLiteral("领域"), QStringLiteral("作者"), QStringLiteral("时长"), QStringLiteral("时间"),
            QStringLiteral("链接"), QStringLiteral("下载状态"), QStringLiteral("大小"), QStringLiteral("速度"),
            QStringLiteral("隐藏链接"), QStringLiteral("标题")};
}

QStringList Cells(const QJsonObject &row)
{
    // Text values only, as the page has always shown them (a number is an empty cell).
    const auto text = [&row](const char *key) { return row.value(QLatin1String(key)).toString(); };
    return {QString(),
            text("go_detail_count"),
            text("comments_count"),
            text("digg_count"),
            text("tag_c"),
            text("author_name"),
            text("durationStr"),
            text("behot_time"),
            QStringLiteral("查看链接"),
            QStringLiteral("未开始"),
            QStringLiteral("0B"),
            QStringLiteral("0kb/s"),
            text("url"),
            text("title")};
}

QStringList ExportLine(const std::function<QString(int column)> &text)
{
    QStringList line{text(PlainTitle)};
    for (int column = Plays; column <= Url; ++column)
        line.append(text(column));
    return line;
}

QStringList ExportHeader()
{
    const QStringList headers = Headers();
    return ExportLine([&headers](int column) { return headers.at(column); });
}

}
