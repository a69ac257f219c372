// Account login, WeChat QR login and phone binding of brindlex-service, end
// to end over HTTP.
#include "ServiceTestMain.h"
#include "DemoDataGenerator.h"
#include "LocalService.h"
#include "MemberSignIn.h"
#include "ServiceClient.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

// One service and one client serve all tests, so a bound phone or a sent code outlives the test
// that made it. The four tests that obtain a code therefore use four different numbers, since
// asking again at once for the same number is refused.
class TestAccounts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalService> service;
    std::unique_ptr<ServiceClient> client;

    QJsonObject QrLogin(const QString &openId)
    {
        return MemberSignIn::QrLogin(*client, *service, openId);
    }

    // Returns the last code written to the outbox for `phone`: later lines overwrite earlier ones.
    // The result is empty when the file does not open or has no line for that number.
    QString LatestCode(const QString &phone)
    {
        QFile outbox(service->outboxFile());
        if (!outbox.open(QIODevice::ReadOnly))
            return QString();
        QString code;
        const QRegularExpression digits("(\\d{6})");
        // The code is looked for from the third tab-separated field on. Over the whole line the
        // pattern could match the phone number itself, giving 137123 for 13712345678.
        for (const QString &line : QString::fromUtf8(outbox.readAll()).split('\n'))
            if (line.contains("\t" + phone + "\t"))
                code = digits.match(line.section('\t', 2)).captured(1);
        return code;
    }

    // Binds as the WeChat user's own sign-in would (`token` from its QR login).
    QJsonObject Bind(const QString &phone, const QString &openId, const QString &code, const QString &token)
    {
        const QUrlQuery form = Query({{"phone", phone}, {"weixin_account", openId}, {"verification", code}});
        // Goes through Raw() because PostForm() takes no headers. With an empty `token`, Bearer()
        // yields no Authorization header at all.
        return ServiceClient::Json(client->Raw().Post(ServiceClient::Target("/user/bingphone.php"), MemberSignIn::Bearer(token),
                                                      form.toString(QUrl::FullyEncoded).toStdString(),
                                                      "application/x-www-form-urlencoded"));
    }

    // Runs a complete QR sign-in on each call, for a member who already has a phone number.
    QString WithPhoneToken() { return MemberSignIn::QrToken(*client, *service, DemoDataGenerator::kWeixinWithPhone); }

