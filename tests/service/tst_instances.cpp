// Two brindlex-service instances on one PostgreSQL database, as an operator
// runs them behind a load balancer: whatever one instance was told, the
// other knows, because it lives in the database and nowhere else.
#include "ServiceTestMain.h"
#include "DemoDataGenerator.h"
#include "LocalService.h"
#include "MemberSignIn.h"
#include "ServiceClient.h"

#include <QtTest>

#include <memory>

// Starts two services on a shared database, the second told to use that of the first, and gives
// each its own HTTP client. Each test then splits its steps between the two clients, so it can
// pass only if state written through one service is read by the other. The tests share the demo
// member and run in declaration order. What they change stays changed: a follow is removed, a
// phone code is requested and an account is held after failed passwords.
class TestInstances : public QObject
{
    Q_OBJECT

private:
    // Declared before the service that borrows its database. Members are destroyed in reverse
    // order, so both clients and the second service are gone before this one stops.
    std::unique_ptr<LocalService> first;
    std::unique_ptr<LocalService> second;
    std::unique_ptr<ServiceClient> one;
    std::unique_ptr<ServiceClient> other;

    // The member is identified by the bearer token alone, since the query is empty. A reply with
    // state 1 therefore shows that the asked instance accepts the token.
    QJsonObject FollowCount(ServiceClient &client, const QString &token)
    {
        return ServiceClient::Json(client.Get("/authorshoulu/get_all_user_author_count.php", QUrlQuery(), MemberSignIn::Bearer(token)));
    }

private slots:
    void initTestCase()
    {
        first = std::make_unique<LocalService>();
        QVERIFY2(first->isReady(), qPrintable(first->errorString()));
        LocalService::Options options;
        options.shareDatabaseOf = first.get();
        second = std::make_unique<LocalService>(options);
        QVERIFY2(second->isReady(), qPrintable(second->errorString()));
        // With equal addresses both clients would talk to the same instance, and the tests below
        // would pass without proving anything.
        QVERIFY(first->baseUrl() != second->baseUrl());
        one = std::make_unique<ServiceClient>(first->baseUrl());
        other = std::make_unique<ServiceClient>(second->baseUrl());
    }

    // The code is created on the first instance, polled on the second, scanned on the first and
    // collected on the second. The polled state goes from 0 (not scanned) to 1 (signed in, with
    // token) to 2 (already handed out).
    void qrSignInThroughOneIsAnsweredByTheOther()
    {
        const QJsonObject qr = one->GetJson("/user/send_weixin.php");
        QCOMPARE(qr["state"].toInt(), 1);
        // Read through a variant as 64 bits, because toInt() returns 0 for a number that does not
        // fit an int.
        const qint64 uuid = qr["datas"].toObject()["uuid"].toVariant().toLongLong();
        const QUrlQuery poll = Query({{"uuid", QString::number(uuid)}});
        // The QR picture is served by either instance.
        QCOMPARE(other->Get(QString("/user/qrcode/%1.png").arg(uuid))->status, 200);
        QCOMPARE(other->GetJson("/user/check_login.php", poll)["state"].toInt(), 0);

        const QString key = MemberSignIn::ScanKey(*first, uuid);
        QVERIFY(!key.isEmpty());
        QCOMPARE(one->Get("/user/weixin_scan.php", Query({{"uuid", QString::number(uuid)}, {"key", key},
                                                            {"wx", DemoDataGenerator::kWeixinWithPhone}}))->status, 200);
        const QJsonObject signedIn = other->GetJson("/user/check_login.php", poll);
        QCOMPARE(signedIn["state"].toInt(), 1);
        QCOMPARE(signedIn["datas"].toObject()["phone"].toString(), QString(DemoDataGenerator::kWeixinPhone));
        const QString token = signedIn["datas"].toObject()["token"].toString();
        QCOMPARE(token.size(), 43);
        // Handed out once, by whichever instance is asked.
        QCOMPARE(one->GetJson("/user/check_login.php", poll)["state"].toInt(), 2);

        // The token of a sign-in on the second is honoured by the first.
        QCOMPARE(FollowCount(*one, token)["state"].toInt(), 1);
        QCOMPARE(FollowCount(*other, token)["state"].toInt(), 1);
    }

