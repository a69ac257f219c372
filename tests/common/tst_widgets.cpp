#include "Loading.h"
#include "MyLabel.h"
#include "Timing.h"

#include <QSignalSpy>
#include <QtTest>

class TestWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void labelClicksOnLeftPressOnly_data();
    void labelClicksOnLeftPressOnly();
    void loadingClosesOncePerNotice();
    void loadingAutoCloseIsImmediate();
};

void TestWidgets::labelClicksOnLeftPressOnly_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left") << int(Qt::LeftButton) << 1;
    QTest::newRow("right") << int(Qt::RightButton) << 0;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
}

void TestWidgets::labelClicksOnLeftPressOnly()
{
    QFETCH(int, button);
    QFETCH(int, clicks);
    MyLabel label;
    QSignalSpy spy(&label, &MyLabel::clicked);
    QTest::mousePress(&label, Qt::MouseButton(button));
    QCOMPARE(spy.count(), clicks); // fires on press, before any release
}

void TestWidgets::loadingClosesOncePerNotice()
{
    // Two 300 ms notices 100 ms apart close at 300 ms and 400 ms, then never again.
    Loading overlay;
    overlay.ShowMessage(QStringLiteral("登录成功"), 300);
    overlay.show();
    QTest::qWait(100);
    overlay.ShowMessage(QStringLiteral("网络错误"), 300);
    QCOMPARE(overlay.Message(), QStringLiteral("网络错误"));
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.isVisible(), 1000);
    overlay.show();
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.isVisible(), 1000);
    overlay.show();
    QTest::qWait(500);
    QVERIFY(overlay.isVisible());
}

void TestWidgets::loadingAutoCloseIsImmediate()
{
    Loading overlay;
    overlay.SetMessage(QStringLiteral("Loading"));
    overlay.show();
    overlay.AutoClose();
    QVERIFY(!overlay.isVisible());
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