private slots:
    void initTestCase()
    {
        service = std::make_unique<LocalService>();
        // A failure here makes QtTest skip the test functions, so none of them meets a null
        // `client`.
        QVERIFY2(service->isReady(), qPrintable(service->errorString()));
        client = std::make_unique<ServiceClient>(service->baseUrl());
    }

    void accountLoginGivesMemberData()
    {
        const QJsonObject reply = client->GetJson("/user/login.php", Query({{"username", "13800138000"}, {"passwd", "demo1234"}}));
        // toInt() reads a state sent as the text "1" as 0, so the type is checked first to make
        // that mistake visible.
        QVERIFY(reply["state"].isDouble());
        QCOMPARE(reply["state"].toInt(), 1);
        QCOMPARE(reply["datas"].toObject()["vipNum"].toString(), QString("12"));
        QVERIFY(!reply["datas"].toObject()["VipTime"].toString().isEmpty());
        QCOMPARE(reply["datas"].toObject()["token"].toString().size(), 43);
    }

    void accountLoginRefusals_data()
    {
        QTest::addColumn<QUrlQuery>("query");
        QTest::newRow("wrong password") << Query({{"username", "13800138000"}, {"passwd", "demo12345"}});
        QTest::newRow("unknown account") << Query({{"username", "13000000000"}, {"passwd", "demo1234"}});
        // Query() encodes these characters. Unencoded, "a&b=c" would reach the service as two
        // parameters and not as one odd name.
        QTest::newRow("special characters") << Query({{"username", "a&b=c#d+e%f"}, {"passwd", "&#+%"}});
        QTest::newRow("no account") << Query({{"passwd", "demo1234"}});
        QTest::newRow("no password") << Query({{"username", "13800138000"}});
        // The number belongs to the member who signs in by QR code in qrLoginWithAPhoneNumber(); a
        // password login with it must be refused.
        QTest::newRow("WeChat-only user") << Query({{"username", DemoDataGenerator::kWeixinPhone}, {"passwd", "!"}});
    }

    void accountLoginRefusals()
    {
        QFETCH(QUrlQuery, query);
        const QJsonObject reply = client->GetJson("/user/login.php", query);
        QCOMPARE(reply["state"].toInt(), 2);
        QVERIFY2(IsUserWording(reply["mess"].toString()), qPrintable(reply["mess"].toString()));
        QVERIFY(!reply.contains("datas"));
    }

    void passwordsAreStoredAsSlowHashes()
    {
        const QByteArray stored = service->storedBytes();
        // Shows that the member's record really is in the searched bytes. Without this the next
        // check would also pass on an empty dump.
        QVERIFY(stored.contains("13800138000"));
        QVERIFY(!stored.contains("demo1234"));
    }

    void qrLoginWithAPhoneNumber()
    {
        const QJsonObject reply = QrLogin(DemoDataGenerator::kWeixinWithPhone);
        QCOMPARE(reply["state"].toInt(), 1);
        const QJsonObject datas = reply["datas"].toObject();
        // A missing key gives an undefined value, which is no string either, so this catches both
        // a lost key and a changed type. The key is the failure message.
        for (const char *key : {"phone", "vipNum", "w_name", "w_image", "vipTime", "w_opid", "token"})
            QVERIFY2(datas[key].isString(), key);
        QCOMPARE(datas["phone"].toString(), QString(DemoDataGenerator::kWeixinPhone));
        QCOMPARE(datas["w_opid"].toString(), QString(DemoDataGenerator::kWeixinWithPhone));
        // Only the path is used, because the client is already tied to the service's base address.
        QCOMPARE(client->Get(QUrl(datas["w_image"].toString()).path())->status, 200);
    }

    void qrPollErrors()
    {
        QCOMPARE(client->GetJson("/user/check_login.php", Query({{"uuid", "abc"}}))["state"].toInt(), 2);
        QCOMPARE(client->GetJson("/user/check_login.php")["state"].toInt(), 2);
        // Read through a variant as a 64-bit number, since QJsonValue::toInt() gives 0 for values
        // beyond the int range.
        const qint64 uuid = client->GetJson("/user/send_weixin.php")["datas"].toObject()["uuid"].toVariant().toLongLong();
        QCOMPARE(client->Get("/user/weixin_scan.php", Query({{"uuid", QString::number(uuid)}, {"key", "guess"}, {"wx", DemoDataGenerator::kWeixinNoPhone}}))->status, 404);
        // The scan with the wrong key must leave the session unfinished, so polling may not report
        // a sign-in.
        QVERIFY(client->GetJson("/user/check_login.php", Query({{"uuid", QString::number(uuid)}}))["state"].toInt() != 1);
    }

    // Takes a member without a phone through sign-in, code request, a wrong code, the right code
    // and a new sign-in. The order counts: the wrong code is tried while the right one is still
    // unused, which also shows that one wrong try does not spend it.
    void phoneBindingEndToEnd()
    {
        const QJsonObject before = QrLogin(DemoDataGenerator::kWeixinNoPhone);
        QCOMPARE(before["state"].toInt(), 1);
        const QString token = before["datas"].toObject()["token"].toString();
        QVERIFY(before["datas"].toObject()["phone"].toString().isEmpty());

        const QString phone = "13712345678";
        const httplib::Result sent = client->PostForm("/user/get_phone_code.php", Query({{"phone", phone}}));
        QCOMPARE(ServiceClient::Json(sent)["state"].toInt(), 1);
        const QString code = LatestCode(phone);
        // Checked before the body is searched: every text contains an empty code, so the next
        // check would fail for the wrong reason.
        QCOMPARE(code.size(), 6);
        QVERIFY(!QString::fromStdString(sent->body).contains(code));
        // Asking again at once is refused; the first code stays valid.
        QCOMPARE(client->PostJson("/user/get_phone_code.php", Query({{"phone", phone}}))["state"].toInt(), 2);

        // Differs from the real code in either case: a code of 000000 gives 111111, any other
        // gives 000000.
        const QString wrong = code == "000000" ? "111111" : "000000";
        const QJsonObject refused = Bind(phone, DemoDataGenerator::kWeixinNoPhone, wrong, token);
        QCOMPARE(refused["state"].toInt(), 2);
        QVERIFY(!refused["mess"].toString().isEmpty());
        const QJsonObject bound = Bind(phone, DemoDataGenerator::kWeixinNoPhone, code, token);
        QCOMPARE(bound["state"].toInt(), 1);
        QVERIFY(!bound["mess"].toString().isEmpty());
        // A used code does not bind twice.
        QCOMPARE(Bind(phone, DemoDataGenerator::kWeixinNoPhone, code, token)["state"].toInt(), 2);

        // A fresh sign-in shows what the service has stored, not just what the binding reply
        // claimed. Its token must then open a member request made under the new number.
        const QJsonObject after = QrLogin(DemoDataGenerator::kWeixinNoPhone);
        QCOMPARE(after["datas"].toObject()["phone"].toString(), phone);
        const QString afterToken = after["datas"].toObject()["token"].toString();
        QCOMPARE(ServiceClient::Json(client->Get("/authorshoulu/get_all_user_author_count.php", Query({{"phone", phone}}),
                                                 MemberSignIn::Bearer(afterToken)))["state"].toInt(), 1);
    }

    void codesStopWorkingAfterFiveWrongTries()
    {
        const QString phone = "13598765432";
        QCOMPARE(client->PostJson("/user/get_phone_code.php", Query({{"phone", phone}}))["state"].toInt(), 1);
        const QString code = LatestCode(phone);
        const QString wrong = code == "000000" ? "111111" : "000000";
        const QString token = WithPhoneToken();
        // The words are compared because other refusals answer with state 2 as well; this ties
        // each of the five tries to the wrong-code answer.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(Bind(phone, DemoDataGenerator::kWeixinWithPhone, wrong, token)["mess"].toString(), QStringLiteral("验证码错误"));
        QCOMPARE(Bind(phone, DemoDataGenerator::kWeixinWithPhone, code, token)["state"].toInt(), 2);
    }

    void aPhoneOfAnotherMemberIsNotTaken()
    {
        const QString phone = "13800138000";
        QCOMPARE(client->PostJson("/user/get_phone_code.php", Query({{"phone", phone}}))["state"].toInt(), 1);
        // The code is the one just sent to this number, so a wrong code cannot be the reason for
        // the refusal.
        const QJsonObject reply = Bind(phone, DemoDataGenerator::kWeixinWithPhone, LatestCode(phone), WithPhoneToken());
        QCOMPARE(reply["state"].toInt(), 2);
        // Signs in again to see that the member's own number is still stored; the refusal alone
        // would not show that.
        QCOMPARE(QrLogin(DemoDataGenerator::kWeixinWithPhone)["datas"].toObject()["phone"].toString(), QString(DemoDataGenerator::kWeixinPhone));
    }

    void aBoundPhoneIsNeverReplaced()
    {
        // No other test in this class uses this number, so no earlier code request or binding
        // stands in the way.
        const QString phone = "13611112222";
        QCOMPARE(client->PostJson("/user/get_phone_code.php", Query({{"phone", phone}}))["state"].toInt(), 1);
        const QJsonObject reply = Bind(phone, DemoDataGenerator::kWeixinWithPhone, LatestCode(phone), WithPhoneToken());
        QCOMPARE(reply["state"].toInt(), 2);
        QVERIFY(IsUserWording(reply["mess"].toString()));
        QCOMPARE(QrLogin(DemoDataGenerator::kWeixinWithPhone)["datas"].toObject()["phone"].toString(), QString(DemoDataGenerator::kWeixinPhone));
    }

    void malformedPhoneRequestsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QUrlQuery>("form");
        QTest::newRow("no phone") << "/user/get_phone_code.php" << QUrlQuery();
        QTest::newRow("short") << "/user/get_phone_code.php" << Query({{"phone", "123"}});
        // Query() sends the plus as %2B. A bare plus in a form body is read as a space, and the
        // row would test a different value.
        QTest::newRow("plus sign") << "/user/get_phone_code.php" << Query({{"phone", "+8613800138000"}});
        QTest::newRow("letters") << "/user/get_phone_code.php" << Query({{"phone", "1380013800a"}});
        QTest::newRow("bind without code") << "/user/bingphone.php" << Query({{"phone", "13712345678"}, {"weixin_account", "x"}});
        QTest::newRow("bind without phone") << "/user/bingphone.php" << Query({{"weixin_account", "x"}, {"verification", "123456"}});
        QTest::newRow("bind unknown WeChat") << "/user/bingphone.php" << Query({{"phone", "13712345678"}, {"weixin_account", "nobody"}, {"verification", "123456"}});
    }

    void malformedPhoneRequestsAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QUrlQuery, form);
        const QJsonObject reply = client->PostJson(path, form);
        QCOMPARE(reply["state"].toInt(), 2);
        QVERIFY2(IsUserWording(reply["mess"].toString()), qPrintable(reply["mess"].toString()));
    }
};

// Supplies main(), which returns kSkippedExitCode before TestAccounts is created when LocalService
// reports its database as unavailable.
BRINDLEX_SERVICE_TEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
