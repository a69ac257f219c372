// How long the download list takes to take in many links at once (a large
// paste into the link dialog). Run headless:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_list_insert [count]
#include "LeftWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    LeftWidget panel;
    panel.show();
    QElapsedTimer clock;
    clock.start();
    qint64 lastStep = 0;
    for (int i = 1; i <= count; ++i) {
        panel.InsertVideoItem(QStringLiteral("https://www.ixigua.com/69400000000%1").arg(i),
                              QStringLiteral("/tmp/"), QStringLiteral(":/images/xigua.png"));
        if (i % (count / 5 > 0 ? count / 5 : 1) == 0) {
            std::printf("%5d entries: %6lld ms (last step %lld ms)\n", i, clock.elapsed(), clock.elapsed() - lastStep);
            lastStep = clock.elapsed();
        }
    }
    QCoreApplication::processEvents();
    std::printf("shown after %lld ms, %d rows\n", clock.elapsed(), panel.findChild<QListWidget *>("VideoList")->count());
    return 0;
}
