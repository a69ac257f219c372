/*
 * Brings the HTTP service up step by step and takes it down again. Prepare checks the data folder,
 * opens the database, fills an empty catalogue and loads the keys; Bind builds the server with its
 * limits, hooks and routes and takes the port; Listen then blocks until Stop. Bind needs a
 * successful Prepare first, since it registers the version object made there. A routed request
 * meets the pre-routing hook, which sets the database bounds, then its handler, then the
 * post-routing hook, which gives the connection back.
 */
#include "BrindlexService.h"

#include "AccountApi.h"
#include "AuthorApi.h"
#include "BoundedServer.h"
#include "CatalogueApi.h"
#include "CatalogueFilter.h"
#include "ClientAddress.h"
#include "Database.h"
#include "DatabaseWorkers.h"
#include "FollowApi.h"
#include "HttpReply.h"
#include "MediaApi.h"
#include "PlatformLoginPages.h"
#include "RequestParams.h"
#include "ResourceResponder.h"
#include "ServiceClock.h"
#include "SlowQueryProbe.h"
#include "VersionApi.h"
#include "WebSite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>

#include <httplib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// httplib answers a larger body with 413, which the error handler below reports as
// `body_too_large`.
const size_t kMaxRequestBody = 64 * 1024;  // every form of the programs is tiny

// A prefix test: searching backwards from position 0 can match only at the start, so `/media/a`
// passes and `/x/media/a` does not. These paths keep their Range header in the pre-routing hook.
bool IsFilePath(const std::string &path)
{
    return path.rfind("/media/", 0) == 0 || path.rfind("/download/", 0) == 0;
}

// Accepts a folder that is empty or holds `service.ini`, creating a missing one with its parents.
// `isNew` is written only on success, and a folder created here counts as new.
bool IsUsableDataDir(const QString &path, bool &isNew, QString &error)
{
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path)) {
        error = QStringLiteral("cannot create the data folder ") + path;
        return false;
    }
    // Hidden entries count as content, so a folder holding just a dotfile is not empty. Without
    // NoDotAndDotDot no folder would ever look empty.
    const bool empty = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    // Refuse to scatter files into some unrelated, non-empty folder.
    if (!empty && !QFileInfo::exists(dir.filePath(QStringLiteral("service.ini")))) {
        error = QStringLiteral("the data folder is neither empty nor a Brindlex data folder: ") + path;
        return false;
    }
    isNew = empty;
    return true;
}

} // namespace

QString ServiceContext::BaseUrl(const httplib::Request &req) const
{
    return HttpReply::BaseUrl(req, listenBaseUrl);
}

BrindlexService::BrindlexService(const ServiceOptions &options)
    : faults(options.testMode)
{
    context.options = options;
    ClientAddress::SetTrustedProxies(options.trustedProxies);
    // Made absolute, so a later change of the working directory does not move the service's files.
    context.dataDir = QDir(options.dataDir).absolutePath();
}

BrindlexService::~BrindlexService()
{
    // The server's workers may hold shared connections until they end.
    server.reset();
    // The pool goes after the server, whose catalogue handlers wait on it, and before the
    // connections are closed.
    databaseWorkers.reset();
    Database::CloseSharedConnections();
}

// Stops at the first step that fails, with the reason in `error`. The outcome of PrepareData is
// kept in `ready` so that the schema lock is released on failure too.
bool BrindlexService::Prepare(Preparation &preparation, QString &error)
{
    bool isNew = false;
    if (!IsUsableDataDir(context.dataDir, isNew, error))
        return false;
    context.settings = ServiceSettings::LoadOrCreate(context.dataDir);
    Database::Configure(context.settings.database, context.dataDir);
    // The lock is tried only on an open connection; either failure gives the same message.
    if (!Database::Connection().isOpen() || !Database::LockSchema(true)) {
        error = QStringLiteral("cannot open the database (see the messages above)");
        return false;
    }
    const bool ready = PrepareData(preparation, error);
    Database::LockSchema(false);
    if (!ready)
        return false;
    if (!PublisherKeys::LoadOrCreate(context.dataDir, keys, error))
        return false;
    // Made here and not in Configure because preparing the installer can still fail the start. The
    // keys must be loaded before it.
    version = std::make_unique<VersionApi>(context, faults, keys);
    return version->PrepareInstaller(error);
}

