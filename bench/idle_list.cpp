// What a long download list costs while nothing downloads: the panel on
// screen with COUNT waiting entries, or ("plain") a list of the same rows
// holding only text, as the yardstick. After the list has settled, counts the
// processor time the process uses over SECONDS and reads its memory. Prints:
//   cpu_percent=P rss_kb=R peak_rss_kb=K
// Run headless (bench/run.sh does):
//   QT_QPA_PLATFORM=offscreen build-release/bench/bench_idle_list [entries|plain] [count=1000] [seconds=10]
#include "LeftWidget.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long CurrentRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The loop sleeps until something happens: processEvents(flags, ms) would
// ignore WaitForMoreEvents and spin, and the spinning would be measured.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool plain = argc > 1 && QByteArray(argv[1]) == "plain";
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    const int seconds = argc > 3 ? QByteArray(argv[3]).toInt() : 10;
    QTemporaryDir folder;

    LeftWidget panel;
    QListWidget plainList;
    if (plain) {
        plainList.resize(400, 700);
        plainList.show();
        for (int i = 0; i < count; ++i) {
            auto *row = new QListWidgetItem(QStringLiteral("https://www.ixigua.com/69400000000%1").arg(i));
            row->setSizeHint(QSize(380, 100));
            plainList.insertItem(0, row);
        }
    } else {
        panel.resize(400, 700);
        panel.show();
        for (int i = 0; i < count; ++i)
            panel.InsertVideoItem(QStringLiteral("https://www.ixigua.com/69400000000%1").arg(i), folder.path(),
                                  QStringLiteral(":/images/xigua.png"));
    }
    Wait(2000); // layout and first paint settle

    const double before = ProcessCpuSeconds();
    Wait(seconds * 1000);
    const double share = (ProcessCpuSeconds() - before) / seconds;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("cpu_percent=%.3f rss_kb=%ld peak_rss_kb=%ld\n", share * 100, CurrentRssKb(), usage.ru_maxrss);
    return 0;
}
