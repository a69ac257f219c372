/*
 * Turns the stored address of a video into links on this service, and serves what those links
 * name: the video, its cover and the import template. The lookup puts the item's id into the link,
 * and the media handlers take it back out of the path and load the row with FindVideo. Each file
 * is then described as a ByteResource, with size, type, ETag, time and a read function, and handed
 * to ResourceResponder::Serve together with the fault switches. The handlers capture this, so the
 * object must live as long as the server can call them.
 */
#include "MediaApi.h"

#include "CoverPicture.h"
#include "Database.h"
#include "FaultSwitches.h"
#include "HttpReply.h"
#include "MediaContent.h"
#include "ResourceResponder.h"
#include "ServiceContext.h"
#include "XlsTemplate.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <httplib.h>

#include <cstring>
#include <memory>

// Used both for the route and for the link in the lookup's reply, so the two cannot drift apart.
const char *const MediaApi::kTemplatePath = "/download/BrindlexTemplate.xls";

namespace {

const int kCoverWidth = 320;
const int kCoverHeight = 180;

struct MediaRecord
{
    // Keeps a missing row apart from a video whose stored size is 0.
    bool found = false;
    QString title;
    bool original = false;
    // Signed as in the database, so a negative value can be caught before it is cast to an
    // unsigned length.
    qint64 size = 0;
    qint64 published = 0;
};

// Only items of kind 2 are found; the id of another kind of item is answered like an unknown one,
// with 404.
MediaRecord FindVideo(qint64 id)
{
    MediaRecord record;
    QSqlQuery query = Database::Run(
        QStringLiteral("SELECT title, is_original, media_size, published FROM items WHERE id = ? AND kind = 2"), {id});
    if (query.next()) {
        record = {true, query.value(0).toString(), query.value(1).toInt() == 1, query.value(2).toLongLong(),
                  query.value(3).toLongLong()};
    }
    return record;
}

// The import template address is the web site's root with "?brindlexExcel=1".
bool IsTemplateAddress(const QString &link)
{
    // The host is not compared: an empty path or "/" together with brindlexExcel=1 is enough.
    const QUrl url(link.trimmed());
    return url.isValid() && (url.path().isEmpty() || url.path() == QLatin1String("/"))
           && QUrlQuery(url).queryItemValue(QStringLiteral("brindlexExcel")) == QLatin1String("1");
}

// Wraps bytes that are already complete in memory, for the cover and the template; the video
// handler builds its own resource because its bytes are made on demand.
ByteResource MemoryResource(const QByteArray &bytes, const QString &type, const QDateTime &modified)
{
    // The read function holds a share of this copy, so the bytes last as long as the resource or a
    // copy of it, even when the caller passed a temporary.
    auto shared = std::make_shared<QByteArray>(bytes);
    ByteResource resource;
    resource.size = static_cast<quint64>(bytes.size());
    resource.contentType = type;
    // Taken from the content, so the same bytes keep their tag across restarts and changed bytes
    // get a new one.
    resource.etag = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(20));
    resource.modified = modified;
    resource.read = [shared](quint64 offset, char *out, size_t length) {
        // A read past the end copies nothing and fails as a whole: of 100 bytes, offset 90 with
        // length 10 is served, with length 11 refused.
        if (offset + length > static_cast<quint64>(shared->size()))
            return false;
        std::memcpy(out, shared->constData() + offset, length);
        return true;
    };
    return resource;
}

} // namespace

MediaApi::MediaApi(const ServiceContext &context, const FaultSwitches &faults)
    : context(context)
    , faults(faults)
{
}

