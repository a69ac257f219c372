/*
 * Drives the phone binding dialog through its real widgets against a local HTTP server. Each test
 * gets a cleared session, a new server, a sandbox that points the program at it and a visible
 * dialog. A test scripts a reply, clicks, and then compares the notice overlay, the state of the
 * controls and the form the server received. The notices can be compared right after a click
 * because the requests block until they are answered.
 */
#include "AccountTesting.h"
#include "CheckPhoneCode.h"
#include "FixtureServer.h"
#include "MyLabel.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "UserSession.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <memory>

class TestCheckPhoneCode : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Set once for the whole run, before any dialog exists, so that the countdown takes a few
    // short ticks instead of its normal time.
    void initTestCase() { Timing::set(Timing::scaled(20)); }
    void init();
    void cleanup();

    void emptyPhoneAsksForOne();
    void countdownAfterCodeRequest();
    void codeRequestOutcome_data();
    void codeRequestOutcome();
    void successfulBindingReportsThePhone();
    void refusedBindingKeepsTheDialog();
    void unreachableServiceIsReported();
    void oneRequestAtATime_data();
    void oneRequestAtATime();

private:
    // Declared so that automatic destruction, which runs in reverse, follows the same order as
    // cleanup(): dialog, sandbox, server.
    std::unique_ptr<FixtureServer> server;
    std::unique_ptr<SandboxDir> sandbox;
    std::unique_ptr<CheckPhoneCode> dialog;
};

void TestCheckPhoneCode::init()
{
    UserSession::instance().Clear();
    // The '&' and '+' would split the form or turn into a space if the dialog sent the account
    // without encoding it.
    UserSession::instance().weixin_account = QStringLiteral("oWx&1+2");
    server = std::make_unique<FixtureServer>();
    sandbox = std::make_unique<SandboxDir>();
    sandbox->useService(server->url());
    // Created last, when session and service address are already in place.
    dialog = std::make_unique<CheckPhoneCode>();
    dialog->show();
}

void TestCheckPhoneCode::cleanup()
{
    // The dialog goes first, while the settings and the server it works with still exist.
    dialog.reset();
    sandbox.reset();
    server.reset();
}

void TestCheckPhoneCode::emptyPhoneAsksForOne()
{
    auto *button = dialog->findChild<QPushButton *>("pushButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(OverlayText(), QStringLiteral("手机号不能为空"));
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("获取验证码"));
    // The empty field must be caught before sending, so no request at all may arrive, and the
    // button must not start a countdown.
    QVERIFY(server->requests().isEmpty());
}

void TestCheckPhoneCode::countdownAfterCodeRequest()
{
    server->setReply("/user/get_phone_code.php", FixtureServer::json(R"({"state":1})"));
    auto *button = dialog->findChild<QPushButton *>("pushButton");
    // Connected after the dialog's own handler, so it sees each tick's result.
    QStringList texts;
    QList<bool> enabled;
    // The timer has to exist before the button is clicked, otherwise there is nothing to connect
    // to here.
    connect(dialog->findChild<QTimer *>(), &QTimer::timeout, this, [&] {
        texts << button->text();
        enabled << button->isEnabled();
    });

    // The plus sign and the space show whether the phone is encoded properly in the form.
    dialog->findChild<QLineEdit *>("lineEdit")->setText("+86 13800138000");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(texts.size(), 5);
    // Four ticks show the remaining number with the button disabled; the fifth restores the label
    // and enables the button.
    QCOMPARE(texts, (QStringList{"59", "58", "57", "56", "获取验证码"}));
    QCOMPARE(enabled, (QList<bool>{false, false, false, false, true}));
    // Three more tick lengths without a new entry prove that the timer stopped instead of running
    // on behind the restored label.
    QTest::qWait(Timing::values().countdownTickMs * 3);
    QCOMPARE(texts.size(), 5);

    const auto requests = server->requests("/user/get_phone_code.php");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().form().queryItemValue("phone", QUrl::FullyDecoded), QStringLiteral("+86 13800138000"));
}

void TestCheckPhoneCode::codeRequestOutcome_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("notice");
    QTest::newRow("sent") << 200 << QByteArray(R"({"state":1})") << QStringLiteral("验证码发送成功");
    QTest::newRow("refused") << 200 << QByteArray(R"({"state":0,"mess":"too often"})") << QStringLiteral("验证码发送失败");
    // The body reports success, but the status is 500: the HTTP status has to win over the body.
    QTest::newRow("server error") << 500 << QByteArray(R"({"state":1})") << QStringLiteral("验证码发送失败");
}

void TestCheckPhoneCode::codeRequestOutcome()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, notice);
    server->setReply("/user/get_phone_code.php", FixtureServer::json(reply, status));
    dialog->findChild<QLineEdit *>("lineEdit")->setText("13800138000");
    auto *button = dialog->findChild<QPushButton *>("pushButton");
    QTest::mouseClick(button, Qt::LeftButton);
    // Compared without waiting, so the notice must be up when the click returns.
    QCOMPARE(OverlayText(), notice);
    // The button must become usable again after a failure just as after a success.
    QTRY_VERIFY(button->isEnabled());
}

