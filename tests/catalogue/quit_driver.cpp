// Quits the way the program does, at a chosen moment, so a test can time the
// quit from outside: `catalogue_quit_driver MODE` in a working folder whose
// settings point at the service. MODE:
//   batch   quit while the batch's video transfer waits on a silent server
//   covers  quit right after a batch whose covers come from a silent server
//   crawl   quit while a crawl waits on a silent service
// The end follows the program's main: the event loop ends, the owners go,
// then BatchDownload::QuitAll and QuitWatchdog bound what is left.
#include "AddVideoTableThread.h"
#include "BatchDownload.h"
#include "CrawlControl.h"
#include "QuitWatchdog.h"
#include "ShowVideoNum.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString mode = args.at(1);
    QuitWatchdog::SetLimitMs(2000);

    int exitCode = 0;
    {
        auto batch = std::make_unique<BatchDownload>();
        auto dialog = std::make_unique<ShowVideoNum>();
        auto crawl = std::make_unique<CrawlControl>(dialog.get(), QStringLiteral("正在更新视频"),
                                                    CrawlControl::StoppedReports::Dropped);
        BatchDownload::Settings settings;
        settings.saveFolder = QDir::current().filePath(QStringLiteral("save"));
        settings.downloadOptions = {{"filterImage", mode == "covers" ? "1" : "0"}, {"filterRepeat", "1"}};
        const auto quitSoon = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
        if (mode == "batch") {
            // The video's request has gone out once its partial file is there.
            auto *poll = new QTimer(qApp);
            QObject::connect(poll, &QTimer::timeout, qApp, [quitSoon, settings] {
                if (QFileInfo::exists(settings.saveFolder + "/slow.mp4.part.json")) {
                    std::puts("quitting during the batch");
                    std::fflush(stdout);
                    quitSoon();
                }
            });
            poll->start(20);
            batch->Start({{"slow", "http://share/slow"}}, settings);
        } else if (mode == "covers") {
            // The covers' requests go out after their videos; the test says
            // "quit" on standard input once the silent server holds one.
            auto *input = new QSocketNotifier(0, QSocketNotifier::Read, qApp);
            input->setEnabled(false);
            QObject::connect(input, &QSocketNotifier::activated, qApp, [input, quitSoon] {
                char line[16] = {};
                if (!std::fgets(line, sizeof line, stdin) || QByteArray(line).startsWith("quit")) {
                    input->setEnabled(false);
                    std::puts("quitting after the batch");
                    std::fflush(stdout);
                    quitSoon();
                }
            });
            QObject::connect(batch.get(), &BatchDownload::Send2BatchDone, qApp, [input] {
                std::puts("batch done");
                std::fflush(stdout);
                input->setEnabled(true);
            });
            batch->Start({{"a", "http://share/a"}, {"b", "http://share/b"}}, settings);
        } else if (mode == "crawl") {
            crawl->Start(new AddVideoTableThread(CatalogueQuery::Form{}));
            QTimer::singleShot(300, qApp, [quitSoon] {
                std::puts("quitting during the crawl");
                std::fflush(stdout);
                quitSoon();
            });
        } else {
            return 2;
        }
        std::fflush(stdout);
        exitCode = app.exec();
        QuitWatchdog::Arm(QuitWatchdog::LimitMs() * 2, exitCode);
    }
    const bool batchesEnded = BatchDownload::QuitAll(QuitWatchdog::LimitMs());
    if (!batchesEnded || QuitWatchdog::AnythingLeftRunning())
        QuitWatchdog::EndNow(exitCode);
    return exitCode;
}