void MediaApi::Register(httplib::Server &server)
{
    server.Get("/get_jiexi.php", [this](const httplib::Request &req, httplib::Response &res) {
        const QString link = QString::fromStdString(req.get_param_value("url")).trimmed();
        const QString base = context.BaseUrl(req);
        // Here "nothing found" is an empty object, not a refusal; an unknown link gets the same
        // answer below.
        if (link.isEmpty() || link.size() > 4096)
            return HttpReply::Json(res, QJsonObject());
        // Comes before the query because the template is not an item in the database. Its img
        // stays empty, as it has no cover.
        if (IsTemplateAddress(link)) {
            return HttpReply::Json(res, QJsonObject{{"video", base + QLatin1String(kTemplatePath)},
                                                    {"title", QStringLiteral("Brindlex批量导入模板")},
                                                    {"img", QString()},
                                                    {"original", "0"}});
        }
        // The link must equal the stored url exactly, apart from the blanks trimmed at its ends.
        QSqlQuery query = Database::Run(QStringLiteral("SELECT id, title, is_original FROM items WHERE url = ? AND kind = 2"), {link});
        if (!query.next())
            return HttpReply::Json(res, QJsonObject());
        const qint64 id = query.value(0).toLongLong();
        HttpReply::Json(res, QJsonObject{{"video", QStringLiteral("%1/media/%2.mp4").arg(base).arg(id)},
                                         {"title", query.value(1).toString()},
                                         {"img", QStringLiteral("%1/media/%2.png").arg(base).arg(id)},
                                         {"original", query.value(2).toInt() == 1 ? "1" : "0"}});
    });

    server.Get(R"(/media/(\d{1,15})\.mp4)", [this](const httplib::Request &req, httplib::Response &res) {
        // At most 15 digits match the route, so the number always fits into 64 bits.
        const qint64 id = QString::fromStdString(req.matches[1]).toLongLong();
        const MediaRecord video = FindVideo(id);
        if (!video.found) {
            // The error replies of the media routes bypass Serve, so they call this first: a Range
            // meant for the file must not be applied to the short JSON body.
            ResourceResponder::IgnoreRange(req);
            return HttpReply::NotFound(res);
        }
        // A damaged row must not announce a length of some 2^64 bytes and stream without end.
        if (video.size < 0) {
            ResourceResponder::IgnoreRange(req);
            HttpReply::Json(res, QJsonObject{{"state", 500}, {"mess", QStringLiteral("服务器内部错误")}, {"error", "bad_media_size"}});
            res.status = 500;
            return;
        }
        ByteResource media;
        media.size = static_cast<quint64>(video.size);
        media.contentType = QStringLiteral("video/mp4");
        // The bytes depend on id and offset alone, so id and length identify the content without
        // hashing it: video 7 of 1000 bytes gets "m7-1000".
        media.etag = QStringLiteral("m%1-%2").arg(id).arg(video.size);
        media.modified = QDateTime::fromSecsSinceEpoch(video.published, Qt::UTC);
        // Each stretch is generated when it is asked for, so a large video is never held in memory
        // whole. The id is captured by value, leaving no tie to the handler's locals.
        media.read = [id](quint64 offset, char *out, size_t length) {
            MediaContent::Fill(id, offset, out, length);
            return true;
        };
        ResourceResponder::Serve(faults, context.BaseUrl(req), req, res, media);
    });

    server.Get(R"(/media/(\d{1,15})\.png)", [this](const httplib::Request &req, httplib::Response &res) {
        const qint64 id = QString::fromStdString(req.matches[1]).toLongLong();
        const MediaRecord video = FindVideo(id);
        if (!video.found) {
            ResourceResponder::IgnoreRange(req);
            return HttpReply::NotFound(res);
        }
        // The cover is drawn in full for each request, even when only a range of it is wanted.
        ResourceResponder::Serve(faults, context.BaseUrl(req), req, res,
                                 MemoryResource(CoverPicture::Png(id, kCoverWidth, kCoverHeight), QStringLiteral("image/png"),
                                                QDateTime::fromSecsSinceEpoch(video.published, Qt::UTC)));
    });

    server.Get(kTemplatePath, [this](const httplib::Request &req, httplib::Response &res) {
        // Built on the first request and kept; C++ makes this initialisation happen once even when
        // several requests arrive together.
        static const QByteArray workbook = XlsTemplate::ImportTemplate();
        res.set_header("Content-Disposition", "attachment; filename=\"BrindlexTemplate.xls\"");
        // The fixed modification time keeps the file from looking newer after each restart.
        ResourceResponder::Serve(faults, context.BaseUrl(req), req, res,
                                 MemoryResource(workbook, QStringLiteral("application/vnd.ms-excel"),
                                                QDateTime(QDate(2021, 5, 8), QTime(0, 0), Qt::UTC)));
    });
}
