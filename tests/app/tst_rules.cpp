/*
 * Checks two sets of rules without a window: finding and stripping the clipboard marker, and when
 * a title bar drag starts, moves and ends. Table rows supply the marker and press cases. The drag
 * calls return true when the event is consumed, and Move hands back the step since the last cursor
 * position through its pointer.
 */
#include "ClipboardHandOff.h"
#include "TitleBarDrag.h"

#include <QtTest>

class TestRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clipboardMarker_data();
    void clipboardMarker();
    void pressBound_data();
    void pressBound();
    void dragFollowsCursorUntilItLeavesTheBound();
    void releaseOutsideBoundIsConsumedForLeftButtonOnly();
};

void TestRules::clipboardMarker_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("handOff");
    // Compared only when handOff is true, so the other rows leave it null.
    QTest::addColumn<QString>("links");
    QTest::newRow("two marked lines")
            << "BRINDLEX_VIDEO:https://v.example.com/1\nBRINDLEX_VIDEO:https://v.example.com/2" << true
            << "https://v.example.com/1\nhttps://v.example.com/2";
    QTest::newRow("marker inside text") << "see BRINDLEX_VIDEO:http://a/b" << true << "see http://a/b";
    QTest::newRow("lower case") << "brindlex_video:http://a/b" << false << QString();
    QTest::newRow("no marker") << "http://a/b" << false << QString();
    QTest::newRow("empty") << QString() << false << QString();
}

void TestRules::clipboardMarker()
{
    QFETCH(QString, text);
    QFETCH(bool, handOff);
    QFETCH(QString, links);
    QCOMPARE(ClipboardHandOff::HasMarker(text), handOff);
    if (handOff)
        QCOMPARE(ClipboardHandOff::StripMarker(text), links);
}

void TestRules::pressBound_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("drags");
    // Both limits are inclusive: 1000 and 500 still drag, 1001 and 501 do not.
    QTest::newRow("x = 1000") << QPoint(1000, 10) << true;
    QTest::newRow("x = 1001") << QPoint(1001, 10) << false;
    QTest::newRow("y = 500") << QPoint(10, 500) << true;
    QTest::newRow("y = 501") << QPoint(10, 501) << false;
    QTest::newRow("corner") << QPoint(0, 0) << true;
}

void TestRules::pressBound()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, drags);
    TitleBarDrag drag;
    // The bound applies to the first point: x = 1000 drags although the second point then has x =
    // 1200.
    const bool consumed = drag.Press(pos, pos + QPoint(200, 100));
    QCOMPARE(consumed, !drags);
    QCOMPARE(drag.IsDragging(), drags);
}

void TestRules::dragFollowsCursorUntilItLeavesTheBound()
{
    TitleBarDrag drag;
    QPoint offset;
    QVERIFY(!drag.Move(QPoint(5, 5), QPoint(105, 105), &offset)); // no press: passes, no move
    QVERIFY(offset.isNull());

    drag.Press(QPoint(10, 10), QPoint(110, 110));
    QVERIFY(!drag.Move(QPoint(40, 20), QPoint(140, 120), &offset));
    // From 110, 110 to 140, 120 is 30, 10; the next step counts from there, not from the press.
    QCOMPARE(offset, QPoint(30, 10));
    QVERIFY(!drag.Move(QPoint(35, 25), QPoint(135, 125), &offset));
    QCOMPARE(offset, QPoint(-5, 5));

    // One past the limit ends the drag and clears the offset, so the jump of 966 is not reported.
    QVERIFY(drag.Move(QPoint(1001, 25), QPoint(1101, 125), &offset));
    QVERIFY(offset.isNull());
    QVERIFY(!drag.IsDragging());

    // Every press inside the bound drags again, also right after a drag.
    QVERIFY(!drag.Press(QPoint(10, 10), QPoint(110, 110)));
    QVERIFY(drag.IsDragging());
}

void TestRules::releaseOutsideBoundIsConsumedForLeftButtonOnly()
{
    TitleBarDrag drag;
    drag.Press(QPoint(10, 10), QPoint(10, 10));
    QVERIFY(drag.Release(true, QPoint(1200, 10)));
    QVERIFY(!drag.IsDragging());
    // Outside the bound another button passes through; inside it the left one does too.
    QVERIFY(!drag.Release(false, QPoint(1200, 10)));
    QVERIFY(!drag.Release(true, QPoint(10, 10)));
}

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
