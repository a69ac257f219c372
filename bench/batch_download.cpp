// The batch download next to aria2c on the same files, in the same run: the
// local service serves N catalogue videos of 2 MiB each; the batch (5
// threads) fetches them once with the task's once-a-second poll alone
// ("before") and once with the poll that wakes when the file is done
// ("after"); then `aria2c -j5 -i list` fetches the same media addresses.
// Needs aria2c on PATH. Run:
//   build/bench/bench_batch_download [files=200] [rounds=3] [compare]
// With "compare" (bench/run.sh) only the batch as built and aria2c run, in
// turns (the order flips every round), and aria2c's peak memory is printed.
#include "BatchDownload.h"
#include "CMyRunnable.h"
#include "Comm.h"
#include "FinishSound.h"
#include "SandboxDir.h"
#include "Timing.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// 2,097,152 bytes; main writes this size into the catalogue before any file is fetched.
constexpr qint64 FileBytes = 2 * 1024 * 1024;

// Sorting the hashes makes two folders comparable whatever their file names, order or subfolders.
// Equal files keep one entry each, so the list's length is also the number of files.
QStringList Shas(const QString &folder)
{
    QStringList shas;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        file.open(QIODevice::ReadOnly);
        shas.append(QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    }
    std::sort(shas.begin(), shas.end());
    return shas;
}

