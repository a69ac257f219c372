// How long the download list takes to take in many links at once (a large
// paste into the link dialog). Run headless:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_list_insert [count]
// The links arrive as one burst (the dialog emits one signal per line without
// returning to the event loop), with the panel on screen.
#include "LeftWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <cstdio>
#include <ctime>

namespace {

// The machine may be busy with other work; processor time shows the cost
// apart from the wait for a core.
double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct PaintWatch : QObject {
    bool seen = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};

}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    LeftWidget panel;
    panel.resize(400, 800);
    panel.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = ProcessCpuMs();
    qint64 lastStep = 0;
    for (int i = 1; i <= count; ++i) {
        panel.InsertVideoItem(QStringLiteral("https://www.ixigua.com/69400000000%1").arg(i),
                              QStringLiteral("/tmp/"), QStringLiteral(":/images/xigua.png"));
        if (i % (count / 5 > 0 ? count / 5 : 1) == 0) {
            std::printf("%5d entries: %6lld ms (last step %lld ms)\n", i, clock.elapsed(), clock.elapsed() - lastStep);
            lastStep = clock.elapsed();
        }
    }
    // Until the list has laid out the burst and painted it.
    auto *list = panel.findChild<QListWidget *>("VideoList");
    PaintWatch painted;
    list->viewport()->installEventFilter(&painted);
    while (!painted.seen || !list->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 total = clock.elapsed();
    const int rows = list->count();
    std::printf("shown after %lld ms, %d rows\n", total, rows);
    const double cpu = ProcessCpuMs() - cpuStart;
    std::printf("total_ms=%lld cpu_ms=%.0f rows=%d per_link_us=%.1f\n", total, cpu, rows, total * 1000.0 / qMax(1, rows));
    return rows == count ? 0 : 1;
}
