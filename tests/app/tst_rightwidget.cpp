/*
 * Runs a real RightWidget against a local fixture server and checks its tabs and its home, back
 * and refresh buttons. Before a test, init builds the sandbox, the server and then the widget,
 * which starts loading the home page by itself. The navigation tests put a spy on the web view,
 * wait until its finished loads reach a total, then compare addresses and request counts.
 */
#include "FixtureServer.h"
#include "RightWidget.h"
#include "SandboxDir.h"
#include "WebTestSupport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <QtTest>
#include <memory>

class TestRightWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startsOnBatchTabWithHomePageLoading();
    void homeLoadsOncePerClick();
    void backWithoutHistoryDoesNothing();
    void backStepsThroughHistoryAndRefreshReloadsOnce();

private:
    void Click(const QString &button);
    void WaitForLoad(QSignalSpy &loads, int count);
    int Requests(const QString &path) const { return server->requests(path).size(); }
    QString Url(const QString &path) const { return server->url(path); }

    std::unique_ptr<SandboxDir> sandbox;
    std::unique_ptr<FixtureServer> server;
    std::unique_ptr<RightWidget> right;
    QWebEngineView *view = nullptr;
};

void TestRightWidget::init()
{
    sandbox = std::make_unique<SandboxDir>();
    sandbox->copyShippedConfig();
    server = std::make_unique<FixtureServer>();
    ServeSite(*server, {"/toutiao/video.php", "/p2", "/p3", "/p4"});
    // The settings must name the server before the widget is built, because its first load needs
    // no further step from the test.
    sandbox->useService(server->url());
    right = std::make_unique<RightWidget>();
    right->show();
    view = right->findChild<QWebEngineView *>();
    QVERIFY(view);
}

void TestRightWidget::cleanup()
{
    right.reset();
    server.reset();
    sandbox.reset();
}

void TestRightWidget::Click(const QString &button)
{
    // Pages in the other tabs have buttons of the same names.
    auto *tabs = right->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    // click() needs no mouse event, so the button works although the widget starts on tab 1, not
    // tab 0.
    auto *found = tabs->widget(0)->findChild<QPushButton *>(button);
    QVERIFY(found);
    found->click();
}

void TestRightWidget::WaitForLoad(QSignalSpy &loads, int count)
{
    // count is the total since the spy was made, not the number of further loads.
    QTRY_COMPARE_WITH_TIMEOUT(loads.count(), count, 10000);
}

void TestRightWidget::startsOnBatchTabWithHomePageLoading()
{
    auto *tabs = right->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(tabs->tabText(1), QStringLiteral("视频批量下载"));
    const QStringList pages{"RightWebWidget", "BatchVideo", "AuthorBatch", "RExport", "widget_8"};
    for (int i = 0; i < pages.size(); ++i) {
        QWidget *page = tabs->widget(i)->findChild<QWidget *>(pages.at(i));
        QVERIFY2(page, qPrintable(pages.at(i)));
        // Pages of tabs that are not current are not visible, so isHidden() is used: it tells
        // whether the widget itself was hidden.
        QVERIFY2(!page->isHidden(), qPrintable(pages.at(i)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(Requests(QStringLiteral("/toutiao/video.php")), 1, 10000);
}

void TestRightWidget::homeLoadsOncePerClick()
{
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    WaitForLoad(loads, 1);

    Click(QStringLiteral("pushButton"));
    WaitForLoad(loads, 2);
    Click(QStringLiteral("pushButton"));
    WaitForLoad(loads, 3);

    QCOMPARE(Requests(QStringLiteral("/toutiao/video.php")), 3);
    QCOMPARE(view->url(), QUrl(Url(QStringLiteral("/toutiao/video.php"))));
}

void TestRightWidget::backWithoutHistoryDoesNothing()
{
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    WaitForLoad(loads, 1);
    QSignalSpy starts(view, &QWebEngineView::loadStarted);

    Click(QStringLiteral("pushButton_2"));
    // No signal tells that a load did not come, so a fixed wait gives an unwanted one time to
    // start.
    QTest::qWait(300);

    QCOMPARE(starts.count(), 0);
    QCOMPARE(view->url(), QUrl(Url(QStringLiteral("/toutiao/video.php"))));
    QCOMPARE(Requests(QStringLiteral("/toutiao/video.php")), 1);
}

void TestRightWidget::backStepsThroughHistoryAndRefreshReloadsOnce()
{
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    WaitForLoad(loads, 1);
    for (const QString &path : {"/p2", "/p3", "/p4"}) {
        // Waiting out each load makes each page a history entry of its own: home, /p2, /p3, /p4.
        emit right->sendData(Url(path));
        WaitForLoad(loads, loads.count() + 1);
    }

    for (const QString &expected : {"/p3", "/p2", "/toutiao/video.php"}) {
        // Read before the click: after four loads the first back waits for 5, the next for 6.
        const int before = loads.count();
        Click(QStringLiteral("pushButton_2"));
        WaitForLoad(loads, before + 1);
        QCOMPARE(view->url(), QUrl(Url(expected)));
    }
    QVERIFY(!view->history()->canGoBack());

    // Steps back may be answered from the cache or by the server, so refresh is measured from the
    // count reached here.
    const int homeRequests = Requests(QStringLiteral("/toutiao/video.php"));
    const int before = loads.count();
    Click(QStringLiteral("pushButton_3"));
    WaitForLoad(loads, before + 1);
    QCOMPARE(Requests(QStringLiteral("/toutiao/video.php")), homeRequests + 1);
}

BRINDLEX_WEB_TEST_MAIN(TestRightWidget)
#include "tst_rightwidget.moc"
