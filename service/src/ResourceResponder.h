#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib
class FaultSwitches;

// A file-like body produced piece by piece, so large files are streamed and
// never held in memory.
struct ByteResource
{
    quint64 size = 0;
    QString contentType;
    QString etag;         // without quotes
    QDateTime modified;
    // Fills `length` bytes starting at `offset`; false aborts the reply.
    std::function<bool(quint64 offset, char *out, size_t length)> read;
};

namespace ResourceResponder {

// Answers GET and HEAD for `resource` with Content-Length, ETag,
// Last-Modified, conditional requests and single byte ranges (206, or 416
// for a range outside the file), applying the test-mode fault plan.
void Serve(const FaultSwitches &faults, const QString &baseUrl, const httplib::Request &req, httplib::Response &res,
           const ByteResource &resource);

// Forgets the Range header of a request whose reply must not be sliced:
// cpp-httplib would otherwise cut any reply body, even an error page.
void IgnoreRange(const httplib::Request &req);

} // namespace ResourceResponder
