// The limits on password guessing under attack: simultaneous guesses, guesses
// spread over many addresses, forwarded addresses from proxies, the owner's
// device token while the account is held, and a try that cannot be recorded.
// The service's clock is moved by the test (test mode), so waits of minutes
// are checked exactly and at once.
#include "ServiceTestMain.h"
#include "LocalService.h"
#include "MemberSignIn.h"
#include "ServiceClient.h"

#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString kPhone = "13800138000";
const QString kPassword = "demo1234";

struct Guess
{
    QString account;
    QString password;
    QString forwardedFor;  // X-Forwarded-For, none when empty
    QString device;
};

QJsonObject SignIn(const QString &baseUrl, const Guess &guess)
{
    ServiceClient client(baseUrl);
    QUrlQuery query = Query({{"username", guess.account}, {"passwd", guess.password}});
    if (!guess.device.isEmpty())
        query.addQueryItem("device", guess.device);
    httplib::Headers headers;
    if (!guess.forwardedFor.isEmpty())
        headers.emplace("X-Forwarded-For", guess.forwardedFor.toStdString());
    return ServiceClient::Json(client.Get("/user/login.php", query, headers));
}

// What became of each try: "signed_in", or the refusal's error code.
QString Outcome(const QJsonObject &reply)
{
    if (reply["state"].toInt() == 1)
        return "signed_in";
    return reply.isEmpty() ? QString("no_reply") : reply["error"].toString();
}

// Sends every guess at the same moment, each on a connection of its own,
// and counts the outcomes.
std::map<QString, int> Burst(const QString &baseUrl, const std::vector<Guess> &guesses)
{
    std::mutex mutex;
    std::condition_variable go;
    bool started = false;
    int ready = 0;
    std::map<QString, int> outcomes;
    std::vector<std::thread> senders;
    for (const Guess &guess : guesses) {
        senders.emplace_back([&, guess] {
            ServiceClient client(baseUrl);
            // Connect first, so the requests leave together (a burst of new
            // connections is tested in service_connections).
            client.Raw().set_keep_alive(true);
            for (int tries = 0; tries < 10; ++tries)
                if (client.GetJson("/user/check_login.php", Query({{"uuid", "1"}}))["error"].toString() == "unknown_qr")
                    break;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                go.notify_all();
                go.wait(lock, [&] { return started; });
            }
            const QUrlQuery query = Query({{"username", guess.account}, {"passwd", guess.password}});
            const QString outcome = Outcome(ServiceClient::Json(client.Get("/user/login.php", query)));
            std::lock_guard<std::mutex> lock(mutex);
            ++outcomes[outcome];
        });
    }
    // Every sender connected and warmed up (or given up on it), then all go.
    {
        std::unique_lock<std::mutex> lock(mutex);
        go.wait(lock, [&] { return ready == int(guesses.size()); });
        started = true;
    }
    go.notify_all();
    for (std::thread &sender : senders)
        sender.join();
    return outcomes;
}

QString Describe(const std::map<QString, int> &outcomes)
{
    QStringList parts;
    for (const auto &outcome : outcomes)
        parts << QString("%1=%2").arg(outcome.first).arg(outcome.second);
    return parts.join(", ");
}

} // namespace

class TestThrottle : public QObject
{
    Q_OBJECT

private:
    LocalService *service = nullptr;

    QJsonObject Try(const Guess &guess) { return SignIn(service->baseUrl(), guess); }

    void Advance(qint64 seconds)
    {
        QCOMPARE(ServiceClient(service->baseUrl()).GetJson("/test/clock", Query({{"advance", QString::number(seconds)}}))["state"].toInt(), 1);
    }

    // A password check costs what it costs in use (0.1 s here), so a burst
    // piles up behind the checks in flight as it would. Tests that check
    // dozens of passwords one after another (60 in forwardedAddresses) use
    // cheap hashes instead: the limits count tries, not their cost.
    enum class Cost { Real, Cheap };
    static QStringList CostArguments(Cost cost)
    {
        return cost == Cost::Cheap ? QStringList{"--hash-iterations", "1000"} : QStringList{};
    }

    // The tests share a service behind a trusted proxy (127.0.0.1) for each
    // cost; each starts a day later on the service's clock, when every
    // earlier try is forgotten. Other options get a service of their own.
    std::unique_ptr<LocalService> shared[2];
    std::unique_ptr<LocalService> own;

    void StartService(Cost cost, const QStringList &arguments = {})
    {
        if (!arguments.isEmpty()) {
            own = std::make_unique<LocalService>(LocalService::Options{true, QString(), arguments + CostArguments(cost)});
            service = own.get();
            QVERIFY2(service->isReady(), qPrintable(service->errorString()));
            return;
        }
        std::unique_ptr<LocalService> &sharedOfCost = shared[int(cost)];
        if (!sharedOfCost)
            sharedOfCost = std::make_unique<LocalService>(
                LocalService::Options{true, QString(), QStringList{"--trusted-proxy", "127.0.0.1"} + CostArguments(cost)});
        service = sharedOfCost.get();
        QVERIFY2(service->isReady(), qPrintable(service->errorString()));
        Advance(25 * 3600);
    }

private slots:
    void cleanup() { own.reset(); }

