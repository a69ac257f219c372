/*
 * Checks two rules of UserSession from tables: how the text of a VIP number becomes an int, and
 * when a session needs a phone binding. Qt Test runs each test once per row of its _data() method,
 * without a window or a server.
 */
#include "UserSession.h"

#include <QtTest>

class TestAccountRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void vipNum_data();
    void vipNum();
    void phoneBindingIsOfferedOnlyToWeChatUsersWithoutPhone_data();
    void phoneBindingIsOfferedOnlyToWeChatUsersWithoutPhone();
};

void TestAccountRules::vipNum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("12") << QStringLiteral("12") << 12;
    QTest::newRow("not a number") << QStringLiteral("vip") << 0;
    QTest::newRow("missing") << QString() << 0;
    QTest::newRow("hexadecimal is not base 10") << QStringLiteral("0x1F") << 0;
    // The largest int is 2147483647; a larger number must give 0, not a wrapped or clamped value.
    QTest::newRow("too large for 32 bits") << QStringLiteral("99999999999") << 0;
    QTest::newRow("negative") << QStringLiteral("-3") << -3;
}

void TestAccountRules::vipNum()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(UserSession::ParseVipNum(text), value);
}

void TestAccountRules::phoneBindingIsOfferedOnlyToWeChatUsersWithoutPhone_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("weixin");
    QTest::addColumn<bool>("offered");
    QTest::newRow("wechat without phone") << QString() << QStringLiteral("oWx123") << true;
    QTest::newRow("wechat with phone") << QStringLiteral("13900000000") << QStringLiteral("oWx123") << false;
    QTest::newRow("account login") << QStringLiteral("13800138000") << QString() << false;
    // Without a WeChat account nothing is offered, even though the phone is missing too.
    QTest::newRow("nobody") << QString() << QString() << false;
}

void TestAccountRules::phoneBindingIsOfferedOnlyToWeChatUsersWithoutPhone()
{
    QFETCH(QString, phone);
    QFETCH(QString, weixin);
    QFETCH(bool, offered);
    // A local session keeps the rows independent and leaves the shared instance untouched.
    UserSession session;
    session.phone = phone;
    session.weixin_account = weixin;
    QCOMPARE(session.NeedsPhoneBinding(), offered);
}

QTEST_GUILESS_MAIN(TestAccountRules)
#include "tst_accountrules.moc"