// Runs under the schema lock taken by Prepare. When a catalogue already exists, `preparation`
// stays as it was, so `generated` keeps its false.
bool BrindlexService::PrepareData(Preparation &preparation, QString &error)
{
    if (!Database::CreateSchema()) {
        error = QStringLiteral("cannot create the database tables (see the messages above)");
        return false;
    }
    // HasCatalogue returns false both for a missing catalogue and for a failed read; this flag
    // tells the two apart.
    bool readable = false;
    if (Database::HasCatalogue(&readable))
        return true;
    // Demo data written into a file that could not be read would be mixed
    // into whatever it still holds.
    if (!readable) {
        error = QStringLiteral("cannot read the catalogue (see the messages above)");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    if (!DemoDataGenerator::Generate(context.options.demoSize, context.settings.demoAccount, context.settings.demoPassword,
                                     preparation.counts)) {
        error = QStringLiteral("cannot write the demo data");
        return false;
    }
    // Done before the timer is read, so `generationMs` includes it.
    Database::Analyze();
    preparation.generated = true;
    preparation.generationMs = timer.elapsed();
    return true;
}

// Called by Bind. Replacing the server first destroys an earlier one, so its handlers are gone
// before the API objects they use are replaced further down.
void BrindlexService::Configure()
{
    server = std::make_unique<BoundedServer>();
    server->SetRequestTimeLimit(std::chrono::milliseconds(context.options.requestLimitMs));
    server->set_payload_max_length(kMaxRequestBody);
    // In seconds. This bounds a single wait for bytes, while the request limit above covers the
    // request as a whole.
    server->set_read_timeout(30);
    server->set_write_timeout(30);
    server->set_keep_alive_timeout(10);
    // Without it a reply on a reused connection waits for the client's
    // delayed acknowledgement (about 40 ms each).
    server->set_tcp_nodelay(true);

    // A query still running after the bound is cancelled, and so is one whose
    // client has gone: a burst of slow requests must not keep every worker
    // busy after the clients left.
    const int queryLimitMs = context.options.queryLimitMs;
    // Both setters are process-wide and also drop the cached word counts: a count stopped at an
    // old bound of 4,000 would be too low to compare with a new one of 20,000.
    CatalogueFilter::SetCommonWordRows(context.options.commonWordRows);
    CatalogueFilter::SetWalkWordRows(context.options.walkWordRows);
    server->set_pre_routing_handler([queryLimitMs](const httplib::Request &req, httplib::Response &) {
        Database::BeginRequest();
        Database::StartTimeBound(queryLimitMs);
        // Asked from the worker itself (SQLite) or from the thread that
        // watches PostgreSQL statements, hence the socket rather than the
        // worker's own question.
        Database::CancelWhen([socket = BoundedServer::ClientSocket()] { return BoundedServer::HasLeft(socket); });
        // With the Range header left in place, httplib would cut a JSON reply to the asked bytes
        // and send it as 206.
        if (!IsFilePath(req.path))
            ResourceResponder::IgnoreRange(req);
        // Unhandled lets routing go on to the registered handlers.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The handler is done with the database: a reply streamed after it (a
    // media file for minutes) must not hold a shared connection.
    server->set_post_routing_handler([](const httplib::Request &, httplib::Response &) { Database::GiveBack(); });
    server->SetRequestEndHandler([] { Database::EndRequest(); });
    // httplib calls this for handlers' own error replies as well as for its own. The range is
    // dropped again because a request refused before routing never met the pre-routing hook, and a
    // 404 under `/media/` was exempt there.
    server->set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        ResourceResponder::IgnoreRange(req);
        // A body means a handler has already written its reply; redirects, 304 and 416 are left as
        // they are.
        if (!res.body.empty() || res.status == 304 || res.status == 416 || (res.status >= 300 && res.status < 400))
            return;
        // Kept across the Json call and set again after it, so the client gets the original code
        // whatever Json does to the status.
        const int status = res.status;
        HttpReply::Json(res, QJsonObject{{"state", status},
                                         {"mess", status == 404 ? QStringLiteral("接口不存在") : QStringLiteral("请求无效")},
                                         {"error", status == 413 ? "body_too_large" : "http_error"}});
        res.status = status;
    });
    server->set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr) {
        ResourceResponder::IgnoreRange(req);
        HttpReply::Json(res, QJsonObject{{"state", 500}, {"mess", QStringLiteral("服务器内部错误")}, {"error", "internal"}});
        res.status = 500;
    });
    if (!context.options.quiet) {
        // Paths only: queries carry passwords and codes.
        server->set_logger([](const httplib::Request &req, const httplib::Response &res) {
            std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    }

    const int workerCount = context.options.databaseWorkers > 0 ? context.options.databaseWorkers : DatabaseWorkers::DefaultCount(Database::IsPostgres());
    // Pool and connections are made once and survive a second Configure. With 8 workers and no
    // connection count given, 8 shared connections are opened.
    if (!databaseWorkers) {
        databaseWorkers = std::make_unique<DatabaseWorkers>(workerCount, context.options.heldDatabaseOpens);
        const int shared = context.options.databaseConnections > 0 ? context.options.databaseConnections : workerCount;
        Database::OpenSharedConnections(shared);
    }
    catalogue = std::make_unique<CatalogueApi>(*databaseWorkers);
    catalogue->Register(*server);
    // These families keep no state: their handlers capture nothing.
    FollowApi().Register(*server);
    WebSite().Register(*server);
    PlatformLoginPages().Register(*server);
    accounts = std::make_unique<AccountApi>(context);
    authors = std::make_unique<AuthorApi>(context);
    media = std::make_unique<MediaApi>(context, faults);
    accounts->Register(*server);
    authors->Register(*server);
    media->Register(*server);
    version->Register(*server);
    faults.Register(*server);
    if (context.options.testMode) {
        slowQueries = std::make_unique<SlowQueryProbe>();
        slowQueries->Register(*server);
        server->Get("/test/clock", [](const httplib::Request &req, httplib::Response &res) {
            RequestParams params(req);
            // Up to 315,360,000 seconds, ten years of 365 days. Without the parameter the clock
            // moves by 0 and the reply just tells the time.
            const qint64 advance = params.Number("advance", 0, 10LL * 365 * 24 * 3600, 0);
            if (!params.Ok())
                return HttpReply::Refusal(res, params.Error(), "bad_parameter");
            ServiceClock::Advance(advance);
            HttpReply::Json(res, QJsonObject{{"state", 1}, {"now", ServiceClock::Now()}});
        });
        server->Get("/test/open_held", [this](const httplib::Request &, httplib::Response &res) {
            databaseWorkers->OpenHeld();
            HttpReply::Json(res, QJsonObject{{"state", 1}});
        });
    }
}

// Port 0 lets the system choose; the port actually bound is returned.
int BrindlexService::Bind(QString &error)
{
    Configure();
    const std::string host = context.options.host.toStdString();
    int port = context.options.port;
    // Cleared so that a value left by an earlier call is not reported as the reason; if it stays
    // 0, the general message is used.
    errno = 0;
    if (port == 0)
        port = server->bind_to_any_port(host);
    else if (!server->bind_to_port(host, port))
        port = -1;
    if (port <= 0) {
        // Copied at once, since building the message may change errno.
        const int reason = errno;
        error = QStringLiteral("cannot listen on %1:%2: %3")
                    .arg(context.options.host)
                    .arg(context.options.port)
                    .arg(reason == EADDRINUSE ? QStringLiteral("the port is already in use (is another service running?)")
                         : reason != 0        ? QString::fromLocal8Bit(std::strerror(reason))
                                              : QStringLiteral("the address cannot be used"));
        return -1;
    }
    // Not fatal: the service goes on with the shorter queue.
    if (!server->WidenListenQueue())
        std::fprintf(stderr, "cannot widen the queue of new connections: %s\n", std::strerror(errno));
    const QString shownHost = context.options.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + context.options.host + QLatin1Char(']')
                                                                              : context.options.host;
    context.listenBaseUrl = QStringLiteral("http://%1:%2").arg(shownHost).arg(port);
    return port;
}

bool BrindlexService::Listen()
{
    return server->listen_after_bind();
}

// Before Bind there is no server, and the answer is false.
bool BrindlexService::ServeStream(httplib::Stream &stream)
{
    return server && server->ServeStream(stream);
}

// Makes a blocked Listen return, so it has to come from another thread; before Bind it does
// nothing.
void BrindlexService::Stop()
{
    if (server)
        server->stop();
}
