/*
 * Cuts the secret store off once, before the first test, and then checks what protecting, writing
 * and reading do without it. Protecting yields an empty string, writing leaves no entry behind,
 * and reading an older clear value still returns it while its text disappears from the file.
 */
#include "ProtectedSetting.h"
#include "ProtectedValue.h"
#include "SandboxDir.h"
#include "SecretStoreTesting.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

// Without a reachable secret store nothing secret may reach the settings file.
class TestNoSecretStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { CutOffSecretStore(); }

    void protectGivesNothing();
    void writeStoresNothingAndSaysSo();
    void olderClearValueIsUsedButNotKept();
};

void TestNoSecretStore::protectGivesNothing()
{
    QCOMPARE(ProtectedValue::protect(QStringLiteral("demo1234")), QString());
}

void TestNoSecretStore::writeStoresNothingAndSaysSo()
{
    const SandboxDir sandbox;
    // Has to be announced before Write() runs; QtTest also fails the test if no matching debug
    // message arrives.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("no secret store reachable"));
    ProtectedSetting::Write(sandbox.settingsFile(), "/User/userPasswd", "demo1234");
    QVERIFY(!QSettings(sandbox.settingsFile(), QSettings::IniFormat).contains("/User/userPasswd"));
}

void TestNoSecretStore::olderClearValueIsUsedButNotKept()
{
    const SandboxDir sandbox;
    QSettings(sandbox.settingsFile(), QSettings::IniFormat).setValue("/User/userPasswd", "old-clear-pw");
    QCOMPARE(ProtectedSetting::Read(sandbox.settingsFile(), "/User/userPasswd"), QStringLiteral("old-clear-pw"));
    // The raw bytes are searched, so the old text would be found under any key.
    QFile file(sandbox.settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("old-clear-pw"));
}

QTEST_GUILESS_MAIN(TestNoSecretStore)
#include "tst_nosecretstore.moc"
