// Member requests of brindlex-service prove who sends them: the token of a
// sign-in, sent as "Authorization: Bearer …", must be live and the named
// member's own. Sign-in itself is limited in failed tries.
#include "ServiceTestMain.h"
#include "DemoDataGenerator.h"
#include "LocalService.h"
#include "MemberSignIn.h"
#include "ServiceClient.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace MemberSignIn;

namespace {

const QString kPhone = "13800138000";
const QString kPassword = "demo1234";
const qint64 kDay = 24 * 3600;

// The values index the tokens array, so they start at 0 and the array must grow with them.
enum Member { Demo, WeChat };

struct Tokens
{
    QString good;     // first sign-in
    QString expired;  // a later sign-in, left idle for 31 days
};

} // namespace

// The member column of the test table keeps Member in a QVariant. The macro specialises a global
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Member)

class TestTokens : public QObject
{
    Q_OBJECT

private:
    // Declared before the client, so destroyed after it. Both are made once in initTestCase and
    // shared, so what one test changes (followed authors, a bound phone) the later ones see.
    std::unique_ptr<LocalService> service;
    std::unique_ptr<ServiceClient> client;
    Tokens tokens[2];

    // The tests here count tries and check tokens, not what a password hash
    // costs: some thirty sign-ins with the real cost took seconds.
    static LocalService::Options CheapHashes()
    {
        return LocalService::Options{true, QString(), {"--hash-iterations", "1000"}};
    }

    // Each request that carries a token goes through here. GET puts the values in the query; any
    // other method name becomes a POST with the same values as a form body.
    QJsonObject Send(const QString &method, const QString &path, const QUrlQuery &values, const QString &token)
    {
        const httplib::Headers headers = Bearer(token);
        if (method == "GET")
            return ServiceClient::Json(client->Get(path, values, headers));
        return ServiceClient::Json(client->Raw().Post(ServiceClient::Target(path), headers,
                                                      values.toString(QUrl::FullyEncoded).toStdString(),
                                                      "application/x-www-form-urlencoded"));
    }

    // Gives an empty string when the outbox cannot be opened or has no line for the phone, so the
    // code must be requested before the call.
    QString LatestCode(const QString &phone)
    {
        QFile outbox(service->outboxFile());
        if (!outbox.open(QIODevice::ReadOnly))
            return QString();
        // Later matches overwrite earlier ones, so the last line for the phone wins. Only the text
        // from the third tab-separated field on is searched: of the fields x, 13755556666 and
        // "code 123456" that is "code 123456". In the whole line, the first six digits of the
        // phone would match.
        QString code;
        for (const QString &line : QString::fromUtf8(outbox.readAll()).split('\n'))
            if (line.contains("\t" + phone + "\t"))
                code = QRegularExpression("(\\d{6})").match(line.section('\t', 2)).captured(1);
        return code;
    }

    QJsonObject FirstVideo(const QString &platform)
    {
        return client->GetJson("/get_new_video.php", Query({{"pingtai", platform}}))["mess"].toObject()["article"].toArray()[0].toObject();
    }

private slots:
    void initTestCase()
    {
        service = std::make_unique<LocalService>(CheapHashes());
        QVERIFY2(service->isReady(), qPrintable(service->errorString()));
        client = std::make_unique<ServiceClient>(service->baseUrl());

        // The same member signs in twice: the earlier token has to stay live beside the later one,
        // and only the later one is aged below.
        tokens[Demo].good = PasswordToken(*client, kPhone, kPassword);
        tokens[Demo].expired = PasswordToken(*client, kPhone, kPassword);
        tokens[WeChat].good = QrToken(*client, *service, DemoDataGenerator::kWeixinNoPhone);
        tokens[WeChat].expired = QrToken(*client, *service, DemoDataGenerator::kWeixinNoPhone);
        for (const Tokens &member : tokens) {
            QCOMPARE(member.good.size(), 43); // 256 bits, base64url
            QVERIFY(member.good != member.expired);
            QVERIFY(IdleToken(*service, member.expired, 31 * kDay));
        }
    }

    // QtTest calls this once before the first row is tested, then runs the rows in this order.
    // Lookups such as FirstVideo therefore see the service before a row has changed it.
    void everyMemberRequestNeedsTheMembersOwnLiveToken_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QUrlQuery>("values");
        QTest::addColumn<Member>("member");

