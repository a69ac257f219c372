/*
 * Runs the HTTP calls of Comm against a local FixtureServer, and its settings, picture and masking
 * helpers against temporary files and fixed values. A server test sets the reply first, makes the
 * call and then looks at the result or the recorded request. Tests that change settings create a
 * SandboxDir before the first access and keep it until the last, so that one test's values do not
 * reach the next. The member token is shared by the whole process, so the test that sets it also
 * clears it.
 */
#include "Comm.h"
#include "SharedPicture.h"
#include "FixtureServer.h"
#include "MemberToken.h"
#include "Redact.h"
#include "SandboxDir.h"
#include "ServiceConfig.h"
#include "Timing.h"

#include <QBitmap>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QtTest>

class TestComm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this once before the other slots. It governs the POST limit read from Timing;
    // the GET limit comes from the settings file instead.
    void initTestCase() { Timing::set(Timing::scaled(100)); }

    void parseReply_data();
    void parseReply();
    void postReturnsBodyOfOkReplyOnly_data();
    void postReturnsBodyOfOkReplyOnly();
    void postSendsFormHeaders();
    void postGivesUpOnSilentServer();
    void postToClosedPortIsEmpty();
    void getReturnsErrorBody();
    void getGivesUpAfterConfiguredLimit();
    void getInWorkerStopsWhenThreadIsAskedTo();
    void encodeKeepsSpecialCharacters();
    void settingsRoundTrip();
    void serviceHostsComeFromSettings();
    void labelIconIsSquashedTo20();
    void roundPixmapIsTwiceTheRadius_data();
    void roundPixmapIsTwiceTheRadius();
    void roundImageWithoutRadiusKeepsSize();
    void builtInPictureIsMadeOnceFilesAreReadAgain();
    void redactMasksSecrets_data();
    void redactMasksSecrets();
    void redactMasksMemberValuesOfReplies();
};

void TestComm::parseReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    // Only the key "data" is unwrapped. A record with "datas" comes back whole, while
    // {"data":{"video":"v"}} becomes {"video":"v"}.
    QTest::newRow("record") << QByteArray(R"({"state":1,"datas":{"uuid":7}})")
                            << QByteArray(R"({"state":1,"datas":{"uuid":7}})");
    QTest::newRow("data object") << QByteArray(R"({"data":{"video":"v"}})") << QByteArray(R"({"video":"v"})");
    // When "data" holds an array or a string the result is an empty object, not the outer one.
    // Bodies that are no JSON object end the same way, so a caller can look up keys without
    // checking first.
    QTest::newRow("data array") << QByteArray(R"({"data":[1,2]})") << QByteArray("{}");
    QTest::newRow("data string") << QByteArray(R"({"data":"x"})") << QByteArray("{}");
    QTest::newRow("array") << QByteArray("[1,2,3]") << QByteArray("{}");
    QTest::newRow("empty object") << QByteArray("{}") << QByteArray("{}");
    QTest::newRow("empty body") << QByteArray() << QByteArray("{}");
    QTest::newRow("not json") << QByteArray("<html>502</html>") << QByteArray("{}");
    QTest::newRow("utf8 text") << QByteArray(R"({"mess":"登录成功"})") << QByteArray(R"({"mess":"登录成功"})");
}

void TestComm::parseReply()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    // Compares parsed objects, so spacing and key order do not matter.
    QCOMPARE(Comm().ParseReplyObject(body), QJsonDocument::fromJson(expected).object());
}

void TestComm::postReturnsBodyOfOkReplyOnly_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("expected");
    // The server sends the same body in each row and only the status differs, so an empty result
    // comes from the status alone.
    QTest::newRow("200") << 200 << QByteArray(R"({"state":1})");
    QTest::newRow("404") << 404 << QByteArray();
    QTest::newRow("500") << 500 << QByteArray();
}

void TestComm::postReturnsBodyOfOkReplyOnly()
{
    QFETCH(int, status);
    QFETCH(QByteArray, expected);
    FixtureServer server;
    server.setReply("/p", FixtureServer::json(R"({"state":1})", status));
    QCOMPARE(Comm().HttpPost(server.url("/p"), "a=1"), expected);
}

