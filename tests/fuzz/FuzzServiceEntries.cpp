#include "FuzzEntries.h"

// Apart from the client readers: the service has a ReleaseInfo of its own.
#include "BrindlexService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// --- the service ----------------------------------------------------------

// A connection made of the input bytes; the reply is kept up to a bound, and
// writing past it fails, as a client that hangs up would make it.
class BufferStream : public httplib::Stream
{
public:
    static constexpr size_t MaxReply = 1 << 20;

    explicit BufferStream(const QByteArray &request)
        : m_request(request)
    {
    }

    bool is_readable() const override { return true; }
    bool is_writable() const override { return size_t(m_reply.size()) < MaxReply; }
    ssize_t read(char *ptr, size_t size) override
    {
        const size_t count = std::min(size, size_t(m_request.size()) - m_read);
        std::memcpy(ptr, m_request.constData() + m_read, count);
        m_read += count;
        return ssize_t(count);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        m_reply.append(ptr, int(std::min(size, MaxReply)));
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 8620;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    const QByteArray &Reply() const { return m_reply; }

private:
    QByteArray m_request;
    size_t m_read = 0;
    QByteArray m_reply;
};

// One service with small demo data for the whole process; preparing it
// takes a fraction of a second, far too long for every input.
BrindlexService *Service()
{
    static QTemporaryDir folder;
    static std::unique_ptr<BrindlexService> service = [] {
        ServiceOptions options;
        // The fuzz script keeps one prepared folder between runs.
        const QString kept = QString::fromLocal8Bit(qgetenv("BRINDLEX_FUZZ_SERVICE_DATA"));
        options.dataDir = kept.isEmpty() ? folder.path() : kept;
        options.port = 0;
        options.quiet = true;
        options.demoSize = ServiceOptions::DemoSize::Small;
        auto made = std::make_unique<BrindlexService>(options);
        BrindlexService::Preparation preparation;
        QString error;
        if (!made->Prepare(preparation, error) || made->Bind(error) < 0) {
            qWarning("cannot prepare the service: %s", qPrintable(error));
            return std::unique_ptr<BrindlexService>();
        }
        return made;
    }();
    return service.get();
}

struct ServiceAnswer {
    int status = 0;
    QByteArray body;
    QString failure;
};

ServiceAnswer Serve(const QByteArray &request)
{
    ServiceAnswer answer;
    BrindlexService *const service = Service();
    if (!service) {
        answer.failure = QStringLiteral("the service did not start");
        return answer;
    }
    BufferStream stream(request);
    service->ServeStream(stream);
    const QByteArray &reply = stream.Reply();
    if (reply.isEmpty())
        return answer; // nothing readable: the connection is just closed
    if (!reply.startsWith("HTTP/1.1 ") || reply.size() < 12) {
        answer.failure = QStringLiteral("not an HTTP reply: ") + QString::fromLatin1(reply.left(40));
        return answer;
    }
    bool ok = false;
    answer.status = reply.mid(9, 3).toInt(&ok);
    if (!ok || answer.status < 100) {
        answer.failure = QStringLiteral("bad status line: ") + QString::fromLatin1(reply.left(40));
        return answer;
    }
    const int bodyStart = reply.indexOf("\r\n\r\n");
    answer.body = bodyStart < 0 ? QByteArray() : reply.mid(bodyStart + 4);
    // A handler that throws is answered by the exception handler; it means
    // some input reached code that does not expect it.
    if (answer.body.contains("\"error\":\"internal\""))
        answer.failure = QStringLiteral("a handler threw on ") + QString::fromLatin1(request.left(200));
    return answer;
}

// Bytes that would end or split a request line travel percent-encoded.
QByteArray AsQuery(const QByteArray &bytes)
{
    QByteArray query;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u <= 0x20 || u >= 0x7F || c == '#')
            query += '%' + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            query += c;
    }
    return query;
}

}

namespace FuzzEntries {

QString ServiceRequest(const QByteArray &input)
{
    return Serve(input).failure;
}

QString CatalogueQuery(const QByteArray &input)
{
    static const char *const listings[] = {
        "/get_new_video.php",
        "/get_brindlex_all_article.php",
        "/authorshoulu/get_all_user_video.php",
    };
    const char *const path = listings[input.isEmpty() ? 0 : uchar(input.at(0)) % 3];
    const QByteArray request = QByteArray("GET ") + path + '?' + AsQuery(input.mid(1))
                               + " HTTP/1.1\r\nHost: 127.0.0.1:8620\r\n\r\n";
    const ServiceAnswer answer = Serve(request);
    if (!answer.failure.isEmpty())
        return answer.failure;
    if (answer.status >= 500)
        return QStringLiteral("listing answered %1").arg(answer.status);
    if (answer.status != 200)
        return {}; // a request line the HTTP layer refuses (too long)
    const QJsonObject reply = QJsonDocument::fromJson(answer.body).object();
    if (reply.isEmpty())
        return QStringLiteral("listing answered no JSON object");
    // Values are bound, never SQL text: whatever the query says, the
    // statement must still run.
    if (reply.value(QStringLiteral("error")).toString() == QLatin1String("database"))
        return QStringLiteral("the database refused the statement for ") + QString::fromLatin1(request.left(300));
    return {};
}

}
