#pragma once

#include <QString>
#include <QStringList>

// The command line of brindlex-service. Scripts and tests outside the program
// rely on it, so options are only ever added.
struct ServiceOptions
{
    enum class DemoSize { Small, Full, Large };

    QString dataDir;
    QString host = QStringLiteral("127.0.0.1");
    int port = 8620;
    bool testMode = false;
    bool quiet = false;
    DemoSize demoSize = DemoSize::Full;
    QString announceVersion;
    // Time a client has to send one whole request (line, headers and body).
    int requestLimitMs = 10000;
    // Time a request's database statements may take before they are cancelled.
    int queryLimitMs = 4000;
    // Search words found in this many rows walk the page's order (0: never).
    int commonWordRows = 4000;
    // Search words found in this many rows walk the order reading titles,
    // without the index (0: never).
    int walkWordRows = 20000;
    // Threads (each with its own connection) that run the catalogue
    // listings' statements; 0 picks two per core (four on PostgreSQL).
    int databaseWorkers = 0;
    // Connections the requests share (0: as many as there are database workers).
    int databaseConnections = 0;
    // Reverse proxies whose X-Forwarded-For names the client (addresses or subnets).
    QStringList trustedProxies;
    // The cost of the password hashes this run makes (test mode only; 0: the
    // built-in one). Tests that sign in dozens of times use a small one.
    int hashIterations = 0;
    // Catalogue threads that open their connection only when
    // GET /test/open_held says so (test mode only), to stand for threads the
    // system schedules late.
    int heldDatabaseOpens = 0;

    // Returns false with a message in `error` (or the help text when --help was
    // given, with `helpRequested` set).
    static bool Parse(const QStringList &arguments, ServiceOptions &options, QString &error,
                      bool &helpRequested);
};
