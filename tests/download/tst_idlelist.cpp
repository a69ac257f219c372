#include "LeftWidget.h"
#include "SandboxDir.h"
#include "httpfile.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <QtTest>
#include <ctime>

namespace {

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}

// A long list that nobody is downloading must leave the processor alone:
// an entry gets its once-a-second speed meter only with its first transfer.
// Runs with the real tick.
class TestIdleList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void thousandIdleEntriesCostLittleCpu();
};

void TestIdleList::thousandIdleEntriesCostLittleCpu()
{
    SandboxDir sandbox;
    LeftWidget panel;
    panel.resize(400, 700);
    panel.show();
    QElapsedTimer building;
    building.start();
    for (int i = 0; i < 1000; ++i)
        panel.InsertVideoItem(QStringLiteral("http://share/%1").arg(i), sandbox.path(), ":/images/logo.png");
    QCOMPARE(panel.findChild<QListWidget *>("VideoList")->count(), 1000);
    qInfo("building 1000 entries took %lld ms", building.elapsed());
    // A waiting entry has no transfer and no speed meter yet.
    QVERIFY(panel.findChildren<httpfile *>().isEmpty());
    // The burst is laid out when the list shows again, on a later turn of
    // the loop; then layout and first paint settle.
    QTRY_VERIFY_WITH_TIMEOUT(panel.findChild<QListWidget *>("VideoList")->isVisible(), 60000);
    QTest::qWait(1500);
    // Once the list has settled nothing in the panel ticks.
    for (const QTimer *timer : panel.findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->parent()->metaObject()->className()));

    // Processor time, not wall time: a busy machine does not raise it. Work
    // that goes on by itself (a repaint or relayout loop) takes far more
    // than 5 % of a core in any window; bench_idle_list measures it finely.
    const int windowMs = 2000;
    const double before = ProcessCpuSeconds();
    QTest::qWait(windowMs);
    const double share = (ProcessCpuSeconds() - before) / (windowMs / 1000.0);
    qInfo("1000 idle entries: %.2f %% of one core over %d ms", share * 100, windowMs);
    QVERIFY2(share < 0.05, qPrintable(QString("idle list uses %1 % of a core").arg(share * 100)));
}

QTEST_MAIN(TestIdleList)
#include "tst_idlelist.moc"
