/*
 * Serves the site's two pages as HTML built on the server. The root path answers with the template
 * page when a parameter asks for it and otherwise redirects to the home page, which reads the
 * newest catalogue rows from the database at each request. Both pages go through one shared frame,
 * and item titles and links are escaped where they enter the markup.
 */
#include "WebSite.h"

#include "Database.h"
#include "HttpReply.h"
#include "MediaApi.h"
#include "Vocabulary.h"

#include <QStringList>

#include <httplib.h>

namespace {

// Escapes the title but inserts the body as it is, so callers must pass finished markup. Both
// values go into one arg() call, which fills the markers in a single pass: a "%2" inside a title
// stays text and is not replaced by the body.
QString Layout(const QString &title, const QString &body)
{
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title><style>"
               "body{font-family:sans-serif;margin:0;background:#f5f6fa;color:#333}"
               "header{background:#5576bd;color:#fff;padding:16px 32px;font-size:22px}"
               "main{max-width:960px;margin:24px auto;background:#fff;padding:24px 32px;border-radius:8px}"
               "table{border-collapse:collapse;width:100%}td,th{border-bottom:1px solid #eee;padding:8px;text-align:left}"
               "a.button{display:inline-block;background:#4598eb;color:#fff;padding:8px 20px;border-radius:5px;text-decoration:none}"
               "</style></head><body><header>Brindlex视频</header><main>%2</main></body></html>")
        .arg(HttpReply::Escape(title), body);
}

QString HomePage()
{
    QString rows;
    QStringList platformIds;
    for (const Platform &platform : Vocabulary::Instance().CataloguePlatforms())
        platformIds << QString::number(platform.id);
    // The ids are integers from the vocabulary, so they can be joined into the list as text: 1, 2
    // and 3 give "IN (1,2,3)". Sorting by id as well keeps the order stable for items with the
    // same publishing time.
    QSqlQuery query = Database::Run(QStringLiteral(
        "SELECT i.title, i.url, i.platform, i.plays, i.tag_c FROM items i WHERE i.kind = 2 AND i.platform IN (%1)"
        " ORDER BY i.published DESC, i.id DESC LIMIT 12").arg(platformIds.join(QLatin1Char(','))));
    while (query.next()) {
        // The markers do not follow the column order: the link address is column 1 and its text
        // column 0.
        rows += QStringLiteral("<tr><td><a href=\"%1\">%2</a></td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(HttpReply::Escape(query.value(1).toString()), HttpReply::Escape(query.value(0).toString()),
                         HttpReply::Escape(Vocabulary::Instance().PlatformName(query.value(2).toInt())),
                         HttpReply::Escape(query.value(4).toString()), query.value(3).toString());
    }
    return Layout(QStringLiteral("Brindlex视频 - 首页"),
                  QStringLiteral("<h1>短视频素材一站式下载</h1><p>搜索西瓜、好看、企鹅、大鱼、趣头条和B站的视频库，"
                                 "批量下载作者作品，导出数据到Excel。</p>"
                                 "<p><a class=\"button\" href=\"/?brindlexExcel=1\">下载批量导入模板</a></p>"
                                 "<h2>最新收录</h2><table><tr><th>标题</th><th>平台</th><th>领域</th><th>播放</th></tr>%1</table>")
                      .arg(rows));
}

QString TemplatePage()
{
    return Layout(QStringLiteral("Brindlex视频 - 批量导入模板"),
                  QStringLiteral("<h1>批量导入模板</h1><p>模板第一行是表头，从第二行起每行一条：第一列填视频链接，第二列填保存路径。</p>"
                                 "<p><a class=\"button\" href=\"%1\">下载Excel模板（.xls）</a></p>")
                      .arg(QLatin1String(MediaApi::kTemplatePath)));
}

} // namespace

void WebSite::Register(httplib::Server &server)
{
    // A missing parameter reads as an empty string, so a plain "/" ends in the redirect.
    server.Get("/", [](const httplib::Request &req, httplib::Response &res) {
        if (req.get_param_value("brindlexExcel") == "1")
            return HttpReply::Html(res, TemplatePage());
        res.set_redirect("/toutiao/video.php", 302);
    });
    server.Get("/toutiao/video.php", [](const httplib::Request &, httplib::Response &res) {
        HttpReply::Html(res, HomePage());
    });
}
