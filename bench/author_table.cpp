// The author batch page with a large crawl: how long 10,000 rows take to
// arrive (per 1,000 rows, at the start and at the end: it must not grow with
// the table) and one filter pass over all of them. The crawl's pacing is left
// out: rows go straight into the page's row slot, as the queued signal does.
// Run headless, release build:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_author_table [rows=10000]
#include "AuthorBatchWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTableWidget>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    AuthorBatchWidget page;
    page.resize(1126, 668);
    page.show();
    QCoreApplication::processEvents();

    const QDateTime base(QDate(2021, 1, 1), QTime(12, 0));
    QElapsedTimer clock;
    clock.start();
    qint64 stepStart = 0;
    for (int i = 0; i < count; ++i) {
        page.InsertVideoAuthorTable(QJsonObject{
            {"title", QStringLiteral("作者视频标题 %1").arg(i)},
            {"go_detail_count", QString::number(i * 37 % 100000)},
            {"comments_count", QString::number(i % 500)},
            {"digg_count", QString::number(i % 3000)},
            {"tag_c", "娱乐"},
            {"author_name", "作者甲"},
            {"durationStr", "03:21"},
            {"behot_time", base.addSecs(-3600LL * i).toString("yyyy-MM-dd hh:mm:ss")},
            {"url", QStringLiteral("https://www.ixigua.com/69%1").arg(i, 17, 10, QLatin1Char('0'))},
            {"is_original", i % 3 == 0 ? "1" : "0"}});
        // Let the table paint as it would between queued signals.
        QCoreApplication::processEvents();
        if ((i + 1) % 1000 == 0) {
            std::printf("rows %5d-%5d: %6lld ms\n", i - 998, i + 1, clock.elapsed() - stepStart);
            stepStart = clock.elapsed();
        }
    }
    std::printf("%d rows in %lld ms\n", count, clock.elapsed());

    const qint64 start = base.addDays(-200).toSecsSinceEpoch();
    const qint64 end = base.toSecsSinceEpoch();
    clock.restart();
    page.hideVideoPotion({50000, 100, 0, int(start), int(end)}, 1);
    QCoreApplication::processEvents();
    int hidden = 0;
    auto *table = page.findChild<QTableWidget *>("tableWidget");
    for (int row = 0; row < table->rowCount(); ++row)
        hidden += table->isRowHidden(row) ? 1 : 0;
    std::printf("filter pass (hide) over %d rows: %lld ms, %d hidden\n", table->rowCount(), clock.elapsed(), hidden);
    clock.restart();
    page.hideVideoPotion({0, 0, 0, 0, 0}, 2);
    QCoreApplication::processEvents();
    std::printf("show all again: %lld ms\n", clock.elapsed());
    return 0;
}
