/*
 * Turns listing requests into catalogue queries and their JSON replies. Parameters are checked
 * against the vocabulary and collected as conditions in a CatalogueFilter, which then builds and
 * runs the statement. Both steps happen inside one job on the database workers, because reading a
 * search word may already query the database. The field list is answered straight from the
 * vocabulary, without a job.
 */
#include "CatalogueApi.h"

#include "CatalogueFilter.h"
#include "DatabaseWorkers.h"
#include "HttpReply.h"
#include "RequestParams.h"
#include "Vocabulary.h"

#include <QJsonArray>

#include <httplib.h>

namespace {

// These values serve both as the `checkHeader` parameter and as `i.kind` in the statement.
const int kArticle = 1;
const int kVideo = 2;
// The most rows a client can ask for across its pages.
const qint64 kMaxWanted = 10000;

bool IsCataloguePlatform(qint64 platform)
{
    const QVector<Platform> &platforms = Vocabulary::Instance().CataloguePlatforms();
    return std::any_of(platforms.cbegin(), platforms.cend(), [&](const Platform &p) { return p.id == platform; });
}

bool HasField(const QVector<Field> &fields, const QString &key)
{
    return std::any_of(fields.cbegin(), fields.cend(), [&](const Field &f) { return f.key == key; });
}

// Reads `platformKey` (0 = every platform) and `tag` (empty or "0" = every
// field) against the vocabulary of the zone; false with a refusal written.
bool ReadPlatformAndField(RequestParams &params, const char *platformKey, int kind, CatalogueFilter &filter,
                          httplib::Response &res)
{
    const qint64 platform = params.Number(platformKey, 0, 1000, 0);
    const QString tag = params.Text("tag", 64).trimmed();
    // The readers note a bad value in `params`, so one check covers both reads before either value
    // is used.
    if (!params.Ok()) {
        HttpReply::Refusal(res, params.Error(), "bad_parameter");
        return false;
    }
    if (platform != 0 && !IsCataloguePlatform(platform)) {
        HttpReply::Refusal(res, QStringLiteral("平台参数无效"), "bad_parameter");
        return false;
    }
    const Vocabulary &vocabulary = Vocabulary::Instance();
    // The valid fields depend on platform and kind: a field known only for videos is refused in an
    // article query that names a platform.
    const QVector<Field> fields = platform == 0 ? vocabulary.AllFields()
                                  : kind == kArticle ? vocabulary.ArticleFields(static_cast<int>(platform))
                                                     : vocabulary.VideoFields(static_cast<int>(platform));
    if (!tag.isEmpty() && tag != QLatin1String("0") && !HasField(fields, tag)) {
        HttpReply::Refusal(res, QStringLiteral("领域参数无效"), "bad_parameter");
        return false;
    }
    // Conditions are joined with AND and their values bound in the same order. Platform 3 without
    // a tag gives `i.kind = ? AND i.platform = ?`.
    filter.Require(QStringLiteral("i.kind = ?"), {kind});
    if (platform != 0)
        filter.Require(QStringLiteral("i.platform = ?"), {platform});
    if (!tag.isEmpty() && tag != QLatin1String("0"))
        filter.Require(QStringLiteral("i.tag_e = ?"), {tag});
    return true;
}

bool ReadListingTail(RequestParams &params, CatalogueFilter &filter, httplib::Response &res)
{
    filter.ReadListing(params, true);
    filter.ReadOriginality(params);
    // False when the page lies past the wanted rows: with `CrawleNumStr` equal to one page size,
    // page 2 has 0 rows left. The result is held back so that a malformed parameter is reported
    // first.
    const bool pageInRange = filter.ReadPage(params, kMaxWanted);
    if (!params.Ok()) {
        HttpReply::Refusal(res, params.Error(), "bad_parameter");
        return false;
    }
    if (!pageInRange) {
        HttpReply::Refusal(res, QStringLiteral("本次查询数据为空"), "no_data");
        return false;
    }
    return true;
}

} // namespace

bool CatalogueApi::PrepareListing(const httplib::Request &req, CatalogueFilter &filter, httplib::Response &res)
{
    RequestParams params(req);
    if (req.path == "/get_brindlex_all_article.php") {
        // A missing `checkHeader` means articles.
        const qint64 zone = params.Number("checkHeader", kArticle, kVideo, kArticle);
        if (!ReadPlatformAndField(params, "platform", static_cast<int>(zone), filter, res))
            return false;
        // Duration is read only for videos; in an article query its parameters have no effect.
        if (zone == kVideo)
            filter.ReadDuration(params);
    } else {
        // This endpoint serves videos only and names its platform parameter differently.
        if (!ReadPlatformAndField(params, "pingtai", kVideo, filter, res))
            return false;
        filter.ReadDuration(params);
    }
    return ReadListingTail(params, filter, res);
}

void CatalogueApi::Register(httplib::Server &server)
{
    for (const char *path : {"/get_new_video.php", "/get_brindlex_all_article.php"}) {
        // One handler serves both paths; PrepareListing tells them apart by `req.path`. The job
        // captures this frame by reference, so Run must not return while it is still running.
        server.Get(path, [this](const httplib::Request &req, httplib::Response &res) {
            // Reading the request counts the search word's rows already.
            const bool ran = workers.Run([&] {
                CatalogueFilter filter;
                if (PrepareListing(req, filter, res))
                    HttpReply::JsonText(res, filter.Reply(QStringLiteral("本次查询数据为空")));
            });
            // Covers only a job that was not run; a refused request or a failed query has its
            // reply written inside the job.
            if (!ran)
                HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        });
    }

    server.Get("/export/get_all_tag.php", [](const httplib::Request &, httplib::Response &res) {
        QJsonArray fields;
        for (const Field &field : Vocabulary::Instance().AllFields())
            fields.append(QJsonObject{{"tag_c", field.name}, {"tag_e", field.key}});
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"count", fields.size()}, {"article", fields}});
    });
}
