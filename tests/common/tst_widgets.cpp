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

// Counts the close requests a widget gets, shown or not.
class CloseCounter : public QObject
{
public:
    explicit CloseCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++count;
        return false;
    }
};

void TestWidgets::loadingClosesOncePerNotice()
{
    // Two notices close the overlay once each, and nothing is left to close
    // it later. Counted, not timed: on a busy machine both may fire in one
    // turn of the event loop.
    Loading overlay;
    CloseCounter closes(&overlay);
    overlay.ShowMessage(QStringLiteral("登录成功"), 30);
    overlay.show();
    overlay.ShowMessage(QStringLiteral("网络错误"), 60);
    QCOMPARE(overlay.Message(), QStringLiteral("网络错误"));
    QTRY_COMPARE_WITH_TIMEOUT(closes.count, 2, 10000);
    QVERIFY(!overlay.isVisible());
    // The fired timers are gone (deleted on the next turn): no third close can come.
    QTRY_VERIFY_WITH_TIMEOUT(overlay.findChildren<QTimer *>().isEmpty(), 10000);
    overlay.show();
    QCoreApplication::processEvents();
    QVERIFY(overlay.isVisible());
    QCOMPARE(closes.count, 2);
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