double RunBatch(const QList<BatchDownload::Row> &rows, const QString &folder, bool wakeOnDone)
{
    QDir().mkpath(folder);
    // A setting of the class, not of one batch, so it is set before each run and stays in force
    // until the next.
    CMyRunnable::SetWakeOnDone(wakeOnDone);
    BatchDownload batch;
    BatchDownload::Settings settings;
    settings.saveFolder = folder;
    settings.threads = 5;
    settings.downloadOptions = {{"filterRepeat", "0"}, {"filterOriginal", "0"}, {"filterImage", "0"}, {"FileSize", ""}};
    QEventLoop loop;
    QObject::connect(&batch, &BatchDownload::Send2BatchDone, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    batch.Start(rows, settings);
    // Blocks here while the batch's events are handled, until Send2BatchDone ends the loop.
    loop.exec();
    // The last tasks are still leaving the pool; the work is done.
    const double seconds = clock.elapsed() / 1000.0;
    // Lets the task threads finish and their queued events be delivered while the batch object
    // still exists, so that nothing runs on into the next measurement.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return seconds;
}

double RunAria(const QStringList &addresses, const QString &folder)
{
    QDir().mkpath(folder);
    // The list lies beside the folder, not in it, or Shas would hash it as a download. For
    // round0/aria it is round0/aria.list, which goes when the round's folder is removed.
    const QString list = folder + ".list";
    QFile file(list);
    file.open(QIODevice::WriteOnly);
    file.write(addresses.join('\n').toUtf8() + '\n');
    // Closing writes out the buffered text before aria2c opens the list.
    file.close();
    QProcess aria;
    QElapsedTimer clock;
    clock.start();
    // Five parallel downloads match the batch's five threads. Renaming keeps two files with the
    // same name apart, so that the file count still holds.
    aria.start("aria2c", {"-j5", "-i", list, "-d", folder, "--console-log-level=warn", "--summary-interval=0",
                          "--download-result=hide", "--auto-file-renaming=true"});
    // -1 waits without a time limit; the default would give up after 30 seconds.
    aria.waitForFinished(-1);
    const double seconds = clock.elapsed() / 1000.0;
    if (aria.exitCode() != 0)
        std::printf("aria2c exit %d: %s\n", aria.exitCode(), aria.readAllStandardError().constData());
    return seconds;
}

// Sorts its own copy, so the caller keeps the round order. Three values give index 1, the middle
// one; four give index 2, the upper of the two middle ones. The list must not be empty.
double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const bool compare = argc > 3 && QByteArray(argv[3]) == "compare";
    // An empty player keeps the finish sound out of the runs.
    FinishSound::SetPlayer([](const QString &, double) {});

    // The service as a plain child process: the test support that usually
    // starts it links an HTTP server library that sets up TLS in this
    // process, memory the batch would be charged with.
    QTemporaryDir serviceData;
    // Declared after the data folder and so destroyed before it: the QProcess destructor kills the
    // service first, then the folder is removed.
    QProcess service;
    // Error output goes straight to the terminal, which leaves the pipe to standard output, where
    // the address line is read.
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(BRINDLEX_SERVICE_BIN), {"--port", "0", "--demo-size", "small", "--data",
                                                          serviceData.path(), "--quiet"});
    // Ends when a whole line has come in, or when 30 seconds pass without new output or the
    // process exits. In the latter cases the prefix check below fails and the run stops.
    while (!service.canReadLine() && service.waitForReadyRead(30000)) {
    }
    const QString listening = QString::fromUtf8(service.readLine()).trimmed();
    if (!listening.startsWith("listening on ")) {
        std::printf("service did not start: %s\n", qPrintable(listening));
        return 1;
    }
    const QString baseUrl = listening.mid(QStringLiteral("listening on ").size());
    const auto serviceUrl = [&baseUrl](const QString &path) { return baseUrl + path; };
    SandboxDir sandbox;
    // Has to come before the first request, so that the code under test talks to the local
    // service.
    sandbox.useService(baseUrl);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        db.setDatabaseName(serviceData.path() + "/catalogue.sqlite");
        // If the database does not open, the query gets an invalid connection; exec then fails and
        // the error branch reports it.
        QSqlQuery update(db.open() ? db : QSqlDatabase());
        if (!update.exec(QString("UPDATE items SET media_size = %1 WHERE kind = 2").arg(FileBytes))) {
            std::printf("cannot resize the media: %s\n", qPrintable(update.lastError().text()));
            return 1;
        }
    }
    // The connection may be removed once no QSqlDatabase or QSqlQuery uses it, which is why both
    // live in the block above.
    QSqlDatabase::removeDatabase("bench");

    const Comm comm;
    QList<BatchDownload::Row> rows;
    QStringList addresses;
    // Collects rows until count is reached, a page comes back empty or 99 pages are read. With
    // fewer videos than asked for, the run goes on with those found, and the line printed below
    // gives the real number.
    for (int page = 1; rows.size() < count && page < 100; ++page) {
        const QJsonObject reply = comm.ParseReplyObject(
            comm.HttpGet(serviceUrl(QString("/get_new_video.php?pingtai=0&CrawleNumStr=%1&page=%2").arg(count).arg(page))));
        const QJsonArray article = reply.value("mess").toObject().value("article").toArray();
        if (article.isEmpty())
            break;
        for (const QJsonValue &value : article) {
            const QString link = value.toObject().value("url").toString();
            // aria2c needs the media address itself, so each link is resolved here, before its
            // clock starts; the batch gets the title and the link.
            const QJsonObject analysis =
                comm.ParseReplyObject(comm.HttpGet(serviceUrl("/get_jiexi.php?url=") + Comm::Encode(link)));
            rows.append({value.toObject().value("title").toString(), link});
            addresses.append(analysis.value("video").toString());
            if (rows.size() == count)
                break;
        }
    }
    std::printf("%d files of %lld bytes, 5 threads, %d rounds\n", int(rows.size()), FileBytes, rounds);

    if (compare) {
        QList<double> batch, aria;
        for (int round = 0; round < rounds; ++round) {
            const QString base = sandbox.filePath(QString("round%1").arg(round));
            if (round % 2 == 0) {
                batch.append(RunBatch(rows, base + "/after", true));
                aria.append(RunAria(addresses, base + "/aria"));
            } else {
                aria.append(RunAria(addresses, base + "/aria"));
                batch.append(RunBatch(rows, base + "/after", true));
            }
            const QStringList expected = Shas(base + "/aria");
            // Equal hash lists alone would also pass if both sides lacked the same files, so the
            // number is checked against the rows too.
            const bool same = Shas(base + "/after") == expected && expected.size() == rows.size();
            std::printf("round %d: batch %.2f s, aria2c %.2f s, files identical: %s\n", round + 1, batch.last(),
                        aria.last(), same ? "yes" : "NO");
            // Shows each round at once even when the output goes to a pipe, where it would
            // otherwise be buffered.
            std::fflush(stdout);
            // With 200 files each side leaves 400 MiB, so a round's 800 MiB is freed before the
            // next.
            QDir(base).removeRecursively();
        }
        // The service still runs, so the largest finished child is an aria2c.
        rusage self{}, children{};
        getrusage(RUSAGE_SELF, &self);
        // Covers children that have ended and been waited for, and its ru_maxrss is the largest
        // single one, not a sum. Linux gives the value in kilobytes, as the printed names say.
        getrusage(RUSAGE_CHILDREN, &children);
        std::printf("median: batch %.2f s, aria2c %.2f s, ratio %.2f\nbatch_peak_rss_kb=%ld aria_peak_rss_kb=%ld\n",
                    Median(batch), Median(aria), Median(batch) / Median(aria), self.ru_maxrss, children.ru_maxrss);
        return 0;
    }

    QList<double> before, after, aria;
    for (int round = 0; round < rounds; ++round) {
        const QString base = sandbox.filePath(QString("round%1").arg(round));
        // Each way writes to a folder of its own, so no run finds files left by another and all
        // three can be compared afterwards.
        before.append(RunBatch(rows, base + "/before", false));
        after.append(RunBatch(rows, base + "/after", true));
        aria.append(RunAria(addresses, base + "/aria"));
        const QStringList expected = Shas(base + "/aria");
        const bool same = Shas(base + "/after") == expected && Shas(base + "/before") == expected
                          && expected.size() == rows.size();
        std::printf("round %d: poll only %.2f s, wake on done %.2f s, aria2c %.2f s, files identical: %s\n", round + 1,
                    before.last(), after.last(), aria.last(), same ? "yes" : "NO");
        QDir(base).removeRecursively();
    }
    // The ratios divide by aria2c's median, so above 1 means slower than aria2c: 3.0 s against 2.0
    // s prints 1.50.
    const double a = Median(aria);
    std::printf("median: poll only %.2f s (ratio %.2f), wake on done %.2f s (ratio %.2f), aria2c %.2f s\n",
                Median(before), Median(before) / a, Median(after), Median(after) / a, a);
    return 0;
}
