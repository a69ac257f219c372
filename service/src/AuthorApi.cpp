/*
 * Serves an author's videos in two steps: a POST turns a link into an author id and answers with
 * an address, and that address then serves the videos page by page. Each page that has a successor
 * carries the address of the next one, so the author and page number travel in the address and
 * nothing is kept here between requests. Where the platform needs a login, the session is checked
 * again on every page.
 */
#include "AuthorApi.h"

#include "AccountApi.h"
#include "CatalogueFilter.h"
#include "Database.h"
#include "HttpReply.h"
#include "MemberTokens.h"
#include "PlatformLoginPages.h"
#include "RequestParams.h"
#include "ServiceContext.h"

#include <QJsonArray>
#include <QJsonObject>

#include <httplib.h>

#include <optional>

namespace {

const int kRowsPerPage = 20;
const char kContinuationPath[] = "/piliang/author_videos.php";

// Platforms whose author pages need a signed-in visitor (ids of
// config/platform_author.json).
std::optional<PlatformLoginPages::Platform> LoginPlatform(int platform)
{
    if (platform == 8)
        return PlatformLoginPages::Platform::Kuaishou;
    if (platform == 9)
        return PlatformLoginPages::Platform::QQ;
    return std::nullopt;
}

// Returns 0 when there is no such author; the continuation handler relies on that to refuse
// unknown ids.
int AuthorPlatform(qint64 authorId)
{
    QSqlQuery query = Database::Run(QStringLiteral("SELECT platform FROM authors WHERE id = ?"), {authorId});
    return query.next() ? query.value(0).toInt() : 0;
}

// Continuation address: two "&"-separated parts normally; a third part
// "login=<login page>" when the platform needs a web login, which the
// programs split off to open that page.
QString ContinuationAddress(const QString &base, qint64 authorId, int page, int platform)
{
    // Author 7, page 2 gives base + "/piliang/author_videos.php?author=7&page=2".
    QString address = QStringLiteral("%1%2?author=%3&page=%4").arg(base, QLatin1String(kContinuationPath)).arg(authorId).arg(page);
    if (const auto login = LoginPlatform(platform))
        address += QStringLiteral("&login=") + base + PlatformLoginPages::LoginPath(*login);
    return address;
}

} // namespace

AuthorApi::AuthorApi(const ServiceContext &context)
    : context(context)
{
}

qint64 AuthorApi::AuthorOfLink(const QString &link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return -1;
    // Both lookups compare the whole trimmed link. Video links are tried first, so a link stored
    // in both tables yields the video's author.
    QSqlQuery video = Database::Run(QStringLiteral("SELECT author_id FROM items WHERE url = ?"), {trimmed});
    if (video.next())
        return video.value(0).toLongLong();
    QSqlQuery author = Database::Run(QStringLiteral("SELECT id FROM authors WHERE home_url = ?"), {trimmed});
    return author.next() ? author.value(0).toLongLong() : -1;
}

void AuthorApi::Register(httplib::Server &server)
{
    server.Post("/piliang/get_new_author_info.php", [this](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const QString link = params.RequiredText("url", 2048);
        // Nothing is written here after a negative result; the reply is left to AdmitNamedMember,
        // which is handed res for it.
        if (MemberTokens::AdmitNamedMember(req, params, res) < 0)
            return;
        const qint64 authorId = AuthorOfLink(link);
        if (authorId < 0)
            return HttpReply::Refusal(res, QStringLiteral("未找到该链接的作者，请检查链接是否正确"), "unknown_author");
        const int platform = AuthorPlatform(authorId);
        const bool needsLogin = LoginPlatform(platform).has_value();
        HttpReply::Json(res, QJsonObject{
            {"state", 1},
            {"mess", ContinuationAddress(context.BaseUrl(req), authorId, 1, platform)},
            {"is_login", needsLogin ? QStringLiteral("该平台需要登录后才能获取作者视频，请在弹出的窗口中登录") : QString()}});
    });

    // GET and POST share this handler. It captures this, so the AuthorApi object and its context
    // must outlive the server's use of the routes.
    const auto continuation = [this](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const qint64 authorId = params.RequiredNumber("author", 1, 1000000000000LL);
        const qint64 page = params.Number("page", 1, 100000, 1);
        const QString cookie = params.Text("cookie", 8192);
        // One check covers all three reads above and comes before any query uses their values.
        if (!params.Ok())
            return HttpReply::Refusal(res, params.Error(), "bad_parameter");
        const int platform = AuthorPlatform(authorId);
        if (platform == 0)
            return HttpReply::Refusal(res, QStringLiteral("作者不存在"), "unknown_author");
        const auto login = LoginPlatform(platform);
        if (login && !PlatformLoginPages::HasSession(*login, cookie))
            return HttpReply::Refusal(res, QStringLiteral("平台登录已失效，请重新登录后再抓取"), "login_required");

        // The count must use the same author and kind conditions as the page query below, or the
        // test for a further page goes wrong.
        QSqlQuery total = Database::Run(QStringLiteral("SELECT COUNT(*) FROM items WHERE author_id = ? AND kind = 2"), {authorId});
        const qint64 count = total.next() ? total.value(0).toLongLong() : 0;
        // The id breaks ties between equal publication times; without it, videos could repeat or
        // go missing across pages. Page 3 reads LIMIT 20 OFFSET 40.
        QSqlQuery rows = Database::Run(CatalogueFilter::SelectColumns()
                                           + QStringLiteral(" WHERE i.author_id = ? AND i.kind = 2 ORDER BY i.published DESC, i.id DESC LIMIT %1 OFFSET %2")
                                                 .arg(kRowsPerPage).arg((page - 1) * kRowsPerPage),
                                       {authorId});
        QJsonArray videos;
        while (rows.next())
            videos.append(CatalogueFilter::Row(rows));
        // State 5000 means more pages follow, state 1 ends the crawl. With 45 videos, pages 1 and
        // 2 give 5000 (20 and 40 are below 45) and page 3 gives 1. With exactly 40, page 2 is
        // already the last. An author without videos gets state 1 and an empty list.
        if (page * kRowsPerPage < count) {
            return HttpReply::Json(res, QJsonObject{{"state", 5000},
                                                    {"mess", videos},
                                                    {"pingtai", ContinuationAddress(context.BaseUrl(req), authorId,
                                                                                    static_cast<int>(page) + 1, platform)}});
        }
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", videos}});
    };
    server.Get(kContinuationPath, continuation);
    server.Post(kContinuationPath, continuation);
}