    void aPasswordSignInIsKnownToBoth()
    {
        const QString token = MemberSignIn::PasswordToken(*other, "13800138000", "demo1234");
        QVERIFY(!token.isEmpty());
        const QJsonObject count = FollowCount(*one, token);
        QCOMPARE(count["state"].toInt(), 1);
        // This runs before the next test removes one of this member's follows.
        QVERIFY(count["mess"].toInt() >= 1);
    }

    void followsWrittenThroughOneAreListedByTheOther()
    {
        const QString token = MemberSignIn::PasswordToken(*one, "13800138000", "demo1234");
        const QUrlQuery member = Query({{"phone", "13800138000"}, {"vipTime", "12"}});
        // Posts the list form for one client and returns the array of authors. It adds pageCount
        // to a copy, so the delete request below can start from the same unchanged member fields.
        const auto authors = [&](ServiceClient &client) {
            QUrlQuery form = member;
            form.addQueryItem("pageCount", "1");
            return ServiceClient::Json(client.Raw().Post(ServiceClient::Target("/authorshoulu/get_all_user_author.php"),
                                                         MemberSignIn::Bearer(token), form.toString(QUrl::FullyEncoded).toStdString(),
                                                         "application/x-www-form-urlencoded"))["mess"].toArray();
        };
        const int before = authors(*other).size();
        QVERIFY(before >= 1);
        // The id is expected as a JSON string. For a number toString() would return an empty
        // string, and the delete request would name no author.
        const QString removed = authors(*one).first().toObject()["id"].toString();
        QUrlQuery form = member;
        form.addQueryItem("authorId", removed);
        QCOMPARE(ServiceClient::Json(one->Raw().Post(ServiceClient::Target("/authorshoulu/delete_author_user.php"),
                                                     MemberSignIn::Bearer(token), form.toString(QUrl::FullyEncoded).toStdString(),
                                                     "application/x-www-form-urlencoded"))["state"].toInt(), 1);
        QCOMPARE(authors(*other).size(), before - 1);
    }

    // Limits that stop guessing and message floods count every instance's
    // requests together: spreading them over instances gains nothing.
    void phoneCodeLimitsSpanInstances()
    {
        // No other test here uses this number, so the first request meets no earlier limit.
        const QString phone = "13755556666";
        QCOMPARE(one->PostJson("/user/get_phone_code.php", Query({{"phone", phone}}))["state"].toInt(), 1);
        const QJsonObject again = other->PostJson("/user/get_phone_code.php", Query({{"phone", phone}}));
        QCOMPARE(again["state"].toInt(), 2);
        QCOMPARE(again["mess"].toString(), QStringLiteral("发送过于频繁，请稍后再试"));
    }

    // The five failures alternate: tries 0, 2 and 4 go to the first instance, 1 and 3 to the
    // second. Neither has seen five itself, yet both refuse the next try. The second refusal still
    // says one minute, so a refused try does not lengthen the wait.
    void failedPasswordsCountOnEveryInstance()
    {
        const QString account = "13000000001";
        for (int i = 0; i < 5; ++i) {
            ServiceClient &client = i % 2 == 0 ? *one : *other;
            QCOMPARE(client.GetJson("/user/login.php", Query({{"username", account}, {"passwd", "wrong"}}))["mess"].toString(),
                     QStringLiteral("帐号或密码错误"));
        }
        for (ServiceClient *client : {one.get(), other.get()}) {
            QCOMPARE(client->GetJson("/user/login.php", Query({{"username", account}, {"passwd", "wrong"}}))["mess"].toString(),
                     QStringLiteral("密码错误次数过多，请1分钟后再试"));
        }
    }
};

BRINDLEX_SERVICE_TEST_MAIN(TestInstances)
#include "tst_instances.moc"
