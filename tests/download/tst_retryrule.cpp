/*
 * Checks the retry decisions as plain calls, with no transfer, server or waiting. Two data tables
 * feed their test functions one row at a time: one pairs a failure and the tries made with the
 * verdict, the other pairs the coming try with its wait. The waits are derived from the
 * process-wide Timing values, so the expected numbers hold only while the defaults are set; the
 * test that scales them puts the defaults back.
 */
#include "RetryRule.h"
#include "Timing.h"

#include <QtTest>

using Cause = RetryRule::Cause;
// QTest carries table cells as QVariant, so the enum must be a registered metatype before it can
// be a column.
Q_DECLARE_METATYPE(Cause)

// Which failures get another try, how many tries there are and how long the
// waits between them grow.
class TestRetryRule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Timing::set(TimingValues()); }
    void whichFailuresRetry_data();
    void whichFailuresRetry();
    void waitsDoubleWithBoundedJitter_data();
    void waitsDoubleWithBoundedJitter();
    void waitsFollowTiming();
    void tryText();
};

void TestRetryRule::whichFailuresRetry_data()
{
    // "tries" counts the tries already made, the failed one included: after 4 a fifth is allowed,
    // after 5 none. Status is 0 where the cause is not an HTTP answer.
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("tries");
    QTest::addColumn<bool>("again");

    QTest::newRow("dropped connection, first try") << Cause::Network << 0 << 1 << true;
    QTest::newRow("dropped connection, fourth try") << Cause::Network << 0 << 4 << true;
    QTest::newRow("dropped connection, last try") << Cause::Network << 0 << 5 << false;
    QTest::newRow("stall") << Cause::Stall << 0 << 2 << true;
    QTest::newRow("stall, last try") << Cause::Stall << 0 << RetryRule::MaxTries << false;
    QTest::newRow("500") << Cause::Status << 500 << 1 << true;
    QTest::newRow("503") << Cause::Status << 503 << 3 << true;
    QTest::newRow("503, last try") << Cause::Status << 503 << 5 << false;
    QTest::newRow("408 asks to come back") << Cause::Status << 408 << 1 << true;
    QTest::newRow("429 asks to come back") << Cause::Status << 429 << 1 << true;
    QTest::newRow("404 at once") << Cause::Status << 404 << 1 << false;
    QTest::newRow("403 at once") << Cause::Status << 403 << 1 << false;
    QTest::newRow("410 at once") << Cause::Status << 410 << 1 << false;
    QTest::newRow("416 at once") << Cause::Status << 416 << 1 << false;
    QTest::newRow("disk refused the data") << Cause::Permanent << 0 << 1 << false;
}

void TestRetryRule::whichFailuresRetry()
{
    QFETCH(Cause, cause);
    QFETCH(int, status);
    QFETCH(int, tries);
    QFETCH(bool, again);
    QCOMPARE(RetryRule::ShouldRetry({cause, status}, tries), again);
}

void TestRetryRule::waitsDoubleWithBoundedJitter_data()
{
    QTest::addColumn<int>("nextTry");
    QTest::addColumn<int>("nominal");
    QTest::newRow("second try") << 2 << 2000;
    QTest::newRow("third try") << 3 << 4000;
    QTest::newRow("fourth try") << 4 << 8000;
    QTest::newRow("fifth try") << 5 << 16000;
}

void TestRetryRule::waitsDoubleWithBoundedJitter()
{
    QFETCH(int, nextTry);
    QFETCH(int, nominal);
    // Jitter 0.5 is the middle of the band: for the second try 0.0 gives 1600 ms, 0.5 gives 2000,
    // and values near 1 at most 2400.
    QCOMPARE(RetryRule::WaitMs(nextTry, 0.5), nominal);
    QCOMPARE(RetryRule::WaitMs(nextTry, 0.0), int(nominal * 0.8));
    QVERIFY(RetryRule::WaitMs(nextTry, 0.999999) <= int(nominal * 1.2));
    QVERIFY(RetryRule::WaitMs(nextTry, 0.999999) > nominal);
    // Out-of-range jitter from a careless caller stays inside the band.
    QCOMPARE(RetryRule::WaitMs(nextTry, -3.0), int(nominal * 0.8));
}

void TestRetryRule::waitsFollowTiming()
{
    Timing::set(Timing::scaled(100));
    // The default 2000 ms divided by 100 gives 20; two doublings later the fourth try waits 80.
    QCOMPARE(RetryRule::WaitMs(2, 0.5), 20);
    QCOMPARE(RetryRule::WaitMs(4, 0.5), 80);
    Timing::set(TimingValues());
}

void TestRetryRule::tryText()
{
    QCOMPARE(RetryRule::TryText(2), QStringLiteral("重试 2/5"));
    QCOMPARE(RetryRule::TryText(5), QStringLiteral("重试 5/5"));
}

QTEST_GUILESS_MAIN(TestRetryRule)
#include "tst_retryrule.moc"
