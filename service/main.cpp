// brindlex-service: the local catalogue service. The first line on stdout is
// "listening on http://HOST:PORT"; scripts and tests wait for it.
#include "BrindlexService.h"
#include "PasswordHash.h"

#include <QCoreApplication>
#include <QDir>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// SIGINT and SIGTERM stop the server from a thread of its own, so the
// database is closed cleanly instead of being cut off mid-write.
void StopOnSignals(BrindlexService &service)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::thread([stopSignals, &service] {
        int received = 0;
        sigwait(&stopSignals, &received);
        service.Stop();
    }).detach();
}

} // namespace

int main(int argc, char *argv[])
{
    // Without TZ, glibc checks /etc/localtime again on every local-time
    // conversion, under one lock for all threads; a catalogue page converts
    // each row's time, so the workers queued on that lock. The zone is read
    // once at start instead.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brindlex-service"));

    ServiceOptions options;
    QString message;
    bool helpRequested = false;
    if (!ServiceOptions::Parse(QCoreApplication::arguments(), options, message, helpRequested)) {
        std::fprintf(helpRequested ? stdout : stderr, "%s\n", qPrintable(message));
        return helpRequested ? 0 : 2;
    }

    if (options.hashIterations > 0)
        PasswordHash::SetIterations(options.hashIterations);
    BrindlexService service(options);
    // Before any worker thread exists, so they all inherit the blocked stopSignals.
    StopOnSignals(service);
    BrindlexService::Preparation preparation;
    if (!service.Prepare(preparation, message)) {
        std::fprintf(stderr, "brindlex-service: %s\n", qPrintable(message));
        return 1;
    }
    if (preparation.generated) {
        std::fprintf(stderr, "demo data: %d videos, %d articles, %d authors, %d users generated in %lld ms\n",
                     preparation.counts.videos, preparation.counts.articles, preparation.counts.authors,
                     preparation.counts.users, static_cast<long long>(preparation.generationMs));
        // Making the large set left the process at about 600 MB and 41
        // threads for good (freed heap the allocator keeps, the bulk load's
        // connections); a start on the existing set serves within 40 MB. The
        // set now exists, so the program starts afresh on it and serves as a
        // later start would.
        if (options.demoSize == ServiceOptions::DemoSize::Large) {
            std::fflush(nullptr);
            ::execv("/proc/self/exe", argv);
            std::fprintf(stderr, "brindlex-service: cannot start afresh after making the demo data (%s); serving from here\n",
                         std::strerror(errno));
        }
    }
    const int port = service.Bind(message);
    if (port < 0) {
        std::fprintf(stderr, "brindlex-service: %s\n", qPrintable(message));
        return 1;
    }
    const ServiceContext &context = service.Context();
    std::printf("listening on %s\n", qPrintable(context.listenBaseUrl));
    std::printf("demo account: %s password: %s\n", qPrintable(context.settings.demoAccount),
                qPrintable(context.settings.demoPassword));
    std::printf("publisher public key: %s (%s)\n", qPrintable(QDir::toNativeSeparators(service.Keys().PublicKeyFile())),
                qPrintable(service.Keys().PublicKeyBase64()));
    if (options.testMode)
        std::printf("test mode: fault switches enabled\n");
    std::fflush(stdout);
    return service.Listen() ? 0 : 1;
}
