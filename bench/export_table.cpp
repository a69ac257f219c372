// The export page's table as a crawl fills it: 10,000 catalogue rows handed
// to RightExport::AddTableVideo one by one, as the crawl's queued signals do,
// with the time per 1,000 rows (inserting, and painting after every burst of
// 50 rows as the crawl delivers them). The time per block must not grow with the
// table, so a long crawl stays responsive to the end.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_export_table [rows=10000]
#include "Prompt.h"
#include "RightExport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    // No service and no vocabulary files: the page's boxes are answered, not shown.
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    RightExport page;
    page.resize(1100, 700);
    page.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    qint64 insertNs = 0;
    qint64 paintNs = 0;
    for (int i = 0; i < rows; ++i) {
        clock.start();
        page.AddTableVideo(QJsonObject{{"title", QStringLiteral("第%1条 标题文字比较长的一条视频").arg(i)},
                                       {"go_detail_count", QString::number(i * 7)},
                                       {"comments_count", QString::number(i % 97)},
                                       {"digg_count", QString::number(i % 13)},
                                       {"tag_c", QStringLiteral("科技")},
                                       {"behot_time", QStringLiteral("2026-12-01 10:00:00")},
                                       {"url", QStringLiteral("http://127.0.0.1/v/%1").arg(i)},
                                       {"is_original_str", QStringLiteral("原创")}});
        insertNs += clock.nsecsElapsed();
        // The crawl delivers rows in bursts of 50 with a pause between; the
        // page paints after each burst.
        if ((i + 1) % 50 == 0) {
            clock.start();
            QApplication::processEvents();
            paintNs += clock.nsecsElapsed();
        }
        if ((i + 1) % 1000 == 0) {
            std::printf("rows %5d-%5d: insert %7.1f ms, paint %7.1f ms\n", i - 998, i + 1, insertNs / 1e6,
                        paintNs / 1e6);
            insertNs = paintNs = 0;
        }
    }
    return 0;
}