    void simultaneousGuessesAreCheckedFiveAtMost()
    {
        StartService(Cost::Real);
        // The wait counts from the last failure's reservation; on a busy
        // machine the burst itself takes seconds of it.
        QElapsedTimer sinceFailure;
        sinceFailure.start();
        const std::vector<Guess> guesses(100, Guess{kPhone, "wrong"});
        const std::map<QString, int> outcomes = Burst(service->baseUrl(), guesses);
        QVERIFY2(outcomes.size() == 2, qPrintable(Describe(outcomes)));
        QCOMPARE(outcomes.at("wrong_password"), 5);
        QCOMPARE(outcomes.at("too_many_failures"), 95);

        // Held, the right password is not checked either; the reply says how
        // long to wait, and each further failure doubles the wait.
        QJsonObject held = Try({kPhone, kPassword});
        QCOMPARE(Outcome(held), QString("too_many_failures"));
        QCOMPARE(held["mess"].toString(), QStringLiteral("密码错误次数过多，请1分钟后再试"));
        auto waitIsLeftOf = [&sinceFailure](const QJsonObject &reply, int delay) {
            const int wait = reply["wait"].toInt();
            return wait <= delay && wait >= delay - 1 - int(sinceFailure.elapsed() / 1000);
        };
        QVERIFY2(waitIsLeftOf(held, 60), qPrintable(QString::number(held["wait"].toInt())));
        Advance(61);
        sinceFailure.restart();
        QCOMPARE(Outcome(Try({kPhone, "wrong"})), QString("wrong_password"));
        held = Try({kPhone, kPassword});
        QCOMPARE(held["mess"].toString(), QStringLiteral("密码错误次数过多，请2分钟后再试"));
        QVERIFY2(waitIsLeftOf(held, 120), qPrintable(QString::number(held["wait"].toInt())));
        Advance(121);
        QCOMPARE(Outcome(Try({kPhone, kPassword})), QString("signed_in"));
    }

    // A right password sent among the guesses checks no more of them and
    // does not wipe out the burst's failures.
    void aRightPasswordInABurstLetsNoMoreGuessesThrough()
    {
        StartService(Cost::Real);
        std::vector<Guess> guesses(60, Guess{kPhone, "wrong"});
        guesses[3].password = kPassword;
        const std::map<QString, int> outcomes = Burst(service->baseUrl(), guesses);
        const int wrong = outcomes.count("wrong_password") ? outcomes.at("wrong_password") : 0;
        const int signedIn = outcomes.count("signed_in") ? outcomes.at("signed_in") : 0;
        QVERIFY2(wrong <= 5 && wrong + signedIn >= 5 && !outcomes.count("database") && !outcomes.count("no_reply"),
                 qPrintable(Describe(outcomes)));
        // Whatever the order, no more than five wrong passwords are checked
        // before a wait.
        int wrongAfter = 0;
        while (Outcome(Try({kPhone, "wrong"})) == "wrong_password")
            ++wrongAfter;
        QVERIFY2(wrong + wrongAfter <= 5, qPrintable(QString("%1 + %2").arg(wrong).arg(wrongAfter)));
    }

    // Guessing spread over many addresses (through a trusted proxy, so each
    // is believed) still counts against the one account.
    void guessesFromManyAddressesShareTheAccountLimit()
    {
        StartService(Cost::Cheap);
        int checked = 0;
        for (int i = 1; i <= 40; ++i) {
            const QString outcome = Outcome(Try({kPhone, "wrong", QString("10.0.0.%1").arg(i)}));
            QVERIFY2(outcome == "wrong_password" || outcome == "too_many_failures", qPrintable(outcome));
            checked += outcome == "wrong_password" ? 1 : 0;
        }
        QCOMPARE(checked, 5);
    }

