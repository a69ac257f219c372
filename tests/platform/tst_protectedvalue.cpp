/*
 * Checks protected secrets at two levels: ProtectedValue turns text into a marked string and back,
 * and ProtectedSetting keeps such strings in an INI file. QtTest runs the slots in the order they
 * are declared, and the first one depends on that, because it wants to reach the store from a
 * worker thread. init() asks for a secret store before each test. The setting tests compare what
 * Read() returns with what QSettings or the raw file holds.
 */
#include "ProtectedSetting.h"
#include "ProtectedValue.h"
#include "SandboxDir.h"
#include "SecretStoreTesting.h"

#include <QFile>
#include <QSettings>
#include <QThread>
#include <QtTest>

class TestProtectedValue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { REQUIRE_SECRET_STORE(); }

    // First, so the worker thread is the one that meets the secret store.
    void workerThreadMeetsTheStoreFirst();

    void roundTrip_data();
    void roundTrip();
    void sameTextTwiceGivesDifferentForms();
    void damagedValuesAreRejected_data();
    void damagedValuesAreRejected();
    void clearSettingIsRewrittenProtected();
    void protectedSettingReadsBack();
    void undecryptableSettingReadsEmpty();
    void emptyValueRemovesTheEntry();
};

void TestProtectedValue::workerThreadMeetsTheStoreFirst()
{
    // Crawl threads may read or write the platform cookie before the GUI
    // thread has touched any secret.
    QString writtenInThread;
    // Starts as nullopt, so the comparison below fails if the worker did not get as far as
    // reading.
    std::optional<QString> readInThread;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        writtenInThread = ProtectedValue::protect(QStringLiteral("sid=worker"));
        readInThread = ProtectedValue::unprotect(writtenInThread);
    }));
    worker->start();
    // Waits up to 30 seconds. This thread may look at the two variables captured by reference only
    // after the worker has finished.
    QVERIFY(worker->wait(30000));
    QCOMPARE(readInThread, std::optional<QString>(QStringLiteral("sid=worker")));
    QCOMPARE(ProtectedValue::unprotect(writtenInThread), std::optional<QString>(QStringLiteral("sid=worker")));
}

void TestProtectedValue::roundTrip_data()
{
    QTest::addColumn<QString>("clear");
    QTest::newRow("password") << QStringLiteral("demo1234");
    QTest::newRow("query characters") << QStringLiteral("a&b#c+d%e=f g");
    QTest::newRow("chinese") << QStringLiteral("密码123");
    QTest::newRow("cookie") << QStringLiteral("sessionid=abc; ttwid=1%7Cxyz; path=/");
    QTest::newRow("empty") << QString();
}

void TestProtectedValue::roundTrip()
{
    QFETCH(QString, clear);
    const QString stored = ProtectedValue::protect(clear);
    QVERIFY(ProtectedValue::IsProtected(stored));
    // Every string contains the empty string, so the check would fail for the "empty" row.
    if (!clear.isEmpty())
        QVERIFY(!stored.contains(clear));
    // For the "empty" row this demands a filled optional holding empty text, which differs from
    // the nullopt of a rejected value.
    QCOMPARE(ProtectedValue::unprotect(stored), std::optional<QString>(clear));
}

void TestProtectedValue::sameTextTwiceGivesDifferentForms()
{
    const QString first = ProtectedValue::protect(QStringLiteral("demo1234"));
    const QString second = ProtectedValue::protect(QStringLiteral("demo1234"));
    QVERIFY(!first.isEmpty());
    QVERIFY(first != second);
}

void TestProtectedValue::damagedValuesAreRejected_data()
{
    // QtTest calls a data function before init(), so the requirement is repeated here. Without a
    // store protect() gives an empty string, and `flipped` would have no middle byte to change.
    REQUIRE_SECRET_STORE();
    const QString good = ProtectedValue::protect(QStringLiteral("demo1234"));
    QByteArray raw = QByteArray::fromBase64(good.mid(ProtectedValue::Marker.size()).toLatin1());
    QByteArray flipped = raw;
    // Flips the lowest bit of the middle byte, so 0x41 would become 0x40. Length and Base64 form
    // stay valid, and only the content shows the damage.
    flipped[flipped.size() / 2] = static_cast<char>(flipped.at(flipped.size() / 2) ^ 0x01);

    QTest::addColumn<QString>("stored");
    QTest::newRow("clear text") << QStringLiteral("demo1234");
    QTest::newRow("one bit changed") << ProtectedValue::Marker + QString::fromLatin1(flipped.toBase64());
    QTest::newRow("truncated") << ProtectedValue::Marker + QString::fromLatin1(raw.left(20).toBase64());
    QTest::newRow("not base64") << ProtectedValue::Marker + QStringLiteral("@@not*base64@@");
    QTest::newRow("marker only") << ProtectedValue::Marker;
}

void TestProtectedValue::damagedValuesAreRejected()
{
    QFETCH(QString, stored);
    QCOMPARE(ProtectedValue::unprotect(stored), std::nullopt);
}

void TestProtectedValue::clearSettingIsRewrittenProtected()
{
    const SandboxDir sandbox;
    QSettings(sandbox.settingsFile(), QSettings::IniFormat).setValue("/User/userPasswd", "old-clear-pw");

    QCOMPARE(ProtectedSetting::Read(sandbox.settingsFile(), "/User/userPasswd"), QStringLiteral("old-clear-pw"));

    QFile file(sandbox.settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.contains("old-clear-pw"));
    QVERIFY(content.contains(ProtectedValue::Marker.toLatin1()));
    // The first Read() replaced the clear text, so this one has to go through the protected form.
    QCOMPARE(ProtectedSetting::Read(sandbox.settingsFile(), "/User/userPasswd"), QStringLiteral("old-clear-pw"));
}

void TestProtectedValue::protectedSettingReadsBack()
{
    const SandboxDir sandbox;
    ProtectedSetting::Write(sandbox.settingsFile(), "/WebUser/cookie", "sid=1; uid=2");
    const QString stored = QSettings(sandbox.settingsFile(), QSettings::IniFormat).value("/WebUser/cookie").toString();
    QVERIFY(ProtectedValue::IsProtected(stored));
    QCOMPARE(ProtectedSetting::Read(sandbox.settingsFile(), "/WebUser/cookie"), QStringLiteral("sid=1; uid=2"));
}

void TestProtectedValue::undecryptableSettingReadsEmpty()
{
    const SandboxDir sandbox;
    // Well-formed Base64 behind the right marker, but not made by protect(). Read() must answer
    // with empty text, not with the stored string.
    const QString foreign = ProtectedValue::Marker + QString::fromLatin1(QByteArray(40, 'x').toBase64());
    QSettings(sandbox.settingsFile(), QSettings::IniFormat).setValue("/User/userPasswd", foreign);
    QCOMPARE(ProtectedSetting::Read(sandbox.settingsFile(), "/User/userPasswd"), QString());
}

void TestProtectedValue::emptyValueRemovesTheEntry()
{
    const SandboxDir sandbox;
    ProtectedSetting::Write(sandbox.settingsFile(), "/User/userPasswd", "demo1234");
    ProtectedSetting::Write(sandbox.settingsFile(), "/User/userPasswd", QString());
    // Reading back would not be enough: roundTrip() shows that empty text has a protected form
    // too, which would also read as empty.
    QVERIFY(!QSettings(sandbox.settingsFile(), QSettings::IniFormat).contains("/User/userPasswd"));
}

QTEST_GUILESS_MAIN(TestProtectedValue)
#include "tst_protectedvalue.moc"
