/*
 * Signs in through the real login and main windows against a running LocalService, once with phone
 * and password and once by a WeChat scan followed by phone binding. Both tests start the service,
 * point a sandbox at its address and only then create windows, because the windows talk to
 * whichever service is configured. Results are read from the UserSession singleton, which init()
 * clears between tests. Later requests through Comm check that the service accepts the same
 * sign-in.
 */
#include "AccountTesting.h"
#include "BrindlexVideo.h"
#include "CheckPhoneCode.h"
#include "Comm.h"
#include "LocalService.h"
#include "MyLabel.h"
#include "QrScanner.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "UserLogin.h"
#include "UserSession.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace {

// The newest verification code the service "sent" by SMS.
QString LastSmsCode(const LocalService &service)
{
    QFile outbox(service.outboxFile());
    if (!outbox.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(outbox.readAll());
    QString code;
    // Only the text after the last tab is searched; otherwise an eleven-digit phone number would
    // match too, 13700137000 giving 137001.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("(\\d{6})")).globalMatch(text.section('\t', -1));
    // The last match wins, so the newest of several codes is returned.
    while (it.hasNext())
        code = it.next().captured(1);
    return code;
}

// The test holds no pointer to the dialog, so it is looked up among the top-level windows. Gives
// nullptr when none is visible.
CheckPhoneCode *VisiblePhoneBinding()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<CheckPhoneCode *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

}

// The sign-in roads a user takes, against the real local service.
class TestSignInEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Timing::set(Timing::scaled(10)); }
    void init() { UserSession::instance().Clear(); }

    void demoAccountSignsIn();
    void weChatScanThenPhoneBinding();
};

// Sends one member request twice, with the session and after Clear(). Only the session differs, so
// the change from state 1 to state 2 comes from it.
void TestSignInEndToEnd::demoAccountSignsIn()
{
    // Declared first and so destroyed last, after the windows that use it.
    const LocalService service;
    QVERIFY2(service.isReady(), qPrintable(service.errorString()));
    const SandboxDir sandbox;
    sandbox.useService(service.baseUrl());

    UserLogin login;
    QSignalSpy shown(&login, &UserLogin::Send2ShowVideo);
    login.findChild<QLineEdit *>("phone")->setText("13800138000");
    login.findChild<QLineEdit *>("passwd")->setText("demo1234");
    QTest::mouseClick(login.findChild<QPushButton *>("insertButton"), Qt::LeftButton);

    // Compared without waiting: the sign-in has to be complete when the click returns.
    QCOMPARE(shown.count(), 1);
    QCOMPARE(UserSession::instance().phone, QStringLiteral("13800138000"));
    QVERIFY(UserSession::instance().vipNum > 0);
    QVERIFY(!UserSession::instance().NeedsPhoneBinding());

    // Member requests made through Comm prove the sign-in; without it they are refused.
    const Comm comm;
    // Built before Clear(), so both requests carry the same bytes.
    const QByteArray form = "phone=13800138000&vipTime=" + QByteArray::number(UserSession::instance().vipNum) + "&pageCount=1";
    const QString path = service.url("/authorshoulu/get_all_user_author.php");
    QCOMPARE(comm.ParseReplyObject(comm.HttpPost(path, form))["state"].toInt(), 1);
    UserSession::instance().Clear();
    const QJsonObject refused = comm.ParseReplyObject(comm.HttpPost(path, form));
    QCOMPARE(refused["state"].toInt(), 2);
    QCOMPARE(refused["mess"].toString(), QStringLiteral("登录已失效，请重新登录"));
}

void TestSignInEndToEnd::weChatScanThenPhoneBinding()
{
    const LocalService service;
    QVERIFY2(service.isReady(), qPrintable(service.errorString()));
    const SandboxDir sandbox;
    sandbox.copyShippedConfig();
    sandbox.useService(service.baseUrl());

    // As the program starts: the main window hidden, the login window shown.
    BrindlexVideo mainWindow;
    UserLogin login;
    // Connected before the scan can succeed, or the signal that opens the main window would be
    // lost.
    connect(&login, &UserLogin::Send2ShowVideo, &mainWindow, &BrindlexVideo::on_ShowMain);
    login.show();
    login.findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);

    const QImage shownCode = login.findChild<QLabel *>("weixinImg")->pixmap(Qt::ReturnByValue).toImage();
    // The address is decoded from the picture on screen, so this also proves that the shown code
    // can be scanned.
    const QString scanAddress = ScanQrCode(shownCode);
    QVERIFY2(scanAddress.contains("/user/weixin_scan.php?"), qPrintable(scanAddress));

    // The phone opens the address and signs in as the WeChat user without a phone number.
    const QByteArray page = Comm().HttpGet(scanAddress + "&wx=o_brindlex_demo_nophone");
    QVERIFY2(page.contains("登录成功"), page.constData());

    // The sign-in arrives some time after the scan, so the wait has to keep the event loop
    // running.
    QTRY_VERIFY(mainWindow.isVisible());
    QVERIFY(!login.isVisible());
    QCOMPARE(UserSession::instance().weixin_account, QStringLiteral("o_brindlex_demo_nophone"));
    QVERIFY(UserSession::instance().phone.isEmpty());

    CheckPhoneCode *dialog = VisiblePhoneBinding();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit *>("lineEdit")->setText("13700137000");
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
    QVERIFY(VisibleOverlayTexts().contains(QStringLiteral("验证码发送成功")));
    // Read only after the success message, when the code has been sent.
    const QString code = LastSmsCode(service);
    QVERIFY(!code.isEmpty());

    dialog->findChild<QLineEdit *>("lineEdit_2")->setText(code);
    QTest::mouseClick(dialog->findChild<MyLabel *>("addAuthor"), Qt::LeftButton);
    QCOMPARE(UserSession::instance().phone, QStringLiteral("13700137000"));
    QVERIFY(!dialog->isVisible());

    // The sign-in's token speaks for the member under the new number as well.
    const Comm comm;
    const QJsonObject count = comm.ParseReplyObject(comm.HttpGet(service.url("/authorshoulu/get_all_user_author_count.php?phone=13700137000")));
    QCOMPARE(count["state"].toInt(), 1);
}

QTEST_MAIN(TestSignInEndToEnd)
#include "tst_signinendtoend.moc"
