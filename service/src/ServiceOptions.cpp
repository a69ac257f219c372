/*
 * Turns the command line into a ServiceOptions, stopping at the first problem with a message that
 * names the option. Parse declares the options, lets Qt split the arguments, answers help, and
 * then reads and range-checks the values one after another. Values are stored before they are
 * checked, so after a false return the options are partly filled and must not be used. Nothing is
 * printed and the process is not ended here; that is left to the caller.
 */
#include "ServiceOptions.h"

#include "ClientAddress.h"

#include <QCommandLineParser>

// The first argument must be the program name, which Qt skips. helpRequested is only ever set to
// true, so the caller has to pass it in as false to tell a help request from an error.
bool ServiceOptions::Parse(const QStringList &arguments, ServiceOptions &options, QString &error,
                           bool &helpRequested)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Brindlex catalogue service: API, link analysis, web pages and media on one port."));
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Show this help."));
    const QCommandLineOption data("data", QStringLiteral("Data folder (created and filled with demo data when empty)."),
                                  QStringLiteral("DIR"));
    // A default given here is what value() returns when the option is absent, and it overwrites
    // the initialiser in the struct. The two must be changed together, as with 8620 for the port.
    const QCommandLineOption port("port", QStringLiteral("TCP port, 0 picks a free one (default 8620)."),
                                  QStringLiteral("N"), QStringLiteral("8620"));
    const QCommandLineOption host("host", QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    // Without a value name an option is a plain switch, read with isSet().
    const QCommandLineOption testMode("test-mode", QStringLiteral("Enable the fault switches for tests."));
    const QCommandLineOption demoSize("demo-size", QStringLiteral("Demo data size for a new data folder: small, full (default) or large (a million videos)."),
                                      QStringLiteral("SIZE"), QStringLiteral("full"));
    const QCommandLineOption announce("announce-version", QStringLiteral("Announce this newer program version."),
                                      QStringLiteral("X"));
    const QCommandLineOption quiet("quiet", QStringLiteral("Do not log every request."));
    const QCommandLineOption requestLimit("request-limit-ms",
                                          QStringLiteral("Time a client has to send a whole request (default 10000)."),
                                          QStringLiteral("MS"), QStringLiteral("10000"));
    const QCommandLineOption queryLimit("query-limit-ms",
                                        QStringLiteral("Time a request's database statements may take before they are cancelled (default 4000)."),
                                        QStringLiteral("MS"), QStringLiteral("4000"));
    const QCommandLineOption commonWord("common-word-rows",
                                        QStringLiteral("A search word found in at least N rows is looked for along the page's order instead of sorting every row found; 0 never (default 4000)."),
                                        QStringLiteral("N"), QStringLiteral("4000"));
    const QCommandLineOption walkWord("walk-word-rows",
                                      QStringLiteral("A search word found in at least N rows is looked for by reading titles along the page's order, without the index; 0 never (default 20000)."),
                                      QStringLiteral("N"), QStringLiteral("20000"));
    const QCommandLineOption databaseWorkers("database-workers",
                                             QStringLiteral("Threads, each with its own database connection, that run the catalogue listings in the order they came; 0 picks two per core, at least 4, on SQLite and four per core, at least 8, on PostgreSQL (default 0)."),
                                             QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption databaseConnections("database-connections",
                                                 QStringLiteral("Database connections, opened at start, that the other requests (sign-in, follows, authors, media) borrow while they use the database; 0 opens as many as there are database workers (default 0)."),
                                                 QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption trustedProxy("trusted-proxy",
                                          QStringLiteral("A reverse proxy (address or subnet) whose X-Forwarded-For names the client; repeatable."),
                                          QStringLiteral("ADDR"));
    // No default text here or for hold-database-opens: their absence has to stay visible to
    // isSet(), so that the struct's 0 is kept.
    const QCommandLineOption hashIterations("hash-iterations",
                                            QStringLiteral("Test mode only: the cost of the password hashes this run makes (default 210000)."),
                                            QStringLiteral("N"));
    const QCommandLineOption heldOpens("hold-database-opens",
                                       QStringLiteral("Test mode only: the last N catalogue threads open their database connection only when GET /test/open_held is asked."),
                                       QStringLiteral("N"));
    // An option declared above but left out of this list would be refused as unknown on the
    // command line.
    parser.addOptions({help, data, port, host, testMode, demoSize, announce, quiet, requestLimit, queryLimit, commonWord, walkWord, databaseWorkers, databaseConnections, trustedProxy, hashIterations, heldOpens});

    // parse() reports an unknown option or a missing value through errorText(), where process()
    // would end the program itself.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // Answered before the required and ranged values are looked at, so --help works without
    // --data. An unknown option beside it still fails above.
    if (parser.isSet(help)) {
        helpRequested = true;
        error = parser.helpText();
        return false;
    }
    // Every setting has a named option, so a stray word, such as a folder given without --data, is
    // refused instead of ignored.
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first();
        return false;
    }
    // An absent option and an empty value both come back as an empty string, so one test covers
    // both.
    options.dataDir = parser.value(data);
    if (options.dataDir.isEmpty()) {
        error = QStringLiteral("--data DIR is required.");
        return false;
    }
    // toInt() gives 0 on text it cannot read, and 0 is a valid port here; only the flag tells
    // "--port 0" from "--port abc".
    bool portOk = false;
    options.port = parser.value(port).toInt(&portOk);
    if (!portOk || options.port < 0 || options.port > 65535) {
        error = QStringLiteral("--port must be a number from 0 to 65535.");
        return false;
    }
    options.host = parser.value(host);
    // Has to be stored before the test-only options below are checked, as they depend on it. Their
    // place on the command line does not matter, since parsing is already done.
    options.testMode = parser.isSet(testMode);
    options.quiet = parser.isSet(quiet);
    // The match is exact and case-sensitive: "Large" is refused.
    const QString size = parser.value(demoSize);
    if (size == QLatin1String("small"))
        options.demoSize = DemoSize::Small;
    else if (size == QLatin1String("full"))
        options.demoSize = DemoSize::Full;
    else if (size == QLatin1String("large"))
        options.demoSize = DemoSize::Large;
    else {
        error = QStringLiteral("--demo-size must be small, full or large.");
        return false;
    }
    // Stays empty when not given, which VersionApi takes as no announcement.
    options.announceVersion = parser.value(announce);
    // Shared by the checks below; each toInt() call overwrites it, so it needs no reset. For the
    // request limit "99" and "10s" are refused and "100" passes.
    bool limitOk = false;
    options.requestLimitMs = parser.value(requestLimit).toInt(&limitOk);
    if (!limitOk || options.requestLimitMs < 100 || options.requestLimitMs > 600000) {
        error = QStringLiteral("--request-limit-ms must be a number from 100 to 600000.");
        return false;
    }
    options.queryLimitMs = parser.value(queryLimit).toInt(&limitOk);
    if (!limitOk || options.queryLimitMs < 100 || options.queryLimitMs > 600000) {
        error = QStringLiteral("--query-limit-ms must be a number from 100 to 600000.");
        return false;
    }
    // Zero is let through because it switches the behaviour off, unlike the time limits above,
    // which start at 100.
    options.commonWordRows = parser.value(commonWord).toInt(&limitOk);
    if (!limitOk || options.commonWordRows < 0 || options.commonWordRows > 100000000) {
        error = QStringLiteral("--common-word-rows must be a number from 0 to 100000000.");
        return false;
    }
    // Checked apart from the common-word threshold: no order between the two numbers is required.
    options.walkWordRows = parser.value(walkWord).toInt(&limitOk);
    if (!limitOk || options.walkWordRows < 0 || options.walkWordRows > 100000000) {
        error = QStringLiteral("--walk-word-rows must be a number from 0 to 100000000.");
        return false;
    }
    // A 0 is stored as it is; the number of threads it stands for is not worked out here.
    options.databaseWorkers = parser.value(databaseWorkers).toInt(&limitOk);
    if (!limitOk || options.databaseWorkers < 0 || options.databaseWorkers > 256) {
        error = QStringLiteral("--database-workers must be a number from 0 to 256.");
        return false;
    }
    options.databaseConnections = parser.value(databaseConnections).toInt(&limitOk);
    if (!limitOk || options.databaseConnections < 0 || options.databaseConnections > 256) {
        error = QStringLiteral("--database-connections must be a number from 0 to 256.");
        return false;
    }
    // An explicit 0 is refused, so 0 in hashIterations after a successful parse means the option
    // was not given. Outside test mode even a number in range is an error, not silently dropped.
    if (parser.isSet(hashIterations)) {
        options.hashIterations = parser.value(hashIterations).toInt(&limitOk);
        if (!options.testMode || !limitOk || options.hashIterations < 1 || options.hashIterations > 10000000) {
            error = QStringLiteral("--hash-iterations needs --test-mode and a number from 1 to 10000000.");
            return false;
        }
    }
    // Follows the same rule: 0 in heldDatabaseOpens means not given, and test mode is required.
    if (parser.isSet(heldOpens)) {
        options.heldDatabaseOpens = parser.value(heldOpens).toInt(&limitOk);
        if (!options.testMode || !limitOk || options.heldDatabaseOpens < 1 || options.heldDatabaseOpens > 256) {
            error = QStringLiteral("--hold-database-opens needs --test-mode and a number from 1 to 256.");
            return false;
        }
    }
    // values() returns each occurrence in the order given, or an empty list when there is none.
    // The first entry that is no address or subnet ends the parse and is quoted in the message.
    options.trustedProxies = parser.values(trustedProxy);
    for (const QString &proxy : options.trustedProxies) {
        if (!ClientAddress::IsProxyText(proxy)) {
            error = QStringLiteral("--trusted-proxy must be an address or a subnet: ") + proxy;
            return false;
        }
    }
    return true;
}
