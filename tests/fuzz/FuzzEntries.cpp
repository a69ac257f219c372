#include "FuzzEntries.h"

#include "AnalysisVideo.h"
#include "BrindlexService.h"
#include "Comm.h"
#include "Redact.h"
#include "ReleaseInfo.h"
#include "SheetReader.h"
#include "VideoFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

QString Check(bool holds, const QString &what)
{
    return holds ? QString() : what;
}

// --- file names -----------------------------------------------------------

QString TitleOf(const QByteArray &input)
{
    if (input.isEmpty() || (input.at(0) & 1) == 0)
        return QString::fromUtf8(input.mid(1));
    // Raw UTF-16 units, lone surrogates and all, as a JSON reply can carry them.
    const QByteArray units = input.mid(1);
    return QString(reinterpret_cast<const QChar *>(units.constData()), units.size() / 2);
}

// A name the folder holds as one plain entry.
QString CheckPlainName(const QString &name, int maxUnits, const QString &what)
{
    if (name.isEmpty())
        return what + QStringLiteral(" is empty");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return what + QStringLiteral(" is a dot entry: ") + name;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return what + QStringLiteral(" holds a separator or NUL: ") + name;
    if (VideoFileName::NameUnits(name) > maxUnits)
        return what + QStringLiteral(" is %1 units long").arg(VideoFileName::NameUnits(name));
    return {};
}

// The target path must be the folder followed by one plain name.
QString CheckInFolder(const QString &folder, const QString &path, const QString &what)
{
    const QString prefix = folder + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return what + QStringLiteral(" left the folder: ") + path;
    return CheckPlainName(path.mid(prefix.size()), VideoFileName::MaxNameUnits, what);
}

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
        options.dataDir = folder.path();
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

QString ReplyReader(const QByteArray &input)
{
    const Comm comm;
    const QJsonObject reply = comm.ParseReplyObject(input);
    const QJsonDocument document = QJsonDocument::fromJson(input);
    if (!document.isObject() && !reply.isEmpty())
        return QStringLiteral("a body that is no JSON object gave members");

    const AnalysisVideo::Result analysis = AnalysisVideo::ReadReply(reply);
    const QString media = analysis.value(QStringLiteral("newFileUrl"));
    if (!media.isEmpty()) {
        const QString scheme = QUrl(media, QUrl::TolerantMode).scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return QStringLiteral("a media address that is no web address: ") + media;
    }
    const QString folder = QStringLiteral("/downloads/videos");
    const QString path = VideoFileName::TargetPath(folder, analysis.value(QStringLiteral("newFileTitle")), media);
    if (const QString failure = CheckInFolder(folder, path, QStringLiteral("target of the reply's title")); !failure.isEmpty())
        return failure;

    const ReleaseInfo release = ReleaseInfo::FromReply(reply);
    release.IsNewerThanThisProgram();
    Redact::reply(input);
    Redact::reply(reply);
    return {};
}

QString FileName(const QByteArray &input)
{
    const QString title = TitleOf(input);
    const QString name = VideoFileName::FromTitle(title);
    if (const QString failure = CheckPlainName(name, VideoFileName::MaxNameUnits - VideoFileName::ReservedUnits,
                                               QStringLiteral("name"));
        !failure.isEmpty())
        return failure;
    if (name.size() > VideoFileName::MaxBaseLength)
        return QStringLiteral("name has %1 characters").arg(name.size());
    if (name != VideoFileName::FromTitle(name))
        return QStringLiteral("a second pass changes the name: ") + name;

    const QString folder = QStringLiteral("/home/user/视频");
    const QString media = input.size() > 1 && (input.at(0) & 2) ? QStringLiteral("http://x/BrindlexTem.xls")
                                                                 : QStringLiteral("http://x/v.mp4");
    const QString path = VideoFileName::TargetPath(folder, title, media);
    if (const QString failure = CheckInFolder(folder, path, QStringLiteral("target")); !failure.isEmpty())
        return failure;
    for (const int number : {2, 10, 9999}) {
        const QString numbered = VideoFileName::NumberedPath(path, number);
        if (const QString failure = CheckInFolder(folder, numbered, QStringLiteral("numbered target")); !failure.isEmpty())
            return failure;
        if (numbered == path)
            return QStringLiteral("numbering kept the name: ") + path;
    }
    return {};
}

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

QString SheetFile(const QByteArray &input)
{
    static const char *const endings[] = {".xlsx", ".xls", ".csv", ".txt"};
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("input")
                                         + QLatin1String(endings[input.isEmpty() ? 0 : uchar(input.at(0)) % 4]));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write ") + path;
        file.write(input.mid(1));
    }
    SheetLimits limits;
    limits.maxRows = 500;
    limits.maxColumns = 64;
    limits.maxCells = 5000;
    limits.maxPartBytes = 4 << 20;
    const SheetContent content = SheetReader::Create(limits)->Read(path);
    QFile::remove(path);
    if (content.error != SheetError::None && !content.rows.isEmpty())
        return QStringLiteral("a failed reading kept rows");
    if (content.rows.size() > limits.maxRows)
        return QStringLiteral("%1 rows past the bound").arg(content.rows.size());
    qint64 cells = 0;
    for (const QStringList &row : content.rows) {
        if (row.size() > limits.maxColumns)
            return QStringLiteral("a row of %1 cells past the bound").arg(row.size());
        cells += row.size();
    }
    if (cells > qint64(limits.maxRows) * limits.maxColumns)
        return QStringLiteral("more cells than rows times columns");
    return {};
}

const QList<Target> &Targets()
{
    static const QList<Target> targets = {
        {"reply", ReplyReader},
        {"filename", FileName},
        {"service", ServiceRequest},
        {"catalogue", CatalogueQuery},
        {"sheet", SheetFile},
    };
    return targets;
}

}