        const auto named = [](std::initializer_list<std::pair<QString, QString>> more) {
            QUrlQuery query = Query(more);
            query.addQueryItem("phone", kPhone);
            query.addQueryItem("vipTime", "12");
            return query;
        };
        const QString newPhone = "13755556666";
        QCOMPARE(client->PostJson("/user/get_phone_code.php", Query({{"phone", newPhone}}))["state"].toInt(), 1);

        QTest::newRow("author crawl") << "POST" << "/piliang/get_new_author_info.php"
                                      << named({{"url", FirstVideo("1")["url"].toString()}}) << Demo;
        // Names nobody: the token's own member is whose count it is (below).
        QTest::newRow("author page count") << "GET" << "/authorshoulu/get_all_user_author_count.php" << QUrlQuery() << Demo;
        QTest::newRow("author page count by phone") << "GET" << "/authorshoulu/get_all_user_author_count.php"
                                                    << Query({{"phone", kPhone}}) << Demo;
        QTest::newRow("followed authors") << "POST" << "/authorshoulu/get_all_user_author.php" << named({{"pageCount", "1"}}) << Demo;
        QTest::newRow("followed videos") << "GET" << "/authorshoulu/get_all_user_video.php" << Query({{"phone", kPhone}}) << Demo;
        QTest::newRow("follow") << "POST" << "/authorshoulu/add_author_user.php"
                                << named({{"authorUrl", FirstVideo("3")["url"].toString()}, {"authorTag", "娱乐|"}}) << Demo;
        // FOLLOWED is no id: the test replaces it when the row runs, with the first author then on
        // the member's list. That list is not settled while the table is being built, as the
        // follow row above still has to run.
        QTest::newRow("unfollow") << "POST" << "/authorshoulu/delete_author_user.php"
                                  << named({{"authorId", "FOLLOWED"}}) << Demo;
        // The only row of the WeChat member. Its one code is sent five times, four times with a
        // refused token and then with the good one, so a refusal must not use it up.
        QTest::newRow("phone binding") << "POST" << "/user/bingphone.php"
                                       << Query({{"phone", newPhone}, {"weixin_account", DemoDataGenerator::kWeixinNoPhone},
                                                 {"verification", LatestCode(newPhone)}})
                                       << WeChat;
    }

    // Sends the same values with each bad token and then with the good one. As only the token
    // differs, the final success shows that the refusals were not due to a faulty form. They come
    // first because a served follow, unfollow or binding changes the data.
    void everyMemberRequestNeedsTheMembersOwnLiveToken()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QUrlQuery, values);
        QFETCH(Member, member);
        if (values.queryItemValue("authorId") == "FOLLOWED") {
            const QJsonObject list = Send("POST", "/authorshoulu/get_all_user_author.php",
                                          Query({{"phone", kPhone}, {"vipTime", "12"}, {"pageCount", "1"}}), tokens[Demo].good);
            values.removeAllQueryItems("authorId");
            values.addQueryItem("authorId", list["mess"].toArray()[0].toObject()["id"].toString());
        }
        const Member other = member == Demo ? WeChat : Demo;

        // The last token has the length and alphabet of a real one, so its shape gives no reason
        // to refuse it.
        const struct { const char *name; QString token; } refused[] = {
            {"no token", QString()},
            {"another member's token", tokens[other].good},
            {"an expired token", tokens[member].expired},
            {"a token of no sign-in", QString(43, 'A')},
        };
        for (const auto &attempt : refused) {
            // A request without values names nobody, so another member's token is valid there and
            // would be served with that member's own count. Only the plain page count row is like
            // this.
            if (values.isEmpty() && attempt.token == tokens[other].good)
                continue;
            const QJsonObject reply = Send(method, path, values, attempt.token);
            QVERIFY2(reply["state"].toInt() == 2, attempt.name);
            QVERIFY2(reply["mess"].toString() == QStringLiteral("登录已失效，请重新登录"), attempt.name);
            QVERIFY2(!reply.contains("datas"), attempt.name);
        }
        const QJsonObject served = Send(method, path, values, tokens[member].good);
        QVERIFY2(served["state"].toInt() == 1, qPrintable(served["mess"].toVariant().toString()));
    }

    void theCountWithoutAPhoneIsTheTokensMembers()
    {
        // Ten authors make a page: the demo member follows more than ten, 小林 nobody.
        const QString path = "/authorshoulu/get_all_user_author_count.php";
        const QJsonArray videos = client->GetJson("/get_new_video.php", Query({{"pingtai", "0"}, {"CrawleNumStr", "300"}}))["mess"].toObject()["article"].toArray();
        // The count is asked before each follow, so the loop ends once an eleventh author opens
        // the second page. If the videos run out first, the comparison after the loop fails.
        for (const QJsonValue &video : videos) {
            if (Send("GET", path, QUrlQuery(), tokens[Demo].good)["mess"].toInt() == 2)
                break;
            Send("POST", "/authorshoulu/add_author_user.php",
                 Query({{"phone", kPhone}, {"vipTime", "12"}, {"authorUrl", video["url"].toString()}}), tokens[Demo].good);
        }
        QCOMPARE(Send("GET", path, QUrlQuery(), tokens[Demo].good)["mess"].toInt(), 2);
        // Following nobody still makes one page, not zero. The binding row ran earlier and gave
        // this member a phone; the token from before it must still work, since a refusal has text
        // in mess, which toInt reads as 0.
        QCOMPARE(Send("GET", path, QUrlQuery(), tokens[WeChat].good)["mess"].toInt(), 1);
    }

    void aWrongMemberNumberIsRefusedEvenWithAGoodToken()
    {
        const QJsonObject reply = Send("POST", "/authorshoulu/get_all_user_author.php",
                                       Query({{"phone", kPhone}, {"vipTime", "13"}, {"pageCount", "1"}}), tokens[Demo].good);
        QCOMPARE(reply["state"].toInt(), 2);
        QVERIFY(IsUserWording(reply["mess"].toString()));
    }

    // Signs in anew so that the shared tokens keep their age. The two idle spans add up to 58
    // days, so the second success is possible only if the use in between renewed the token.
    void tokensLapseOnlyAfterThirtyIdleDays()
    {
        const QString token = PasswordToken(*client, kPhone, kPassword);
        QVERIFY(IdleToken(*service, token, 29 * kDay));
        const QUrlQuery list = Query({{"phone", kPhone}, {"vipTime", "12"}, {"pageCount", "1"}});
        QCOMPARE(Send("POST", "/authorshoulu/get_all_user_author.php", list, token)["state"].toInt(), 1);
        // That use counts: the token is fresh again.
        QVERIFY(IdleToken(*service, token, 29 * kDay));
        QCOMPARE(Send("POST", "/authorshoulu/get_all_user_author.php", list, token)["state"].toInt(), 1);
        // Other devices' sign-ins are untouched by a new one.
        QCOMPARE(Send("POST", "/authorshoulu/get_all_user_author.php", list, tokens[Demo].good)["state"].toInt(), 1);
    }

    void bindingWithAStrangersTokenIsRefused()
    {
        const QString phone = "13744447777";
        QCOMPARE(client->PostJson("/user/get_phone_code.php", Query({{"phone", phone}}))["state"].toInt(), 1);
        const QUrlQuery form = Query({{"phone", phone}, {"weixin_account", DemoDataGenerator::kWeixinWithPhone},
                                      {"verification", LatestCode(phone)}});
        const QString stranger = QrToken(*client, *service, DemoDataGenerator::kWeixinNoPhone);
        // An empty token would be refused with the same words as a stranger's, and the test would
        // pass without having tried one.
        QVERIFY(!stranger.isEmpty());
        const QJsonObject reply = Send("POST", "/user/bingphone.php", form, stranger);
        QCOMPARE(reply["state"].toInt(), 2);
        QCOMPARE(reply["mess"].toString(), QStringLiteral("登录已失效，请重新登录"));
    }

    // Plays both sides of a QR sign-in: the program asks for a code, the phone reports the scan
    // with the matching key, and the program asks for the result. The scan must come before the
    // first check_login, which hands out the token.
    void aQrSignInIsHandedOutOnce()
    {
        const QJsonObject qr = client->GetJson("/user/send_weixin.php");
        // Going through a 64-bit integer gives plain digits, whether the reply holds the uuid as a
        // number or as a string.
        const QString uuid = QString::number(qr["datas"].toObject()["uuid"].toVariant().toLongLong());
        const QString key = ScanKey(*service, uuid.toLongLong());
        QCOMPARE(client->Get("/user/weixin_scan.php", Query({{"uuid", uuid}, {"key", key}, {"wx", DemoDataGenerator::kWeixinWithPhone}}))->status, 200);
        const QJsonObject first = client->GetJson("/user/check_login.php", Query({{"uuid", uuid}}));
        QCOMPARE(first["state"].toInt(), 1);
        QVERIFY(!first["datas"].toObject()["token"].toString().isEmpty());
        const QJsonObject again = client->GetJson("/user/check_login.php", Query({{"uuid", uuid}}));
        QCOMPARE(again["state"].toInt(), 2);
        QVERIFY(!again.contains("datas"));
    }

    void tokensAreStoredOnlyHashed()
    {
        const QByteArray bytes = service->storedBytes();
        // Makes sure the bytes really hold member data; an empty result would pass the token check
        // below.
        QVERIFY(bytes.contains("13800138000"));
        for (const Tokens &member : tokens)
            QVERIFY(!bytes.contains(member.good.toLatin1()));
    }

    void openRequestsStayOpen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QUrlQuery>("query");
        QTest::newRow("catalogue") << "/get_new_video.php" << Query({{"pingtai", "1"}});
        QTest::newRow("export vocabulary") << "/export/get_all_tag.php" << QUrlQuery();
        QTest::newRow("version") << "/version/down_update.php" << QUrlQuery();
        QTest::newRow("QR code") << "/user/send_weixin.php" << QUrlQuery();
        QTest::newRow("analysis") << "/get_jiexi.php" << Query({{"url", FirstVideo("2")["url"].toString()}});
    }

    void openRequestsStayOpen()
    {
        QFETCH(QString, path);
        QFETCH(QUrlQuery, query);
        const QJsonObject reply = client->GetJson(path, query);
        QVERIFY2(reply["state"].toInt() == 1 || reply.contains("video"), qPrintable(path));
    }

    void failedPasswordTriesAreLimited()
    {
        // A service of its own: the limit holds for this client's address.
        LocalService fresh(CheapHashes());
        QVERIFY2(fresh.isReady(), qPrintable(fresh.errorString()));
        ServiceClient own(fresh.baseUrl());
        const auto login = [&own](const QString &account, const QString &password) {
            return own.GetJson("/user/login.php", Query({{"username", account}, {"passwd", password}}));
        };

        // A success forgives earlier failures.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(login(kPhone, "wrong")["state"].toInt(), 2);
        // Four failures stay below the limit of five, so this password is still checked. Its
        // success must clear the count: otherwise the next loop would reach five at its first try
        // and be held at its second.
        QCOMPARE(login(kPhone, kPassword)["state"].toInt(), 1);

        for (int i = 0; i < 5; ++i)
            QCOMPARE(login(kPhone, "wrong")["mess"].toString(), QStringLiteral("帐号或密码错误"));
        // The right password is refused too, so the reply tells a guesser nothing while the hold
        // lasts.
        const QJsonObject held = login(kPhone, kPassword);
        QCOMPARE(held["state"].toInt(), 2);
        QCOMPARE(held["mess"].toString(), QStringLiteral("密码错误次数过多，请1分钟后再试"));
        QVERIFY(!held.contains("datas"));
        // The platform login pages check the same passwords and are held back alike.
        const httplib::Result page = own.PostForm("/platform/kuaishou/login.php", Query({{"account", kPhone}, {"password", kPassword}}));
        QCOMPARE(page->status, 200);
        QVERIFY(page->get_header_value("Set-Cookie").empty());
        QVERIFY(QString::fromStdString(page->body).contains(QStringLiteral("密码错误次数过多")));

        // Guessing across many accounts from one address runs into the address limit.
        int refusedAsWrong = 0;
        for (int i = 0; i < 20; ++i) {
            // Padding to four digits gives the accounts 13000000000 to 13000000019. Each is tried
            // once, too seldom for a limit of its own.
            const QJsonObject reply = login(QString("1300000%1").arg(i, 4, 10, QChar('0')), "guess");
            if (reply["mess"].toString() == QStringLiteral("帐号或密码错误"))
                ++refusedAsWrong;
            else
                QVERIFY2(reply["mess"].toString().startsWith(QStringLiteral("登录失败次数过多，请")), qPrintable(reply["mess"].toString()));
        }
        // The address is held after 5 + 15 = 20 failures, and the last five guesses get the other
        // message. The four failures forgiven earlier are not in this sum, nor are the tries
        // refused during the hold.
        QCOMPARE(refusedAsWrong, 15); // 5 already counted against the demo account
    }
};

BRINDLEX_SERVICE_TEST_MAIN(TestTokens)
#include "tst_tokens.moc"
