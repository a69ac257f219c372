// The catalogue service against its own database: for each catalogue case,
// the statement the service runs (built by the service's own code from the
// same request), run through the same Qt SQL driver by as many threads as
// wrk has connections, without HTTP or JSON; then wrk against the running
// service with the same request. One line per case: both rates, both p99s
// and the ratios (goal: service rate >= 0.7 of the database's, service p99
// <= 2x the statement's).
//
// Usage (start the service on a large data folder first, e.g.
//   build-release/bin/brindlex-service --data /tmp/large --demo-size large --port 8621 --quiet):
//   bench_catalogue_ratio --data DIR [--service http://127.0.0.1:8621] [--connections 32]
//                         [--seconds 10] [--cases REGEX] [--common-word-rows 4000]
//                         [--walk-word-rows 20000]
// On PostgreSQL DIR is an instance's data folder (its service.ini names the
// database) and BRINDLEX_DB_PASSWORD holds the password, as for the service.
#include "CatalogueApi.h"
#include "CatalogueFilter.h"
#include "Database.h"
#include "ServiceSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct Case
{
    QString name;
    QString target;  // path and query, as the programs send it
};

QVector<Case> Cases()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString monthFrom = QString::number(now - 45 * 86400);
    const QString monthTo = QString::number(now - 15 * 86400);
    const QString hongshaorou = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("红烧肉|")));
    const QString wangyou = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("网友|")));
    const QString rare = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("红烧肉拌饭|")));
    const QString longCommon = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("多少人的心|")));
    // The cases of bench/catalogue_load.sh, and a rare word.
    return {
        {"no filter, page 1", "/get_new_video.php?pingtai=0&page=1"},
        {"field + platform", "/get_new_video.php?pingtai=1&tag=meishi"},
        {"one month, plays >= 100k, by plays",
         "/get_new_video.php?pingtai=0&str_time=" + monthFrom + "&end_time=" + monthTo + "&count=100000&orderY=2"},
        {"comments >= 1000, by comments asc", "/get_new_video.php?pingtai=0&commentsCount=1000&orderY=3"},
        {"platform, by plays asc", "/get_new_video.php?pingtai=2&orderY=1"},
        {"platform, by comments desc", "/get_new_video.php?pingtai=3&orderY=4"},
        {"search 红烧肉 (3 chars)", "/get_new_video.php?pingtai=0&search=" + hongshaorou},
        {"search 网友 (2 chars)", "/get_new_video.php?pingtai=0&search=" + wangyou},
        {"search 红烧肉拌饭 (rare)", "/get_new_video.php?pingtai=0&search=" + rare},
        {"search 多少人的心 (common, 5 chars)", "/get_new_video.php?pingtai=0&search=" + longCommon},
        {"search 红烧肉, by plays", "/get_new_video.php?pingtai=0&search=" + hongshaorou + "&orderY=2"},
        {"page 100", "/get_new_video.php?pingtai=0&page=100&CrawleNumStr=10000"},
        {"articles, field", "/get_brindlex_all_article.php?platform=1&tag=meishi&checkHeader=1"},
    };
}

struct Figures
{
    double rate = 0;   // requests (or statements) a second
    double p99Ms = 0;
};

// The statement of `target`, as the endpoint builds it.
bool StatementOf(const QString &target, QString &sql, QVariantList &values)
{
    const QUrl url(QStringLiteral("http://x") + target);
    httplib::Request req;
    req.path = url.path().toStdString();
    for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        req.params.emplace(item.first.toStdString(), item.second.toStdString());
    CatalogueFilter filter;
    httplib::Response refusal;
    if (!CatalogueApi::PrepareListing(req, filter, refusal))
        return false;
    filter.Statement(sql, values);
    return true;
}

double Percentile99(std::vector<double> &samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, static_cast<size_t>(samples.size() * 0.99))];
}

// The statement run back to back by `threads` threads for `seconds`; every
// row is stepped through and every column read, as the service does before
// it writes JSON.
Figures RunStatement(const QString &sql, const QVariantList &values, int threads, int seconds, int &failures)
{
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    std::atomic<int> warm{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Database::StartTimeBound(-1);
            // One warm-up run (opens the connection) outside the figures:
            // 32 PostgreSQL connections opened at once took seconds on a
            // busy machine, which the service (connections opened at start)
            // does not pay per request either.
            Database::Run(sql, values);
            ++warm;
            while (warm.load() < threads)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (!stop) {
                QElapsedTimer one;
                one.start();
                bool ok = false;
                QSqlQuery query = Database::Run(sql, values, &ok);
                int columns = 0;
                while (ok && query.next())
                    for (int c = 0; c < 11; ++c)
                        columns += query.value(c).isValid() ? 1 : 0;
                if (!ok)
                    ++failed;
                latencies[static_cast<size_t>(t)].push_back(one.nsecsElapsed() / 1e6);
            }
        });
    }
    while (warm.load() < threads)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QElapsedTimer wall;
    wall.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread &worker : workers)
        worker.join();
    const double elapsed = wall.elapsed() / 1000.0;
    std::vector<double> all;
    for (const auto &samples : latencies)
        all.insert(all.end(), samples.begin(), samples.end());
    failures = failed;
    Figures figures;
    figures.rate = all.size() / elapsed;
    figures.p99Ms = Percentile99(all);
    return figures;
}