void TestCheckPhoneCode::successfulBindingReportsThePhone()
{
    server->setReply("/user/bingphone.php", FixtureServer::json(R"({"state":1,"mess":"绑定成功"})"));
    // Has to watch before the click, since the signal is emitted while the click is handled.
    QSignalSpy hidden(dialog.get(), &CheckPhoneCode::Send2PhoneCodeHide);
    dialog->findChild<QLineEdit *>("lineEdit")->setText("+8613800138000");
    dialog->findChild<QLineEdit *>("lineEdit_2")->setText("12&34");
    QTest::mouseClick(dialog->findChild<MyLabel *>("addAuthor"), Qt::LeftButton);

    QCOMPARE(hidden.count(), 1);
    // The signal carries the phone as typed, with its country prefix.
    QCOMPARE(hidden.first().first().toString(), QStringLiteral("+8613800138000"));
    QCOMPARE(OverlayText(), QStringLiteral("绑定成功"));
    const QUrlQuery form = server->requests("/user/bingphone.php").first().form();
    QCOMPARE(form.queryItemValue("phone", QUrl::FullyDecoded), QStringLiteral("+8613800138000"));
    QCOMPARE(form.queryItemValue("weixin_account", QUrl::FullyDecoded), QStringLiteral("oWx&1+2"));
    // The code contains '&', which would cut the field off after "12" if it were not encoded.
    QCOMPARE(form.queryItemValue("verification", QUrl::FullyDecoded), QStringLiteral("12&34"));
}

void TestCheckPhoneCode::refusedBindingKeepsTheDialog()
{
    server->setReply("/user/bingphone.php", FixtureServer::json(R"({"state":0,"mess":"验证码错误"})"));
    QSignalSpy hidden(dialog.get(), &CheckPhoneCode::Send2PhoneCodeHide);
    dialog->findChild<QLineEdit *>("lineEdit")->setText("13800138000");
    dialog->findChild<QLineEdit *>("lineEdit_2")->setText("0000");
    QTest::mouseClick(dialog->findChild<MyLabel *>("addAuthor"), Qt::LeftButton);

    // Without the signal whoever opened the dialog does not take the phone as bound. The dialog
    // stays open with both inputs kept, so the user can correct the code and try again.
    QCOMPARE(hidden.count(), 0);
    QCOMPARE(OverlayText(), QStringLiteral("验证码错误"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLineEdit *>("lineEdit")->text(), QStringLiteral("13800138000"));
    QCOMPARE(dialog->findChild<QLineEdit *>("lineEdit_2")->text(), QStringLiteral("0000"));
}

void TestCheckPhoneCode::unreachableServiceIsReported()
{
    QString nowhere;
    {
        // The server lives just long enough to yield an address; once the block ends nothing
        // listens there.
        const FixtureServer gone;
        nowhere = gone.url();
    }
    // The dialog already exists, so the new address has to be picked up when the request is sent.
    sandbox->useService(nowhere);
    QSignalSpy hidden(dialog.get(), &CheckPhoneCode::Send2PhoneCodeHide);
    dialog->findChild<QLineEdit *>("lineEdit")->setText("13800138000");
    QTest::mouseClick(dialog->findChild<MyLabel *>("addAuthor"), Qt::LeftButton);
    QCOMPARE(hidden.count(), 0);
    QCOMPARE(OverlayText(), QStringLiteral("网络错误"));
}

// Rows name the request path and the object name of the control that triggers it.
void TestCheckPhoneCode::oneRequestAtATime_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("control");
    // The code request outlasts the (shortened) countdown, which used to make
    // the button usable again while the first request still waited.
    QTest::newRow("获取验证码") << "/user/get_phone_code.php" << "pushButton";
    QTest::newRow("开始绑定") << "/user/bingphone.php" << "addAuthor";
}

void TestCheckPhoneCode::oneRequestAtATime()
{
    QFETCH(QString, path);
    QFETCH(QString, control);
    FixtureServer::Reply slow = FixtureServer::json(R"({"state":1,"mess":"好"})");
    // Longer than the last of the extra clicks at 650 ms, so all three fall due while the first
    // request is still unanswered.
    slow.delayMs = 800;
    server->setReply(path, slow);
    dialog->findChild<QLineEdit *>("lineEdit")->setText("13800138000");
    dialog->findChild<QLineEdit *>("lineEdit_2")->setText("123456");
    // Looked up as QWidget because one control is a QPushButton and the other a MyLabel.
    auto *widget = dialog->findChild<QWidget *>(control);
    int laterClicks = 0;
    // The timers are set before the first click, since that call blocks until its request is done.
    // They count the click even if the control ignores it, so the wait below cannot hang on a
    // disabled control.
    for (int at : {200, 450, 650}) {
        QTimer::singleShot(at, widget, [widget, &laterClicks] {
            QTest::mouseClick(widget, Qt::LeftButton);
            ++laterClicks;
        });
    }
    QTest::mouseClick(widget, Qt::LeftButton);
    // Every click has been made and the control is usable again: a request a
    // later click let through would have been sent (and, blocking, answered) by then.
    QTRY_COMPARE_WITH_TIMEOUT(laterClicks, 3, 10000);
    QTRY_VERIFY(widget->isEnabled());
    QCOMPARE(server->requests(path).size(), 1);
}

QTEST_MAIN(TestCheckPhoneCode)
#include "tst_checkphonecode.moc"
