/*
 * Signs in through the real login window against a local server while the secret store is cut off.
 * One test shows that a typed password reaches neither the settings file nor the debug output, the
 * other that a password stored earlier survives such a login. Both create the sandbox before the
 * window, because the window reads its settings when it is built.
 */
#include "AccountTesting.h"
#include "FixtureServer.h"
#include "ProtectedValue.h"
#include "SandboxDir.h"
#include "SecretStoreTesting.h"
#include "Timing.h"
#include "UserLogin.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// With no secret store the account name is still remembered, the password is not.
class TestLoginWithoutSecretStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Done before the first test, so no login window in this program gets to see a working
        // store.
        CutOffSecretStore();
        Timing::set(Timing::scaled(100));
    }

    void passwordIsNotStored();
    void rememberedPasswordOutlivesALoginWhileTheStoreIsAway();
};

void TestLoginWithoutSecretStore::passwordIsNotStored()
{
    // Starts before the window is built, so lines logged by its constructor are captured too.
    const DebugCapture debug;
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply("/user/login.php", FixtureServer::json(R"({"state":1,"mess":"登录成功","datas":{}})"));

    UserLogin login;
    QSignalSpy shown(&login, &UserLogin::Send2ShowVideo);
    login.findChild<QLineEdit *>("phone")->setText("13800138000");
    login.findChild<QLineEdit *>("passwd")->setText("s3cret-Pw!");
    QTest::mouseClick(login.findChild<QPushButton *>("insertButton"), Qt::LeftButton);

    QCOMPARE(shown.count(), 1);
    const QSettings settings(sandbox.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("/User/userPhone").toString(), QStringLiteral("13800138000"));
    QVERIFY(!settings.contains("/User/userPasswd"));
    // Searching the raw file also finds the password under some other key, which the check above
    // would miss.
    QFile file(sandbox.settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("s3cret-Pw"));
    // Shows that the capture works and the store was really missing; without it the next check
    // could pass on an empty log.
    QVERIFY(DebugCapture::All().contains("no secret store reachable"));
    QVERIFY(!DebugCapture::All().contains("s3cret-Pw"));
}

void TestLoginWithoutSecretStore::rememberedPasswordOutlivesALoginWhileTheStoreIsAway()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply("/user/login.php", FixtureServer::json(R"({"state":1,"mess":"登录成功","datas":{}})"));
    // Stored on a day the store answered; today it cannot be read.
    const QString remembered = ProtectedValue::Marker + QStringLiteral("c2VhbGVkIGJ5IGFub3RoZXIgZGF5");
    // The temporary object writes the value when it is destroyed, at the end of this statement and
    // before the window reads it.
    QSettings(sandbox.settingsFile(), QSettings::IniFormat).setValue("/User/userPasswd", remembered);

    UserLogin login;
    QSignalSpy shown(&login, &UserLogin::Send2ShowVideo);
    // A value that cannot be unsealed leaves the field empty instead of showing the stored text.
    QCOMPARE(login.findChild<QLineEdit *>("passwd")->text(), QString());
    login.findChild<QLineEdit *>("phone")->setText("13800138000");
    login.findChild<QLineEdit *>("passwd")->setText("typed-again");
    QTest::mouseClick(login.findChild<QPushButton *>("insertButton"), Qt::LeftButton);

    QCOMPARE(shown.count(), 1);
    // The login used another password, yet the old sealed value must be unchanged: it may be
    // readable again once the store is back.
    QCOMPARE(QSettings(sandbox.settingsFile(), QSettings::IniFormat).value("/User/userPasswd").toString(), remembered);
}

QTEST_MAIN(TestLoginWithoutSecretStore)
#include "tst_loginwithoutsecretstore.moc"
