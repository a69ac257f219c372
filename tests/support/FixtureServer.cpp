#include "FixtureServer.h"

#include <QDir>
#include <QMutexLocker>
#include <QThread>
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// "bytes=N-" or "bytes=N-M" against a body of `size` bytes.
bool parseRange(const std::string &header, qint64 size, qint64 &first, qint64 &last)
{
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string rangeText = header.substr(prefix.size());
    const auto dash = rangeText.find('-');
    if (dash == std::string::npos || dash == 0)
        return false;
    first = std::stoll(rangeText.substr(0, dash));
    const std::string tail = rangeText.substr(dash + 1);
    last = tail.empty() ? size - 1 : std::min<qint64>(std::stoll(tail), size - 1);
    return first <= last && first < size;
}

// Shuts down (without closing: the library still owns the descriptors) every
// connection this process accepted on 127.0.0.1:port. cpp-httplib notices a
// stop only between requests; a worker idling on a keep-alive connection
// otherwise sits out the full keep-alive timeout (5 s) before the server's
// thread pool can be joined, and one network manager per thread keeps such a
// connection open long after the test's objects are gone.
void shutDownAcceptedConnections(int port)
{
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const int fd = entry.toInt(&isNumber);
        struct stat info {};
        if (!isNumber || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        sockaddr_in local {};
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0 || local.sin_family != AF_INET
            || ntohs(local.sin_port) != port)
            continue;
        int listening = 0;
        socklen_t flagLength = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagLength) == 0 && listening)
            continue;
        // Only the server side of a connection has the server's port as its
        // local port; the test's own client sockets have an ephemeral one.
        ::shutdown(fd, SHUT_RDWR);
    }
}

}

FixtureServer::FixtureServer()
    : m_server(std::make_unique<httplib::Server>())
{
    const auto handler = [this](const httplib::Request &req, httplib::Response &res) { serve(req, res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Options(".*", handler);
    m_server->Put(".*", handler);
    m_server->Delete(".*", handler);
    // The library's default adds SO_REUSEPORT, with which two servers could
    // end up sharing one port and answering each other's tests.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        QThread::msleep(1);
}

FixtureServer::~FixtureServer()
{
    m_stopping = true;
    m_server->stop();
    shutDownAcceptedConnections(m_port);
    m_thread.join();
}

QString FixtureServer::url(const QString &pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery);
}

void FixtureServer::setReply(const QString &path, const Reply &reply)
{
    setHandler(path, [reply](const Request &) { return reply; });
}

void FixtureServer::setHandler(const QString &path, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handlers.insert(path, std::move(handler));
}

FixtureServer::Reply FixtureServer::json(const QByteArray &body, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

QList<FixtureServer::Request> FixtureServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<FixtureServer::Request> FixtureServer::requests(const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void FixtureServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

void FixtureServer::serve(const httplib::Request &req, httplib::Response &res)
{
    Request recorded;
    recorded.method = QByteArray::fromStdString(req.method);
    recorded.path = QString::fromStdString(req.path);
    recorded.body = QByteArray::fromStdString(req.body);
    for (const auto &header : req.headers)
        recorded.headers.insert(QByteArray::fromStdString(header.first).toLower(), QByteArray::fromStdString(header.second));
    for (const auto &param : req.params)
        recorded.query.addQueryItem(QString::fromStdString(param.first), QString::fromStdString(param.second));

    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(recorded);
        handler = m_handlers.value(recorded.path);
    }
    // Range is answered here, not by the library, so a test can also ignore it.
    const_cast<httplib::Request &>(req).ranges.clear();

    if (!handler) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    const Reply reply = handler(recorded);
    for (int waited = 0; (reply.neverAnswer || waited < reply.delayMs) && !m_stopping; waited += 5)
        QThread::msleep(5);
    if (reply.neverAnswer)
        return;

    for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
        res.set_header(it.key().toStdString(), it.value().toStdString());

    const qint64 size = reply.body.size();
    qint64 first = 0;
    qint64 last = size - 1;
    res.status = reply.status;
    const std::string range = req.get_header_value("Range");
    if (!reply.ignoreRange && reply.status == 200 && !range.empty() && parseRange(range, size, first, last)) {
        res.status = 206;
        res.set_header("Content-Range", QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(size).toStdString());
    }
    const QByteArray body = reply.body.mid(first, last - first + 1);
    if (req.method == "HEAD" || reply.dropAfter < 0) {
        res.set_content(body.toStdString(), reply.contentType.toStdString());
        return;
    }
    const qint64 dropAfter = reply.dropAfter;
    res.set_content_provider(static_cast<size_t>(body.size()), reply.contentType.toStdString(),
        [body, dropAfter](size_t offset, size_t, httplib::DataSink &sink) {
            const qint64 end = std::min<qint64>(body.size(), dropAfter);
            if (qint64(offset) >= end)
                return false; // closes the connection mid-body
            sink.write(body.constData() + offset, size_t(end - qint64(offset)));
            return true;
        });
}
