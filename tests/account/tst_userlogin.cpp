/*
 * Tests the login window against a FixtureServer with scripted replies: password sign-in,
 * remembered credentials, the release check, QR code sign-in and dragging. init() gives every test
 * a new server, sandbox and empty session, and records program starts instead of running them.
 * Where a test scripts replies it does so before openLogin(), since the window reads settings and
 * sends its version request without any user action. The outcome is read from the session, the
 * settings file, the overlay text and the requests the server recorded.
 */
#include "AccountTesting.h"
#include "Comm.h"
#include "DetachedProcess.h"
#include "FixtureServer.h"
#include "ProtectedValue.h"
#include "SandboxDir.h"
#include "SecretStoreTesting.h"
#include "Timing.h"
#include "UserLogin.h"
#include "UserSession.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutex>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWaitCondition>
#include <QtTest>
#include <memory>

namespace {

// Reads the raw bytes, so a clear password is found under whatever key it was written. A file that
// can't be opened gives an empty array, in which nothing is found; the tests therefore pair an
// absence check with one that a protected value is present.
QByteArray settingsText(const SandboxDir &sandbox)
{
    QFile file(sandbox.settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The 100 x 80 size is neither square nor as large as the label's picture, so weChatLogin() can
// tell that the code was scaled to 230 x 230.
QByteArray pngPicture()
{
    QImage image(100, 80, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is saved.
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Delivers the event straight to the window and returns once it is handled, without looking for a
// child widget under the point. The global position is worked out from where the window is at that
// moment.
void sendMouse(QWidget *window, QEvent::Type type, const QPoint &local)
{
    // The buttons argument is the state after the event: none for a release, the left one still
    // down for a press or a move.
    QMouseEvent event(type, local, window->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

}

class TestUserLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Timing::set(Timing::scaled(100)); }
    void init();
    void cleanup();

    void emptySettingsLoginRemembersProtected();
    void olderClearPasswordIsRewrittenProtected();
    void refusedLoginShowsServiceMessage();
    void unreachableServiceShowsNetworkError();
    void vipNumFromLoginReply_data();
    void vipNumFromLoginReply();
    void specialCharactersReachTheService();
    void deviceTokenIsKeptProtectedAndSentBack();
    void updaterStartsOnlyForNewerRelease_data();
    void updaterStartsOnlyForNewerRelease();
    void windowComesBeforeTheVersionAnswer();
    void weChatLogin_data();
    void weChatLogin();
    void eachQrCodeGetsItsOwnPoller();
    void onlyTheFirstScannedCodeSignsIn();
    void refusedQrCodeStartsNoPoller();
    void missingQrPictureStillPolls();
    void dragOnlyStartsInTheUpperRegion();

private:
    // The caller owns the window and can destroy it at a chosen moment, which several tests use to
    // end running requests and pollers.
    std::unique_ptr<UserLogin> openLogin();

    std::unique_ptr<FixtureServer> server;
    std::unique_ptr<SandboxDir> sandbox;
    // One entry for each program start: the program, followed by its arguments.
    QList<QStringList> starts;
};

// Runs before each test and each data row. The server comes before the sandbox setting because its
// address is what gets written there.
void TestUserLogin::init()
{
    UserSession::instance().Clear();
    server = std::make_unique<FixtureServer>();
    sandbox = std::make_unique<SandboxDir>();
    sandbox->useService(server->url());
    starts.clear();
    // Reports success without starting anything. The function captures this, so cleanup() removes
    // it again.
    DetachedProcess::SetStarter([this](const QString &program, const QStringList &arguments) {
        starts << (QStringList{program} + arguments);
        return true;
    });
}

// The login windows are locals of the tests and already gone here, so nothing uses the sandbox or
// the server any more.
void TestUserLogin::cleanup()
{
    DetachedProcess::SetStarter(nullptr);
    sandbox.reset();
    server.reset();
}

// The window fills its fields from the settings file while it is built, so a test has to write its
// settings before this call.
std::unique_ptr<UserLogin> TestUserLogin::openLogin()
{
    return std::make_unique<UserLogin>();
}

// Follows the password from typing to storage: it must reach the settings file only in protected
// form, stay out of the debug output and still come back in clear in the next window.
void TestUserLogin::emptySettingsLoginRemembersProtected()
{
    REQUIRE_SECRET_STORE();
    // Created before the window, so the output of the whole sign-in is captured.
    const DebugCapture debug;
    // This reply spells the key VipTime, while the QR code reply in weChatLogin() uses vipTime.
    // Both have to end up in session.vipTime.
    server->setReply("/user/login.php",
                     FixtureServer::json(R"({"state":1,"mess":"登录成功","datas":{"vipNum":"12","VipTime":"2030-01-01"}})"));
    auto login = openLogin();
    auto *phone = login->findChild<QLineEdit *>("phone");
    auto *passwd = login->findChild<QLineEdit *>("passwd");
    QCOMPARE(phone->text(), QString());
    QCOMPARE(passwd->text(), QString());
    QSignalSpy shown(login.get(), &UserLogin::Send2ShowVideo);

    phone->setText("13800138000");
    passwd->setText("s3cret-Pw!");
    QTest::mouseClick(login->findChild<QPushButton *>("insertButton"), Qt::LeftButton);

    QCOMPARE(shown.count(), 1);
    const UserSession &session = UserSession::instance();
    QCOMPARE(session.phone, QStringLiteral("13800138000"));
    // The reply has no name and no picture, so the phone number serves as name and the built-in
    // logo as picture.
    QCOMPARE(session.username, QStringLiteral("13800138000"));
    QCOMPARE(session.w_image, QStringLiteral(":/images/logo.png"));
    QCOMPARE(session.vipTime, QStringLiteral("2030-01-01"));
    QCOMPARE(session.weixin_account, QString());
    QCOMPARE(OverlayText(), QStringLiteral("登录成功"));

    const QSettings settings(sandbox->settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("/User/userPhone").toString(), QStringLiteral("13800138000"));
    QVERIFY(ProtectedValue::IsProtected(settings.value("/User/userPasswd").toString()));
    // Looks for the password without its last character, so a different spelling of the
    // exclamation mark in the file can't hide it.
    QVERIFY(!settingsText(*sandbox).contains("s3cret-Pw"));
    QVERIFY(!DebugCapture::All().contains("s3cret-Pw"));

    // The next start fills both fields again.
    auto again = openLogin();
    QCOMPARE(again->findChild<QLineEdit *>("phone")->text(), QStringLiteral("13800138000"));
    QCOMPARE(again->findChild<QLineEdit *>("passwd")->text(), QStringLiteral("s3cret-Pw!"));
}

// A password stored in clear must still be usable and must be replaced just by opening the window,
// with no sign-in needed.
void TestUserLogin::olderClearPasswordIsRewrittenProtected()
{
    REQUIRE_SECRET_STORE();
    {
        // QSettings writes pending changes when it is destroyed at the latest, so the block ends
        // before the window reads the file.
        QSettings settings(sandbox->settingsFile(), QSettings::IniFormat);
        settings.setValue("/User/userPhone", "13800138000");
        settings.setValue("/User/userPasswd", "old-clear-pw");
    }
    auto login = openLogin();
    QCOMPARE(login->findChild<QLineEdit *>("passwd")->text(), QStringLiteral("old-clear-pw"));
    QVERIFY(!settingsText(*sandbox).contains("old-clear-pw"));
    QVERIFY(settingsText(*sandbox).contains(ProtectedValue::Marker.toLatin1()));
}

// After a refusal the user can try again at once: the button is enabled, the typed password is
// still there, no signal went out and the phone number was not remembered.
void TestUserLogin::refusedLoginShowsServiceMessage()
{
    server->setReply("/user/login.php", FixtureServer::json(R"({"state":0,"mess":"密码错误"})"));
    auto login = openLogin();
    QSignalSpy shown(login.get(), &UserLogin::Send2ShowVideo);
    login->findChild<QLineEdit *>("phone")->setText("13800138000");
    login->findChild<QLineEdit *>("passwd")->setText("wrong");
    auto *button = login->findChild<QPushButton *>("insertButton");
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(OverlayText(), QStringLiteral("密码错误"));
    QVERIFY(button->isEnabled());
    QCOMPARE(shown.count(), 0);
    QCOMPARE(login->findChild<QLineEdit *>("passwd")->text(), QStringLiteral("wrong"));
    QVERIFY(!QSettings(sandbox->settingsFile(), QSettings::IniFormat).contains("/User/userPhone"));
}

// Covers a request that gets no reply at all, as opposed to the refusal in
// refusedLoginShowsServiceMessage().
void TestUserLogin::unreachableServiceShowsNetworkError()
{
    QString nowhere;
    {
        // The server lives only for this block. Its address stays well formed, but nothing answers
        // there afterwards.
        const FixtureServer gone;
        nowhere = gone.url();
    }
    // Replaces the address that init() stored.
    sandbox->useService(nowhere);
    auto login = openLogin();
    auto *button = login->findChild<QPushButton *>("insertButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(OverlayText(), QStringLiteral("网络错误"));
    QVERIFY(button->isEnabled());
}

// The number may come as JSON text or as a JSON number, and both give 12. Text that is no number,
// or a missing key, gives 0 and does not stop the sign-in.
void TestUserLogin::vipNumFromLoginReply_data()
{
    QTest::addColumn<QByteArray>("datas");
    QTest::addColumn<int>("vipNum");
    QTest::newRow("text 12") << QByteArray(R"({"vipNum":"12"})") << 12;
    QTest::newRow("number 12") << QByteArray(R"({"vipNum":12})") << 12;
    QTest::newRow("non-numeric") << QByteArray(R"({"vipNum":"gold"})") << 0;
    QTest::newRow("missing") << QByteArray("{}") << 0;
}

void TestUserLogin::vipNumFromLoginReply()
{
    QFETCH(QByteArray, datas);
    QFETCH(int, vipNum);
    // The row is inserted as raw JSON, so "text 12" becomes
    // {"state":1,"mess":"ok","datas":{"vipNum":"12"}}.
    server->setReply("/user/login.php", FixtureServer::json(R"({"state":1,"mess":"ok","datas":)" + datas + "}"));
    auto login = openLogin();
    // Nothing was typed: the request goes out with empty fields too, and the scripted reply
    // decides the result.
    QTest::mouseClick(login->findChild<QPushButton *>("insertButton"), Qt::LeftButton);
    QCOMPARE(UserSession::instance().vipNum, vipNum);
}

// Unencoded, the & would end the value after "a", the # would cut off the rest of the address, and
// + and % could be read as a space or the start of an escape. The last character of the password
// covers text outside ASCII.
void TestUserLogin::specialCharactersReachTheService()
{
    server->setReply("/user/login.php", FixtureServer::json(R"({"state":0,"mess":"no"})"));
    auto login = openLogin();
    const QString account = QStringLiteral("a&b#c+d%e f=1");
    const QString passwd = QStringLiteral("p&w#x+y%z=中");
    login->findChild<QLineEdit *>("phone")->setText(account);
    login->findChild<QLineEdit *>("passwd")->setText(passwd);
    QTest::mouseClick(login->findChild<QPushButton *>("insertButton"), Qt::LeftButton);

    const auto requests = server->requests("/user/login.php");
    QCOMPARE(requests.size(), 1);
    // Full decoding is asked for because the default form may leave some characters
    // percent-encoded, which would not equal the typed text.
    QCOMPARE(requests.first().query.queryItemValue("username", QUrl::FullyDecoded), account);
    QCOMPARE(requests.first().query.queryItemValue("passwd", QUrl::FullyDecoded), passwd);
}

// The device token of a sign-in is stored only protected and goes with the
// next sign-in, so the service knows this computer signed in before.
void TestUserLogin::deviceTokenIsKeptProtectedAndSentBack()
{
    REQUIRE_SECRET_STORE();
    const DebugCapture debug;
    // A run of 43 equal letters is easy to find again in the settings text and the debug output.
    const QString device(43, QLatin1Char('D'));
    server->setReply("/user/login.php", FixtureServer::json(QStringLiteral(R"({"state":1,"mess":"登录成功","datas":{"vipNum":"12","device":"%1"}})")
                                                                .arg(device).toUtf8()));
    // Each pass destroys its window at the end, so the second sign-in has to take the token from
    // the settings file.
    for (int signIn = 0; signIn < 2; ++signIn) {
        auto login = openLogin();
        login->findChild<QLineEdit *>("phone")->setText("13800138000");
        login->findChild<QLineEdit *>("passwd")->setText("pw");
        QTest::mouseClick(login->findChild<QPushButton *>("insertButton"), Qt::LeftButton);
    }
    const auto requests = server->requests("/user/login.php");
    QCOMPARE(requests.size(), 2);
    // The sandbox is new, so there is no token to send with the first sign-in.
    QVERIFY(!requests.first().query.hasQueryItem("device"));
    QCOMPARE(requests.last().query.queryItemValue("device"), device);
    QVERIFY(ProtectedValue::IsProtected(QSettings(sandbox->settingsFile(), QSettings::IniFormat).value("/User/deviceToken").toString()));
    QVERIFY(!settingsText(*sandbox).contains(device.toLatin1()));
    QVERIFY(!DebugCapture::All().contains(device));
}

// Each row that expects no start breaks a single condition: the version must differ, the time must
// be later than 1620403200, and state must be 1. One second more, 1620403201, is enough to start
// the updater.
void TestUserLogin::updaterStartsOnlyForNewerRelease_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("startCount");
    QTest::newRow("same version") << QByteArray(R"({"state":1,"Version":"3.0.6","Time":1720000000})") << 0;
    QTest::newRow("equal time") << QByteArray(R"({"state":1,"Version":"3.0.7","Time":1620403200})") << 0;
    QTest::newRow("one second later") << QByteArray(R"({"state":1,"Version":"3.0.7","Time":1620403201})") << 1;
    QTest::newRow("invalid reply") << QByteArray(R"({"state":0,"Version":"3.0.7","Time":1720000000})") << 0;
}

void TestUserLogin::updaterStartsOnlyForNewerRelease()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, startCount);
    server->setReply("/version/down_update.php", FixtureServer::json(reply));
    auto login = openLogin();
    // The window sends this request by itself, and the answer can matter only after it has
    // arrived.
    QTRY_COMPARE(server->requests("/version/down_update.php").size(), 1);
    // A start that must not happen can't be waited for. Without this pause the comparison with 0
    // would succeed before the reply was handled.
    if (startCount == 0)
        QTest::qWait(300);
    QTRY_COMPARE(starts.size(), startCount);
    // The updater gets no arguments, so the recorded entry is the program alone.
    if (startCount)
        QCOMPARE(starts.first(), QStringList{DetachedProcess::UpdaterProgram()});
    QVERIFY(login->findChild<QPushButton *>("insertButton")->isEnabled());
}

void TestUserLogin::windowComesBeforeTheVersionAnswer()
{
    // A service that takes the version request and never answers it.
    Comm().SetConfigValue(sandbox->settingsFile(), "/Service/HttpGetTimeoutSeconds", "60");
    // The 60 second timeout is far above the 10 second limits below, so a window that waited for
    // the answer would miss them and could not be saved by the timeout.
    FixtureServer::Reply silent;
    silent.neverAnswer = true;
    server->setReply("/version/down_update.php", silent);
    // Started before the window is built, because a wait inside the constructor has to count as
    // well.
    QElapsedTimer timer;
    timer.start();
    auto login = openLogin();
    login->show();
    QVERIFY(QTest::qWaitForWindowExposed(login.get()));
    QVERIFY2(timer.elapsed() < 10000, "the login window waited for the version check");
    // The request must have arrived, or closing the window would not meet a check that is still
    // waiting.
    QTRY_COMPARE(server->requests("/version/down_update.php").size(), 1);
    // Closing while the check still waits ends it at once.
    timer.restart();
    login.reset();
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(starts.isEmpty());
}

// The phone number in the poll reply decides whether binding is needed: empty means yes, a number
// means no.
void TestUserLogin::weChatLogin_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("offerBinding");
    QTest::newRow("without phone") << QString() << true;
    QTest::newRow("with phone") << QStringLiteral("13900000000") << false;
}

// Runs the QR code sign-in from the tab switch to the session: the code request, the picture, the
// polls with the code's uuid and finally the user's data.
void TestUserLogin::weChatLogin()
{
    QFETCH(QString, phone);
    QFETCH(bool, offerBinding);
    server->setReply("/user/send_weixin.php",
                     FixtureServer::json(QStringLiteral(R"({"state":1,"datas":{"uuid":77,"image":"%1"}})")
                                             .arg(server->url("/qr.png"))
                                             .toUtf8()));
    FixtureServer::Reply picture;
    picture.body = pngPicture();
    picture.contentType = "image/png";
    server->setReply("/qr.png", picture);
    int polls = 0;
    // The handler holds a reference to polls. The window is declared later and so destroyed first,
    // which ends the polling before polls goes out of scope.
    server->setHandler("/user/check_login.php", [&polls, phone](const FixtureServer::Request &) {
        // Polls 1 and 2 find no scan and poll 3 succeeds, so the poller has to keep asking after a
        // negative answer.
        if (++polls < 3)
            return FixtureServer::json(R"({"state":0})");
        return FixtureServer::json(QStringLiteral(R"({"state":1,"datas":{"phone":"%1","vipNum":"3","vipTime":"2031",)"
                                                  R"("w_name":"微信用户","w_image":"http://img/a.png","w_opid":"oWx77"}})")
                                       .arg(phone)
                                       .toUtf8());
    });

    auto login = openLogin();
    QSignalSpy shown(login.get(), &UserLogin::Send2ShowVideo);
    login->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);

    // Read directly after the tab switch: the picture has to be in the label when
    // setCurrentIndex() returns.
    const QPixmap qr = login->findChild<QLabel *>("weixinImg")->pixmap(Qt::ReturnByValue);
    QCOMPARE(qr.size(), QSize(230, 230));
    // The success comes from a later poll, so this waits with the event loop running.
    QTRY_COMPARE(shown.count(), 1);
    // The uuid is a JSON number in the reply and has to return as the text 77.
    QCOMPARE(server->requests("/user/check_login.php").first().query.queryItemValue("uuid"), QStringLiteral("77"));

    const UserSession &session = UserSession::instance();
    QCOMPARE(session.phone, phone);
    QCOMPARE(session.username, QStringLiteral("微信用户"));
    QCOMPARE(session.w_image, QStringLiteral("http://img/a.png"));
    QCOMPARE(session.weixin_account, QStringLiteral("oWx77"));
    QCOMPARE(session.vipNum, 3);
    QCOMPARE(session.vipTime, QStringLiteral("2031"));
    QCOMPARE(session.NeedsPhoneBinding(), offerBinding);
    QCOMPARE(OverlayText(), QStringLiteral("登录成功"));
}

// Opening the QR code tab again asks for a new code, but the code shown earlier must still be
// polled, as it may already have been scanned.
void TestUserLogin::eachQrCodeGetsItsOwnPoller()
{
    int codes = 0;
    // Numbers the codes 1, 2 and so on. The empty image address leaves no picture to load, which
    // does not prevent the polling.
    server->setHandler("/user/send_weixin.php", [&codes](const FixtureServer::Request &) {
        return FixtureServer::json(QStringLiteral(R"({"state":1,"datas":{"uuid":%1,"image":""}})").arg(++codes).toUtf8());
    });
    server->setReply("/user/check_login.php", FixtureServer::json(R"({"state":0})"));

    auto login = openLogin();
    auto *tabs = login->findChild<QTabWidget *>("tabWidget");
    tabs->setCurrentIndex(1);
    // Going back to the first tab is needed: setting the index that is already current changes
    // nothing and would request no second code.
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    QCOMPARE(server->requests("/user/send_weixin.php").size(), 2);

    // Compares sets, so it doesn't matter how often or in which order the two codes are polled.
    const auto polledBoth = [this] {
        QSet<QString> uuids;
        for (const auto &request : server->requests("/user/check_login.php"))
            uuids << request.query.queryItemValue("uuid");
        return uuids == QSet<QString>{"1", "2"};
    };
    QTRY_VERIFY(polledBoth());
    login.reset(); // ends the pollers still running
}

// Two codes can succeed together, but only one may sign the user in. Which of them is first is
// left open, so the test remembers the account it saw and compares with that.
void TestUserLogin::onlyTheFirstScannedCodeSignsIn()
{
    int codes = 0;
    server->setHandler("/user/send_weixin.php", [&codes](const FixtureServer::Request &) {
        return FixtureServer::json(QStringLiteral(R"({"state":1,"datas":{"uuid":%1,"image":""}})").arg(++codes).toUtf8());
    });
    // Both codes are scanned at the same moment: each poll is held until the
    // other code's poll has come in too, so both pollers see success.
    QMutex mutex;
    QWaitCondition arrived;
    QSet<QString> polled;
    // The handler must be able to run for two requests at once, since the first one waits here for
    // the second; the mutex guards the shared set. It refers to locals of this test, so the window
    // is destroyed at the end before they are.
    server->setHandler("/user/check_login.php", [&](const FixtureServer::Request &request) {
        const QString uuid = request.query.queryItemValue("uuid");
        {
            QMutexLocker lock(&mutex);
            polled << uuid;
            arrived.wakeAll();
            const QDeadlineTimer deadline(5000);
            // Poll 1 finds one entry and waits, which releases the mutex. Poll 2 adds its own,
            // wakes the first and skips the loop because the size is 2. After 5 seconds wait()
            // returns false, so a missing second poll makes the test fail instead of hang.
            while (polled.size() < 2 && arrived.wait(&mutex, deadline)) {
            }
        }
        // arg() replaces both places marked %1, so code 2 gives the name 用户2 and the account o2,
        // and the users can be told apart.
        return FixtureServer::json(QStringLiteral(R"({"state":1,"datas":{"phone":"","vipNum":"1","vipTime":"",)"
                                                  R"("w_name":"用户%1","w_image":":/images/logo.png","w_opid":"o%1"}})")
                                       .arg(uuid)
                                       .toUtf8());
    });

    auto login = openLogin();
    QStringList signedInAs;
    // Notes the account at the moment of the signal, so a later replacement in the session shows
    // up as a difference.
    connect(login.get(), &UserLogin::Send2ShowVideo, this,
            [&signedInAs] { signedInAs << UserSession::instance().weixin_account; });
    auto *tabs = login->findChild<QTabWidget *>("tabWidget");
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);