void TestComm::postSendsFormHeaders()
{
    FixtureServer server;
    server.setReply("/p", FixtureServer::json("{}"));
    // Unescaped, the & would end the field early and the % would start an escape. The value has to
    // survive the trip through the form unchanged.
    const QByteArray body = "phone=" + Comm::Encode(QStringLiteral("a&b #+%")).toUtf8();
    Comm().HttpPost(server.url("/p"), body);
    const auto requests = server.requests("/p");
    // Also guards the first() calls below, which need a non-empty list.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("POST"));
    QCOMPARE(requests.first().headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // The length counts the bytes after encoding, which are more than the characters of the
    // original value.
    QCOMPARE(requests.first().headers.value("content-length").toInt(), body.size());
    QCOMPARE(requests.first().form().queryItemValue("phone", QUrl::FullyDecoded), QStringLiteral("a&b #+%"));
}

void TestComm::postGivesUpOnSilentServer()
{
    FixtureServer server;
    FixtureServer::Reply never;
    never.neverAnswer = true;
    server.setReply("/slow", never);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Comm().HttpPost(server.url("/slow"), "x=1"), QByteArray());
    // The lower bound proves that the call waited for its limit and did not fail at once. The
    // upper bound is loose, to leave room on a slow machine.
    QVERIFY(clock.elapsed() >= Timing::values().postTimeoutMs);
    QVERIFY(clock.elapsed() < 5000);
}

void TestComm::postToClosedPortIsEmpty()
{
    // The server lives only in the inner block. Once it is destroyed nothing listens on its port,
    // and the connection is refused.
    int port = 0;
    {
        FixtureServer gone;
        port = gone.port();
    }
    QCOMPARE(Comm().HttpPost(QStringLiteral("http://127.0.0.1:%1/p").arg(port), "a=1"), QByteArray());
}

void TestComm::getReturnsErrorBody()
{
    FixtureServer server;
    server.setReply("/g", FixtureServer::json("server exploded", 500));
    // GET hands over the body of a failed reply where POST returns nothing, so a non-empty result
    // from GET does not mean success.
    QCOMPARE(Comm().HttpGet(server.url("/g?x=1")), QByteArray("server exploded"));
    QCOMPARE(server.requests("/g").first().query.queryItemValue("x"), QStringLiteral("1"));
}

void TestComm::getGivesUpAfterConfiguredLimit()
{
    SandboxDir sandbox;
    // The setting is text in whole seconds: "1" becomes 1000 ms. It has to be written before the
    // request that should obey it.
    Comm().SetConfigValue(sandbox.settingsFile(), "/Service/HttpGetTimeoutSeconds", "1");
    QCOMPARE(ServiceConfig::httpGetTimeoutMs(), 1000);
    FixtureServer server;
    FixtureServer::Reply never;
    never.neverAnswer = true;
    server.setReply("/slow", never);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Comm().HttpGet(server.url("/slow")), QByteArray());
    QVERIFY(clock.elapsed() >= 1000 && clock.elapsed() < 5000);
}

void TestComm::getInWorkerStopsWhenThreadIsAskedTo()
{
    FixtureServer server;
    FixtureServer::Reply never;
    never.neverAnswer = true;
    server.setReply("/slow", never);
    // A start value that no reply produces: finding it empty afterwards shows that HttpGet
    // returned and its result was assigned.
    QByteArray body = "untouched";
    QThread *worker = QThread::create([&body, &server] { body = Comm().HttpGet(server.url("/slow")); });
    worker->start();
    // Waits until the request has reached the server, so the interruption hits a running transfer
    // and not a thread that has yet to begin.
    QTRY_COMPARE(server.requests("/slow").size(), 1);
    QElapsedTimer clock;
    clock.start();
    // This only sets a flag on the thread; HttpGet has to notice it while it waits for the reply.
    worker->requestInterruption();
    // The worker writes to body by reference, so body may be read only after this wait has
    // succeeded. The thread must also have ended before it is deleted.
    QVERIFY(worker->wait(5000));
    QVERIFY(clock.elapsed() < 1000); // not the minute-long GET limit
    QCOMPARE(body, QByteArray());
    delete worker;
}

void TestComm::encodeKeepsSpecialCharacters()
{
    FixtureServer server;
    server.setReply("/g", FixtureServer::json("{}"));
    // Holds characters that would end the value, start a fragment or begin an escape, and one that
    // takes several bytes in UTF-8.
    const QString value = QStringLiteral("p&w#d+1%2 中");
    Comm().HttpGet(server.url("/g?v=") + Comm::Encode(value));
    QCOMPARE(server.requests("/g").first().query.queryItemValue("v", QUrl::FullyDecoded), value);
}

