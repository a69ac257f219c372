// One file through the download entry, as the user starts it with the entry's
// button: link analysis, size probe, then the transfer into the folder. The
// analysis answers with the media address given here, so the same entry can
// fetch from the local service or from any other server. Prints one line:
//   seconds=S ok=1 peak_rss_kb=K bytes=B
// Run headless (bench/run.sh does):
//   QT_QPA_PLATFORM=offscreen build-release/bench/bench_entry_download MEDIA_URL FOLDER
#include "SandboxDir.h"
#include "VideoItem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MEDIA_URL FOLDER\n", argv[0]);
        return 2;
    }
    const QString mediaUrl = QString::fromLocal8Bit(argv[1]);
    const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QDir().mkpath(folder);

    // The analysis server runs beside us, so its memory is not counted as ours.
    QProcess analysis;
    analysis.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    analysis.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_analysis_fixture"), {mediaUrl});
    if (!analysis.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_analysis_fixture did not start\n");
        return 2;
    }
    const QString listening = QString::fromUtf8(analysis.readLine()).trimmed();
    SandboxDir sandbox;
    sandbox.useService(listening.mid(QStringLiteral("listening on ").size()));

    VideoItem entry;
    entry.SetVideoUrl(QStringLiteral("https://www.ixigua.com/6940000000000000001"));
    entry.SetSaveDir(folder);
    entry.SetVideoImage(QStringLiteral(":/images/xigua.png"));
    bool left = false;
    QObject::connect(&entry, &VideoItem::Update2List, &app, [&left] { left = true; });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (entry.IsFinished())
            app.quit();
    });
    watch.start(20);

    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, &entry, &VideoItem::click_video);
    app.exec();
    const double seconds = clock.elapsed() / 1000.0;
    analysis.closeWriteChannel();
    analysis.waitForFinished(5000);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const qint64 bytes = QFileInfo(folder + QStringLiteral("/bench.mp4")).size();
    std::printf("seconds=%.3f ok=%d peak_rss_kb=%ld bytes=%lld\n", seconds, left && !entry.IsFailed() ? 1 : 0,
                usage.ru_maxrss, bytes);
    return left ? 0 : 1;
}