double Milliseconds(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9.]+)(us|ms|s|m)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    return unit == "us" ? value / 1000 : unit == "ms" ? value : unit == "s" ? value * 1000 : value * 60000;
}

Figures RunWrk(const QString &url, int connections, int seconds, QString &errors)
{
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"), {QStringLiteral("-t2"), QStringLiteral("-c%1").arg(connections), QStringLiteral("-d%1s").arg(seconds),
                                      QStringLiteral("--timeout"), QStringLiteral("30s"), QStringLiteral("--latency"), url});
    wrk.waitForFinished(seconds * 1000 + 60000);
    Figures figures;
    for (const QString &line : QString::fromLocal8Bit(wrk.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList words = line.simplified().split(QLatin1Char(' '));
        if (line.startsWith(QLatin1String("Requests/sec:")) && words.size() >= 2)
            figures.rate = words.at(1).toDouble();
        else if (words.size() >= 2 && words.at(0) == QLatin1String("99%"))
            figures.p99Ms = Milliseconds(words.at(1));
        else if (line.contains(QLatin1String("Non-2xx")) || line.contains(QLatin1String("Socket errors")))
            errors += line.simplified() + QLatin1Char(' ');
    }
    return figures;
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    // As the service does (see service/main.cpp): local times without a
    // look at /etc/localtime for every row.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption data("data", "The service's data folder.", "DIR");
    const QCommandLineOption service("service", "The running service.", "URL", "http://127.0.0.1:8621");
    const QCommandLineOption connections("connections", "wrk connections = database threads.", "N", "32");
    const QCommandLineOption seconds("seconds", "Seconds per case and side.", "S", "10");
    const QCommandLineOption cases("cases", "Only the cases whose names match.", "REGEX");
    const QCommandLineOption commonWord("common-word-rows", "As the service's option of that name.", "N", "4000");
    const QCommandLineOption walkWord("walk-word-rows", "As the service's option of that name.", "N", "20000");
    parser.addOptions({data, service, connections, seconds, cases, commonWord, walkWord});
    parser.process(app);
    if (!parser.isSet(data) || !QFile::exists(parser.value(data) + QStringLiteral("/service.ini"))) {
        std::fprintf(stderr, "--data DIR must be a data folder of the service (with service.ini)\n");
        return 2;
    }
    const ServiceSettings settings = ServiceSettings::LoadOrCreate(parser.value(data));
    Database::Configure(settings.database, parser.value(data));
    CatalogueFilter::SetCommonWordRows(parser.value(commonWord).toInt());
    CatalogueFilter::SetWalkWordRows(parser.value(walkWord).toInt());
    const int threads = qMax(1, parser.value(connections).toInt());
    const int duration = qMax(1, parser.value(seconds).toInt());
    const QRegularExpression only(parser.value(cases));

    std::printf("%s, %d threads / connections, %d s each side\n", qPrintable(settings.database.driver), threads, duration);
    std::printf("%-36s %9s %9s | %9s %9s | %6s %6s  %s\n", "case", "db req/s", "db p99", "svc req/s", "svc p99", "rate", "p99",
                "verdict (load)");
    for (const Case &entry : Cases()) {
        if (!only.match(entry.name).hasMatch())
            continue;
        QString sql;
        QVariantList values;
        if (!StatementOf(entry.target, sql, values)) {
            std::printf("%-36s refused by the endpoint\n", qPrintable(entry.name));
            continue;
        }
        int failures = 0;
        const Figures database = RunStatement(sql, values, threads, duration, failures);
        QThread::sleep(1);
        QString errors;
        const Figures ours = RunWrk(parser.value(service) + entry.target, threads, duration, errors);
        const double rateRatio = database.rate > 0 ? ours.rate / database.rate : 0;
        const double p99Ratio = database.p99Ms > 0 ? ours.p99Ms / database.p99Ms : 0;
        const bool met = rateRatio >= 0.7 && p99Ratio <= 2.0 && failures == 0 && errors.isEmpty();
        std::printf("%-36s %9.0f %7.1fms | %9.0f %7.1fms | %6.2f %6.2f  %s (%s)%s%s\n", qPrintable(entry.name), database.rate,
                    database.p99Ms, ours.rate, ours.p99Ms, rateRatio, p99Ratio, met ? "met" : "MISSED", qPrintable(LoadAverage()),
                    failures ? qPrintable(QStringLiteral(" db failures %1").arg(failures)) : "",
                    errors.isEmpty() ? "" : qPrintable(QStringLiteral(" wrk: ") + errors));
        std::fflush(stdout);
        QThread::sleep(1);
    }
    return 0;
}
