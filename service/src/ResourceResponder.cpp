/*
 * Streams a ByteResource as an HTTP reply, or plays out a planned fault in its place. Serve asks
 * for the fault plan first, then settles on 304, 416, 206 or 200, and last hands cpp-httplib a
 * content provider that pulls the body through resource.read. The request's parsed ranges are
 * state shared with the library: what Serve leaves in them decides how the body is sliced, so they
 * are empty on each early return. The provider runs after Serve has returned and holds its own
 * copies of what it needs.
 */
#include "ResourceResponder.h"

#include "FaultSwitches.h"
#include "HttpReply.h"

#include <QJsonObject>
#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

const size_t kChunk = 64 * 1024;

httplib::Ranges &MutableRanges(const httplib::Request &req)
{
    // The server owns the request object and hands handlers a const view;
    // dropping or normalising its parsed ranges is the only way to decide
    // ourselves what the reply covers.
    return const_cast<httplib::Request &>(req).ranges;
}

QString HttpDate(const QDateTime &time)
{
    // The C locale keeps day and month names English on every system; the time goes to UTC first
    // because GMT is literal text here.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

QString RedirectTarget(const QString &baseUrl, const httplib::Request &req)
{
    QUrlQuery query;
    // Every parameter but fault_redirect is carried over, and the added marker makes the target
    // differ from the request that led to it.
    for (const auto &param : req.params) {
        if (param.first != "fault_redirect")
            query.addQueryItem(QString::fromStdString(param.first), QString::fromStdString(param.second));
    }
    query.addQueryItem(QStringLiteral("fault_redirected"), QStringLiteral("1"));
    QUrl url(baseUrl + QString::fromStdString(req.path));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Keeps the range only when an If-Range validator (if any) still matches.
bool RangeStillValid(const httplib::Request &req, const QString &etag, const QString &modified)
{
    if (!req.has_header("If-Range"))
        return true;
    const QString validator = QString::fromStdString(req.get_header_value("If-Range"));
    // Both validators are compared as text with what Serve sends, so a date one second off fails
    // and the whole file is sent.
    return validator == QLatin1Char('"') + etag + QLatin1Char('"') || validator == modified;
}

// Turns the single parsed range into absolute first/last offsets; false when
// it lies outside the file.
bool NormaliseRange(std::pair<ssize_t, ssize_t> &range, quint64 size)
{
    const qint64 total = static_cast<qint64>(size);
    qint64 first = range.first;
    qint64 last = range.second;
    // cpp-httplib parses "bytes=-500" as (-1, 500) and "bytes=200-" as (200, -1). With 1000 bytes
    // these become 500 to 999 and 200 to 999; a suffix of 5000 becomes 0 to 999.
    if (first < 0) {
        if (last <= 0 || total == 0)
            return false;
        first = qMax<qint64>(0, total - last);
        last = total - 1;
    } else {
        if (first >= total)
            return false;
        if (last < 0 || last >= total)
            last = total - 1;
        if (last < first)
            return false;
    }
    range = {static_cast<ssize_t>(first), static_cast<ssize_t>(last)};
    return true;
}

struct Progress
{
    // Counts bytes of this reply, not file offsets, so in a range reply the drop and stall points
    // count from the range's start.
    qint64 sent = 0;
    bool stalled = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

} // namespace

namespace ResourceResponder {

void IgnoreRange(const httplib::Request &req)
{
    MutableRanges(req).clear();
}

void Serve(const FaultSwitches &faults, const QString &baseUrl, const httplib::Request &req, httplib::Response &res,
           const ByteResource &resource)
{
    const FaultPlan plan = faults.PlanFor(req);
    if (plan.status != 0) {
        IgnoreRange(req);
        HttpReply::Json(res, QJsonObject{{"state", plan.status}, {"mess", QStringLiteral("测试故障")}});
        res.status = plan.status;
        return;
    }
    if (plan.redirect) {
        IgnoreRange(req);
        res.set_redirect(RedirectTarget(baseUrl, req).toStdString(), 302);
        return;
    }

    const QString modified = HttpDate(resource.modified);
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("ETag", ('"' + resource.etag + '"').toStdString());
    res.set_header("Last-Modified", modified.toStdString());
    if (QString::fromStdString(req.get_header_value("If-None-Match")) == QLatin1Char('"') + resource.etag + QLatin1Char('"')) {
        IgnoreRange(req);
        res.status = 304;
        return;
    }

    httplib::Ranges &ranges = MutableRanges(req);
    // Several ranges at once are answered whole: allowed, and no client of ours asks for them.
    if (plan.ignoreRange || ranges.size() != 1 || !RangeStillValid(req, resource.etag, modified))
        ranges.clear();
    if (!ranges.empty() && !NormaliseRange(ranges.front(), resource.size)) {
        ranges.clear();
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(resource.size));
        res.set_content("", "text/plain");
        return;
    }
    res.status = ranges.empty() ? 200 : 206;
    // An empty file gets here only with status 200, since NormaliseRange refuses every range when
    // the total is 0.
    if (resource.size == 0) {
        res.set_content("", resource.contentType.toStdString());
        return;
    }

    auto progress = std::make_shared<Progress>();
    // Copied because the provider outlives this call, and with it possibly the caller's resource.
    auto read = resource.read;
    res.set_content_provider(
        static_cast<size_t>(resource.size), resource.contentType.toStdString(),
        [plan, progress, read](size_t offset, size_t length, httplib::DataSink &sink) {
            size_t chunk = qMin(length, kChunk);
            // A limited rate is sent in slices of a twentieth of a second: 100000 bytes per second
            // gives 5000 bytes a call, and never less than 1.
            if (plan.rate > 0)
                chunk = qMin<size_t>(chunk, static_cast<size_t>(qMax<qint64>(1, plan.rate / 20)));
            // A negative dropAfter means no drop. Chunks are cut to end exactly on it: 100000
            // gives 65536, then 34464, then false, which breaks off the reply.
            if (plan.dropAfter >= 0) {
                if (progress->sent >= plan.dropAfter)
                    return false;
                chunk = qMin<size_t>(chunk, static_cast<size_t>(plan.dropAfter - progress->sent));
            }
            // Pauses once, when exactly stallAfter bytes are out; the chunk before it is shortened
            // to land there.
            if (plan.stallMs > 0 && !progress->stalled) {
                if (progress->sent >= plan.stallAfter) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(plan.stallMs));
                    progress->stalled = true;
                } else {
                    chunk = qMin<size_t>(chunk, static_cast<size_t>(plan.stallAfter - progress->sent));
                }
            }
            thread_local std::vector<char> buffer(kChunk);
            if (!read(offset, buffer.data(), chunk) || !sink.write(buffer.data(), chunk))
                return false;
            progress->sent += static_cast<qint64>(chunk);
            // The due time is reckoned from the start of the reply, not from the last chunk, so
            // slow reads do not add up: at 100000 bytes per second, 5000 bytes are due at 50 ms.
            if (plan.rate > 0) {
                const auto due = progress->start + std::chrono::milliseconds(progress->sent * 1000 / plan.rate);
                std::this_thread::sleep_until(due);
            }
            return true;
        });
}

} // namespace ResourceResponder