void TestComm::settingsRoundTrip()
{
    SandboxDir sandbox;
    const Comm comm;
    // A key that was never written reads as an empty string, and so does a key in a file that does
    // not exist.
    QCOMPARE(comm.GetConfigValue(sandbox.settingsFile(), "/addFile/LastFielDir"), QString());
    comm.SetConfigValue(sandbox.settingsFile(), "/addFile/LastFielDir", "/tmp/视频");
    QCOMPARE(comm.GetConfigValue(sandbox.settingsFile(), "/addFile/LastFielDir"), QStringLiteral("/tmp/视频"));
    // The relative path and the sandbox path name the same file, so code using either sees the
    // same value.
    QCOMPARE(comm.GetConfigValue(QStringLiteral("./config/BrindlexConfig.ini"), "/addFile/LastFielDir"),
             QStringLiteral("/tmp/视频"));
    QCOMPARE(comm.GetConfigValue(sandbox.filePath("missing/none.ini"), "/a/b"), QString());
}

void TestComm::serviceHostsComeFromSettings()
{
    SandboxDir sandbox;
    QCOMPARE(ServiceConfig::apiHost(), ServiceConfig::DefaultHost);
    // The host ends with a slash and the path begins with one; the joined address must contain
    // just one of them.
    Comm().SetConfigValue(sandbox.settingsFile(), "/Service/AnalysisHost", "https://jx.example.org/");
    QCOMPARE(ServiceConfig::analysisUrl("/get_jiexi.php"), QStringLiteral("https://jx.example.org/get_jiexi.php"));
    // Without an entry in the settings the GET limit is 60000 ms, a full minute.
    QCOMPARE(ServiceConfig::httpGetTimeoutMs(), 60000);
}

void TestComm::labelIconIsSquashedTo20()
{
    SandboxDir sandbox;
    // Twice as wide as high: keeping the proportions would give 20x10, so the 20x20 below proves
    // that they are dropped.
    QImage wide(64, 32, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    QVERIFY(wide.save(sandbox.filePath("wide.png")));
    QLabel label;
    Comm().SetLabelIcon(&label, sandbox.filePath("wide.png"), "C6C4F7", "关闭按钮");
    QCOMPARE(label.pixmap(Qt::ReturnByValue).size(), QSize(20, 20));
    QCOMPARE(label.toolTip(), QStringLiteral("关闭按钮"));
    // The colour is passed without its # sign, which the method adds.
    QCOMPARE(label.styleSheet(), QStringLiteral("QLabel:hover{background-color: #C6C4F7}"));
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    // An empty text has to remove the earlier tooltip, not leave it in place.
    Comm().SetLabelIcon(&label, sandbox.filePath("wide.png"), "C6C4F7", QString());
    QCOMPARE(label.toolTip(), QString());
}

void TestComm::roundPixmapIsTwiceTheRadius_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("radius");
    // The result depends on the radius alone: 65x60 with radius 25 shrinks to 50x50, and 10x10
    // with radius 40 grows to 80x80.
    QTest::newRow("65x60 r25") << QSize(65, 60) << 25;
    QTest::newRow("10x10 r40") << QSize(10, 10) << 40;
}

void TestComm::roundPixmapIsTwiceTheRadius()
{
    QFETCH(QSize, source);
    QFETCH(int, radius);
    QPixmap picture(source);
    picture.fill(Qt::blue);
    const QPixmap round = Comm().RoundPixmap(picture, radius);
    QCOMPARE(round.size(), QSize(2 * radius, 2 * radius));
    const QImage image = round.toImage();
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);                 // corner cut away
    QVERIFY(qAlpha(image.pixel(radius, radius)) > 0);      // centre kept
    // A null picture stays null instead of becoming an empty circle.
    QVERIFY(Comm().RoundPixmap(QPixmap(), radius).isNull());
}

void TestComm::roundImageWithoutRadiusKeepsSize()
{
    SandboxDir sandbox;
    QImage square(30, 30, QImage::Format_ARGB32);
    square.fill(Qt::green);
    QVERIFY(square.save(sandbox.filePath("s.png")));
    QLabel label;
    // With radius 0 the given width and height decide the size, so the square is stretched to
    // 50x40.
    Comm().SetRoundImage(&label, sandbox.filePath("s.png"), 50, 40, 0);
    QCOMPARE(label.pixmap(Qt::ReturnByValue).size(), QSize(50, 40));
    // A null mask means that the picture has no transparent part, so no corner was cut.
    QVERIFY(label.pixmap(Qt::ReturnByValue).mask().isNull());
}

