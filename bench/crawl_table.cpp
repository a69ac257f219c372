// A crawl of 10,000 catalogue rows into the search page's table, pacing
// shortened to 1 ms: the time each thousand rows takes, from the first to the
// last, shows whether adding a row gets slower as the table grows. The rows
// come from a fixture server that answers every page with 100 rows. Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_crawl_table [rows=10000]
#include "FixtureServer.h"
#include "Prompt.h"
#include "RightBatchVideo.h"
#include "SandboxDir.h"
#include "ShowVideoNum.h"
#include "Timing.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTableWidget>
#include <cstdio>

// The fixture server's handler runs in this process too, so the times include building its JSON
// replies.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    Timing::set(Timing::scaled(1000));
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });

    FixtureServer server;
    SandboxDir sandbox;
    sandbox.copyShippedConfig();
    sandbox.useService(server.url());
    // Pages count from 1 and follow on without gaps: page 3 with i = 5 gives n = 205, so the
    // address ends in 0000000205 and the plays are 205 * 37 = 7585. No two rows share an address,
    // and no page is marked as the last, so the end has to come from the size chosen below.
    server.setHandler("/get_new_video.php", [](const FixtureServer::Request &request) {
        const int page = request.query.queryItemValue("page").toInt();
        QJsonArray article;
        for (int i = 0; i < 100; ++i) {
            const int n = (page - 1) * 100 + i;
            article.append(QJsonObject{{"title", QString("第%1条视频的标题，长度和真实的标题差不多").arg(n)},
                                       {"url", QString("https://www.ixigua.com/69%1").arg(n, 10, 10, QChar('0'))},
                                       {"go_detail_count", QString::number(n * 37)},
                                       {"comments_count", QString::number(n % 500)},
                                       {"digg_count", QString::number(n % 900)},
                                       {"tag_c", "美食"},
                                       {"author_name", "作者"},
                                       {"durationStr", "03:12"},
                                       {"behot_time", "2026-12-14 10:00:00"}});
        }
        const QJsonObject reply{{"state", 1}, {"mess", QJsonObject{{"page", page}, {"count", 100}, {"article", article}}}};
        return FixtureServer::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    });

    RightBatchVideo page;
    page.resize(1126, 668);
    page.show();
    // The wanted size becomes one more choice, with the number as the item's data. addItem
    // appends, hence count() - 1 to select it. The object names must match the page's.
    auto *count = page.findChild<QComboBox *>("comboBox_2");
    count->addItem(QStringLiteral("%1条视频").arg(rows), rows);
    count->setCurrentIndex(count->count() - 1);
    auto *table = page.findChild<QTableWidget *>("tableWidget");

    QElapsedTimer clock;
    qint64 last = 0;
    QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int, int lastRow) {
        const int n = lastRow + 1;
        // lastRow counts from 0, so index 999 makes n = 1000 and prints the first line. This
        // relies on rows being appended one at a time.
        if (n % 1000 != 0)
            return;
        const qint64 now = clock.elapsed();
        std::printf("rows %5d: %6lld ms for the last 1000\n", n, now - last);
        std::fflush(stdout);
        last = now;
    });
    clock.start();
    // Emitting the dialog's signal from here needs no open dialog. CrawlRunning() must already be
    // true when the emit returns, or the loop below ends at once.
    emit page.CrawlDialog()->Send2StatrCrawle();
    while (page.CrawlRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The row count shows whether the crawl reached the size asked for.
    std::printf("%d rows in %lld ms\n", table->rowCount(), clock.elapsed());
    return 0;
}