    QTRY_COMPARE(signedInAs.size(), 1);
    // Twenty poll intervals give the second success time to arrive and do harm.
    QTest::qWait(20 * Timing::values().qrPollIntervalMs);
    QCOMPARE(signedInAs.size(), 1);
    // The later success neither opens the main window again nor replaces the user.
    QCOMPARE(UserSession::instance().weixin_account, signedInAs.first());
    // One poll for each code: neither poller asks again after its success.
    QCOMPARE(server->requests("/user/check_login.php").size(), 2);
    login.reset();
}

// With state 0 there is no uuid to ask about, so no poll may follow. The service's message is not
// shown to the user either.
void TestUserLogin::refusedQrCodeStartsNoPoller()
{
    server->setReply("/user/send_weixin.php", FixtureServer::json(R"({"state":0,"mess":"busy"})"));
    auto login = openLogin();
    login->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    // Five intervals are enough for a poller, had one been started, to send its first request.
    QTest::qWait(Timing::values().qrPollIntervalMs * 5);
    QVERIFY(server->requests("/user/check_login.php").isEmpty());
    QCOMPARE(VisibleOverlayTexts(), QStringList());
}

// No reply is set for /gone.png, so the label stays without a picture. The code itself is valid,
// and its polling must not depend on the download.
void TestUserLogin::missingQrPictureStillPolls()
{
    server->setReply("/user/send_weixin.php",
                     FixtureServer::json(QStringLiteral(R"({"state":1,"datas":{"uuid":5,"image":"%1"}})")
                                             .arg(server->url("/gone.png"))
                                             .toUtf8()));
    server->setReply("/user/check_login.php", FixtureServer::json(R"({"state":0})"));
    auto login = openLogin();
    login->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    QVERIFY(login->findChild<QLabel *>("weixinImg")->pixmap(Qt::ReturnByValue).isNull());
    QTRY_VERIFY(!server->requests("/user/check_login.php").isEmpty());
}