// A long list shows the same built-in picture in every row: one copy is
// shared. A picture file on disk may change, and the change must show.
void TestComm::builtInPictureIsMadeOnceFilesAreReadAgain()
{
    const Comm comm;
    QLabel first, second;
    comm.SetRoundImage(&first, ":/images/logo.png", 65, 60, 25);
    comm.SetRoundImage(&second, ":/images/logo.png", 65, 60, 25);
    QCOMPARE(first.pixmap(Qt::ReturnByValue).size(), QSize(50, 50));
    // Equal cache keys mean that both labels share one pixmap. The size check before it rules out
    // two null pixmaps, whose keys would be equal too.
    QCOMPARE(first.pixmap(Qt::ReturnByValue).cacheKey(), second.pixmap(Qt::ReturnByValue).cacheKey());
    QCOMPARE(SharedPicture::Icon(":/images/logo.png").size(), QSize(20, 20));

    SandboxDir sandbox;
    QImage square(30, 30, QImage::Format_ARGB32);
    square.fill(Qt::green);
    QVERIFY(square.save(sandbox.filePath("s.png")));
    QLabel label;
    comm.SetRoundImage(&label, sandbox.filePath("s.png"), 30, 30, 0);
    // The picture is one plain colour, so a single inner pixel tells which version of the file is
    // shown.
    QCOMPARE(label.pixmap(Qt::ReturnByValue).toImage().pixel(5, 5), QColor(Qt::green).rgb());
    // Qt's own cache knows a file by name, size and time to the second: the
    // new picture differs in size, so a rewrite within the second shows too.
    QImage changed(31, 31, QImage::Format_ARGB32);
    changed.fill(Qt::red);
    QVERIFY(changed.save(sandbox.filePath("s.png")));
    comm.SetRoundImage(&label, sandbox.filePath("s.png"), 30, 30, 0);
    QCOMPARE(label.pixmap(Qt::ReturnByValue).toImage().pixel(5, 5), QColor(Qt::red).rgb());
}

void TestComm::redactMasksSecrets_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The value is masked up to the next &, including its escaped %26, while the phone number and
    // the other fields stay readable.
    QTest::newRow("login") << "http://h/user/login.php?phone=138&passwd=s3cr%26t&vipTime=1"
                           << "http://h/user/login.php?phone=138&passwd=***&vipTime=1";
    QTest::newRow("no query") << "http://h/a" << "http://h/a";
    QTest::newRow("cookie form") << "cookie=abc&url=x" << "cookie=***&url=x";
    QTest::newRow("token query") << "http://h/a?token=abc&b=1" << "http://h/a?token=***&b=1";
}

void TestComm::redactMasksSecrets()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // Rows without "://" are form bodies and go through Redact::form; the others are addresses.
    const QString masked = input.contains(QLatin1String("://")) ? Redact::url(input) : Redact::form(input);
    QCOMPARE(masked, expected);
}

void TestComm::redactMasksMemberValuesOfReplies()
{
    // The number appears once as "phone" and once as "Phone" inside a nested list, so masking has
    // to ignore case and reach into arrays.
    const QByteArray reply = R"({"state":1,"mess":"登录成功","datas":{"phone":"13912345678","vipNum":"4711",)"
                             R"("VipTime":"2030","token":"tok-1","list":[{"Phone":"13700000000"}]}})";
    const QString masked = Redact::reply(reply);
    for (const char *secret : {"13912345678", "4711", "tok-1", "13700000000"})
        QVERIFY2(!masked.contains(QLatin1String(secret)), qPrintable(masked));
    // The message and the expiry value must survive, or the masked reply would be of little use in
    // a log.
    QVERIFY(masked.contains(QStringLiteral("登录成功")));
    QVERIFY(masked.contains(QLatin1String("2030")));

    // Once known, the token is masked wherever it turns up, even outside JSON.
    MemberToken::Set(QStringLiteral("q9Zt-4mW_pL2xR7vK0bN3cY8eH5uJ1sD6fG0aT2iE4o"));
    QCOMPARE(Redact::reply(QByteArray("<html>q9Zt-4mW_pL2xR7vK0bN3cY8eH5uJ1sD6fG0aT2iE4o</html>")), QStringLiteral("<html>***</html>"));
    // Left in place, the token would go on being masked in whatever runs later in this process.
    MemberToken::Clear();
}

// Labels and pixmaps need a full QApplication, so the variant without a GUI would not do here.
QTEST_MAIN(TestComm)
#include "tst_comm.moc"