    void forwardedAddresses_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("forwardedFor");
        QTest::addColumn<QString>("sameClient");
        QTest::addColumn<QString>("otherClient");
        // The proxy appends what it saw; what the client wrote left of it is not believed.
        QTest::newRow("trusted proxy") << true << "10.1.1.1" << "6.6.6.6, 10.1.1.1" << "10.1.1.1, 10.1.1.2";
        // Hops that are trusted proxies themselves are passed over.
        QTest::newRow("two trusted hops") << true << "10.1.1.1, 127.0.0.1" << "10.1.1.1" << "10.1.1.2, 127.0.0.1";
        // Without --trusted-proxy the header changes nothing: every guess is the connection's.
        QTest::newRow("untrusted") << false << "10.1.1.1" << "10.1.1.3" << QString();
    }

    void forwardedAddresses()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, forwardedFor);
        QFETCH(QString, sameClient);
        QFETCH(QString, otherClient);
        StartService(Cost::Cheap, trusted ? QStringList{} : QStringList{"--quiet"});
        // 20 guesses over 20 accounts: the address limit, not an account's.
        for (int i = 0; i < 20; ++i) {
            const QString account = QString("1300000%1").arg(i, 4, 10, QChar('0'));
            QCOMPARE(Outcome(Try({account, "guess", forwardedFor})), QString("wrong_password"));
        }
        const QJsonObject held = Try({"13000009999", "guess", sameClient});
        QCOMPARE(Outcome(held), QString("too_many_failures"));
        QVERIFY2(held["mess"].toString().startsWith(QStringLiteral("登录失败次数过多，请")), qPrintable(held["mess"].toString()));
        if (!otherClient.isEmpty())
            QCOMPARE(Outcome(Try({"13000009999", "guess", otherClient})), QString("wrong_password"));
        // Behind the proxy, the member still signs in from an address of its own.
        if (trusted)
            QCOMPARE(Outcome(Try({kPhone, kPassword, "10.9.9.9"})), QString("signed_in"));
    }

    void badOptionsAreRefusedAtStart_data()
    {
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("trusted proxy by name") << false << QStringList{"--trusted-proxy", "proxy.example"};
        // Cheap hashes are for tests only: a service in use never makes them.
        QTest::newRow("hash cost outside test mode") << false << QStringList{"--hash-iterations", "1000"};
        QTest::newRow("no hash cost") << true << QStringList{"--hash-iterations", "0"};
    }

    void badOptionsAreRefusedAtStart()
    {
        QFETCH(bool, testMode);
        QFETCH(QStringList, arguments);
        LocalService bad(LocalService::Options{testMode, QString(), arguments});
        QVERIFY(!bad.isReady());
    }

    // The owner's device signed in before: an attacker who keeps the account
    // under its delay does not lock it out, and the device has a small
    // budget of its own. Successes count towards no limit.
    void theOwnersDeviceSignsInWhileTheAccountIsAttacked()
    {
        StartService(Cost::Cheap);
        const QJsonObject first = Try({kPhone, kPassword});
        QCOMPARE(Outcome(first), QString("signed_in"));
        const QString device = first["datas"].toObject()["device"].toString();
        QCOMPARE(device.size(), 43);
        QVERIFY2(!service->storedBytes().contains(device.toLatin1()), "the device token is stored in the clear");

        for (int i = 0; i < 21; ++i)
            QCOMPARE(Outcome(Try({kPhone, kPassword, "10.2.0.1", device})), QString("signed_in"));

        for (int i = 0; i < 8; ++i)
            Try({kPhone, "wrong", QString("10.3.0.%1").arg(i)});
        // Without the token, or with one that is not this account's, the owner waits too.
        QCOMPARE(Outcome(Try({kPhone, kPassword, "10.2.0.1"})), QString("too_many_failures"));
        QCOMPARE(Outcome(Try({kPhone, kPassword, "10.2.0.1", QString(43, 'A')})), QString("too_many_failures"));
        const QJsonObject owner = Try({kPhone, kPassword, "10.2.0.1", device});
        QCOMPARE(Outcome(owner), QString("signed_in"));
        QCOMPARE(owner["datas"].toObject()["device"].toString(), device);

        // The device's own budget: five failures, then it waits as well.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(Outcome(Try({kPhone, "typo", "10.2.0.1", device})), QString("wrong_password"));
        const QJsonObject deviceHeld = Try({kPhone, kPassword, "10.2.0.1", device});
        QCOMPARE(Outcome(deviceHeld), QString("too_many_failures"));
        QVERIFY(deviceHeld["mess"].toString().startsWith(QStringLiteral("密码错误次数过多，请")));
        Advance(LoginThrottleWindow);
        QCOMPARE(Outcome(Try({kPhone, kPassword, "10.2.0.1", device})), QString("signed_in"));
    }

    // A try whose place cannot be written is refused, not checked: the
    // database's write lock held elsewhere for longer than a request may wait.
    void aTryThatCannotBeRecordedIsRefused()
    {
        StartService(Cost::Cheap, {"--query-limit-ms", "400"});
        QSqlDatabase db = service->openDatabase("holder");
        QVERIFY(db.isOpen());
        {
            QSqlQuery hold(db);
            if (LocalService::UsesPostgres()) {
                QVERIFY(hold.exec("BEGIN"));
                QVERIFY(hold.exec("SELECT pg_advisory_xact_lock(727166)"));
            } else {
                QVERIFY(hold.exec("BEGIN IMMEDIATE"));
            }
            for (const QString &password : {kPassword, QString("wrong")}) {
                const QJsonObject refused = Try({kPhone, password});
                QCOMPARE(Outcome(refused), QString("database"));
                QCOMPARE(refused["mess"].toString(), QStringLiteral("服务器繁忙，请稍后再试"));
            }
            QVERIFY(hold.exec("ROLLBACK"));
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("holder");
        QCOMPARE(Outcome(Try({kPhone, kPassword})), QString("signed_in"));
    }

private:
    static constexpr int LoginThrottleWindow = 15 * 60 + 1;
};

BRINDLEX_SERVICE_TEST_MAIN(TestThrottle)
#include "tst_throttle.moc"