void TestUserLogin::dragOnlyStartsInTheUpperRegion()
{
    auto login = openLogin();
    login->move(100, 100);
    login->show();
    QVERIFY(QTest::qWaitForWindowExposed(login.get()));
    // Read back after the window is on screen, because the window manager may have placed it
    // elsewhere than asked.
    const QPoint start = login->pos();

    // Pressed at y = 550, the window must stay where it is although the pointer moves up by 100
    // pixels.
    sendMouse(login.get(), QEvent::MouseButtonPress, QPoint(50, 550));
    sendMouse(login.get(), QEvent::MouseMove, QPoint(50, 450));
    sendMouse(login.get(), QEvent::MouseButtonRelease, QPoint(50, 450));
    QCOMPARE(login->pos(), start);

    // Pressed at y = 20 and moved from (50, 20) to (80, 40), the window has to follow by (30, 20).
    sendMouse(login.get(), QEvent::MouseButtonPress, QPoint(50, 20));
    sendMouse(login.get(), QEvent::MouseMove, QPoint(80, 40));
    sendMouse(login.get(), QEvent::MouseButtonRelease, QPoint(80, 40));
    QCOMPARE(login->pos(), start + QPoint(30, 20));
}

QTEST_MAIN(TestUserLogin)
#include "tst_userlogin.moc"
