/*
 * Runs the sign-in window, where an account login and the QR pollers compete to be the first to
 * succeed. The account path sends a GET and reads the reply in one method; the QR path shows a
 * code and hands its uuid to a UserLoginThread, whose signal brings the result back. Both fill
 * UserSession and then call FinishSignIn(), which sets signedIn, stops the pollers, announces the
 * sign-in and closes the window. Other events can be handled while a GET waits, so signedIn is
 * tested after the waiting. The version check has its own thread, and the destructor waits for the
 * threads still running.
 */
#include "UserLogin.h"

#include "AccountRequests.h"
#include "DetachedProcess.h"
#include "FormParts.h"
#include "MyLabel.h"
#include "ProtectedSetting.h"
#include "ReleaseInfo.h"
#include "Redact.h"
#include "ServiceConfig.h"
#include "UserLoginThread.h"
#include "UserSession.h"
#include "Version.h"
#include "WindowDrag.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSslSocket>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

using namespace FormParts;

namespace {

const QString UserPhoneKey = QStringLiteral("/User/userPhone");
// Read and written through ProtectedSetting, unlike the phone number, which goes through Comm's
// config calls; a reader has to use the same class as the writer.
const QString UserPasswdKey = QStringLiteral("/User/userPasswd");
// The device token of the last account sign-in: with it, this computer's
// sign-ins are not held back by guesses others make against the account.
const QString DeviceTokenKey = QStringLiteral("/User/deviceToken");
constexpr int NoticeMs = 3000;

const char *const PageStyle = R"(
QTabWidget::pane { border: 1px solid rgb(1, 124, 217); background: rgb(245, 245, 245); }
QTabWidget::tab-bar { alignment: left; }
QTabBar::tab { background: #A2A2A2; color: white; padding: 5px; }
QTabBar::tab:selected { background: rgb(71, 157, 243); }
QTabBar::tab:!selected { margin-top: 5px; }
QLineEdit { border: 1px solid #CCD5EB; border-radius: 3px; font-size: 12px; color: black; }
QLineEdit:hover { border: 1px solid rgb(70, 200, 50); }
QPushButton#insertButton { color: white; background-color: #5576BD; border-radius: 5px; }
QPushButton#insertButton:hover { background-color: #445E97; }
QPushButton#insertButton:pressed { background-color: #5576BD; padding-left: 3px; padding-top: 3px; }
)";

}

UserLogin::UserLogin(QWidget *parent)
    : QWidget(parent)
    , loading(std::make_unique<Loading>())
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    BuildForm();
    new WindowDrag(this);
    connect(closeLabel, &MyLabel::clicked, this, &UserLogin::closeVidoe);
    connect(insertButton, &QPushButton::clicked, this, &UserLogin::SendLoginUser);
    connect(weixinImg, &MyLabel::clicked, this, &UserLogin::ClickWeiXinImg);
    connect(tabWidget, &QTabWidget::currentChanged, this, &UserLogin::on_twidget_currentChanged);

    // The first tab is already current, so this emits no currentChanged, and no QR code is fetched
    // until the user opens the second tab.
    tabWidget->setCurrentIndex(0);
    comm.SetLabelIcon(closeLabel, QStringLiteral(":/images/close.png"), QStringLiteral("DEDBFA"), QString());
    comm.SetRoundImage(weixinImg, QStringLiteral(":/images/wx_logo.jpg"), 230, 230, 0);
    comm.SetLabelImage(loginLabel, QStringLiteral(":/images/head_logo.png"));
    passwdEdit->setEchoMode(QLineEdit::Password);
    phoneEdit->setTextMargins(15, 0, 0, 0);
    passwdEdit->setTextMargins(15, 0, 0, 0);

    // SendLoginUser() emits this signal on each of its ways out, so the waiting overlay is told of
    // success and failure alike.
    connect(this, &UserLogin::Send2CloseLoading, loading.get(), &Loading::AutoClose);

    LoadRememberedLogin();
    versionLabel->setText(QStringLiteral("Version:") + CurrentVersion);
    // The window goes on screen first; the check, which loads the network
    // stack and OpenSSL, starts on the next turn of the event loop.
    QTimer::singleShot(0, this, &UserLogin::CheckForUpdate);
}

UserLogin::~UserLogin()
{
    // The GET in the version check gives up when its thread is asked to stop.
    if (versionCheck) {
        versionCheck->requestInterruption();
        // versionCheck has no parent, so it is deleted here, and only after wait(): destroying a
        // QThread that is still running aborts the program.
        versionCheck->wait();
        delete versionCheck;
    }
    // All pollers are asked to stop before the first wait, so their endings overlap. They are
    // children of this window, and the QObject destructor would otherwise delete them while they
    // run.
    InterruptPollers();
    for (const QPointer<UserLoginThread> &thread : qAsConst(pollers)) {
        if (thread)
            thread->wait();
    }
}

void UserLogin::BuildForm()
{
    setObjectName(QStringLiteral("UserLogin"));
    resize(900, 600);
    setWindowTitle(QStringLiteral("Brindlex视频会员登录"));

    auto *root = new QGridLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    QWidget *page = NamedWidget(QStringLiteral("widget"), this);
    // Set on the page, the rules reach the widgets below it; the ones with an id, such as
    // #insertButton, depend on the object names set in this method.
    page->setStyleSheet(QString::fromUtf8(PageStyle));
    root->addWidget(page, 0, 0);
    auto *rows = new QVBoxLayout(page);

    // Title row: logo in the middle, close button top right.
    QWidget *titleRow = NamedWidget(QStringLiteral("widget_2"), page);
    auto *titleLayout = new QHBoxLayout(titleRow);
    loginLabel = new QLabel(QStringLiteral("Brindlex视频登录"), titleRow);
    loginLabel->setObjectName(QStringLiteral("login"));
    QFont titleFont = loginLabel->font();
    titleFont.setPointSize(14);
    loginLabel->setFont(titleFont);
    QWidget *closeBox = NamedWidget(QStringLiteral("widget_20"), titleRow);
    closeBox->setFixedWidth(30);
    auto *closeLayout = new QVBoxLayout(closeBox);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLabel = new MyLabel(closeBox);
    closeLabel->setObjectName(QStringLiteral("close"));
    closeLabel->setFixedSize(30, 30);
    closeLayout->addWidget(closeLabel);
    closeLayout->addItem(VerticalSpacer());
    titleLayout->addItem(HorizontalSpacer());
    titleLayout->addWidget(loginLabel);
    titleLayout->addItem(HorizontalSpacer());
    titleLayout->addWidget(closeBox);

    // Middle row: the two ways to sign in.
    QWidget *middleRow = NamedWidget(QStringLiteral("widget_3"), page);
    auto *middleLayout = new QHBoxLayout(middleRow);
    QWidget *centre = NamedWidget(QStringLiteral("widget_6"), middleRow);
    middleLayout->addWidget(NamedWidget(QStringLiteral("widget_5"), middleRow), 2);
    middleLayout->addWidget(centre, 6);
    middleLayout->addWidget(NamedWidget(QStringLiteral("widget_7"), middleRow), 2);
    auto *centreLayout = new QVBoxLayout(centre);
    tabWidget = new QTabWidget(centre);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setCursor(Qt::PointingHandCursor);
    centreLayout->addWidget(tabWidget);

    QWidget *accountTab = NamedWidget(QStringLiteral("tab"), tabWidget);
    auto *accountTabLayout = new QVBoxLayout(accountTab);
    QWidget *form = NamedWidget(QStringLiteral("widget_8"), accountTab);
    form->setStyleSheet(QStringLiteral("QWidget#widget_8 { background-color: white; }"));
    accountTabLayout->addWidget(form);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->addWidget(NamedWidget(QStringLiteral("widget_14"), form), 1);
    QWidget *phoneRow = NamedWidget(QStringLiteral("widget_10"), form);
    phoneEdit = new QLineEdit(phoneRow);
    phoneEdit->setObjectName(QStringLiteral("phone"));
    phoneEdit->setPlaceholderText(QStringLiteral("请输入Brindlex会员账号"));
    phoneEdit->setMinimumHeight(35);
    (new QHBoxLayout(phoneRow))->addWidget(phoneEdit);
    formLayout->addWidget(phoneRow, 4);
    QWidget *passwdRow = NamedWidget(QStringLiteral("widget_11"), form);
    passwdEdit = new QLineEdit(passwdRow);
    passwdEdit->setObjectName(QStringLiteral("passwd"));
    passwdEdit->setPlaceholderText(QStringLiteral("密码"));
    passwdEdit->setMinimumHeight(35);
    (new QHBoxLayout(passwdRow))->addWidget(passwdEdit);
    formLayout->addWidget(passwdRow, 4);
    QWidget *buttonRow = NamedWidget(QStringLiteral("widget_12"), form);
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    insertButton = new QPushButton(QStringLiteral("登录帐号"), buttonRow);
    insertButton->setObjectName(QStringLiteral("insertButton"));
    insertButton->setCursor(Qt::PointingHandCursor);
    insertButton->setMinimumSize(100, 35);
    buttonLayout->addItem(HorizontalSpacer());
    buttonLayout->addWidget(insertButton);
    formLayout->addWidget(buttonRow, 1);
    formLayout->addWidget(NamedWidget(QStringLiteral("widget_13"), form), 1);
    tabWidget->addTab(accountTab, QStringLiteral("Brindlex帐号登录"));

    QWidget *weixinTab = NamedWidget(QStringLiteral("tab_3"), tabWidget);
    auto *weixinTabLayout = new QVBoxLayout(weixinTab);
    QWidget *weixinPanel = NamedWidget(QStringLiteral("widget_22"), weixinTab);
    weixinPanel->setStyleSheet(QStringLiteral("QWidget#widget_22 { background-color: rgb(42, 135, 143); }"));
    weixinTabLayout->addWidget(weixinPanel);
    auto *weixinLayout = new QVBoxLayout(weixinPanel);
    QWidget *imageRow = NamedWidget(QStringLiteral("widget_23"), weixinPanel);
    auto *imageLayout = new QHBoxLayout(imageRow);
    weixinImg = new MyLabel(imageRow);
    weixinImg->setObjectName(QStringLiteral("weixinImg"));
    weixinImg->setMinimumSize(230, 230);
    weixinImg->setText(QStringLiteral("二维码图片"));
    imageLayout->addItem(HorizontalSpacer());
    imageLayout->addWidget(weixinImg);
    imageLayout->addItem(HorizontalSpacer());
    QWidget *captionRow = NamedWidget(QStringLiteral("widget_24"), weixinPanel);
    auto *captionLayout = new QHBoxLayout(captionRow);
    auto *caption = new QLabel(QStringLiteral("微信二维码登录"), captionRow);
    caption->setObjectName(QStringLiteral("FreeCode2"));
    caption->setStyleSheet(QStringLiteral("color: white;"));
    captionLayout->addItem(HorizontalSpacer());
    captionLayout->addWidget(caption);
    weixinLayout->addWidget(imageRow, 9);
    weixinLayout->addWidget(captionRow, 1);
    // This tab must keep index 1, the value on_twidget_currentChanged() tests before it fetches a
    // code.
    tabWidget->addTab(weixinTab, QStringLiteral("微信二维码登录"));

    // Bottom row: the program's version.
    QWidget *bottomRow = NamedWidget(QStringLiteral("widget_4"), page);
    auto *bottomLayout = new QVBoxLayout(bottomRow);
    QWidget *versionRow = new QWidget(bottomRow);
    auto *versionLayout = new QHBoxLayout(versionRow);
    versionLabel = new QLabel(versionRow);
    versionLabel->setObjectName(QStringLiteral("Version"));
    versionLayout->addItem(HorizontalSpacer());
    versionLayout->addWidget(versionLabel);
    bottomLayout->addWidget(NamedWidget(QStringLiteral("widget_21"), bottomRow), 9);
    bottomLayout->addWidget(versionRow, 1);

    rows->addWidget(titleRow, 1);
    rows->addWidget(middleRow, 5);
    rows->addWidget(bottomRow, 2);
}

void UserLogin::LoadRememberedLogin()
{
    savedPhone = comm.GetConfigValue(ServiceConfig::SettingsFile, UserPhoneKey);
    if (!savedPhone.isEmpty())
        phoneEdit->setText(savedPhone);
    savedPasswd = ProtectedSetting::Read(ServiceConfig::SettingsFile, UserPasswdKey);
    if (!savedPasswd.isEmpty())
        passwdEdit->setText(savedPasswd);
}

// In a thread of its own: a silent service would otherwise keep the window
// unshown for as long as a GET may wait.
void UserLogin::CheckForUpdate()
{
    // Shared by the thread, which fills it, and the finished handler, which reads it. The handler
    // runs after the thread's work is done, so the two need no lock.
    auto release = std::make_shared<ReleaseInfo>();
    versionCheck = QThread::create([release] {
        qDebug() << "OpenSSL:" << QSslSocket::supportsSsl();
        *release = ReleaseInfo::Fetch();
    });
    // With this window as context the handler runs on the GUI thread, and it is dropped if the
    // window is destroyed first. Connected before start(), it cannot miss the end of a short
    // check.
    connect(versionCheck, &QThread::finished, this, [this, release] {
        qDebug() << "release:" << release->state << release->version << release->time;
        if (!versionCheck->isInterruptionRequested() && release->IsNewerThanThisProgram())
            DetachedProcess::Start(DetachedProcess::UpdaterProgram());
    });
    versionCheck->start();
}

void UserLogin::ShowNotice(const QString &text)
{
    loading->ShowMessage(text, NoticeMs);
    ShowCentred(loading.get(), this);
}

void UserLogin::closeVidoe()
{
    // Ends the application's event loop, whereas FinishSignIn() only closes this window.
    QApplication::exit(0);
}

void UserLogin::SendLoginUser()
{
    // Blocks a second login while the GET waits; each way out below has to enable the button
    // again.
    insertButton->setEnabled(false);
    loading->SetMessage(QStringLiteral("Loading..."));
    ShowCentred(loading.get(), this);

    // Copied before the GET, so the values stored after success are the ones the service accepted,
    // even if the fields are edited meanwhile.
    const QString account = phoneEdit->text();
    const QString passwd = passwdEdit->text();
    const QString device = ProtectedSetting::Read(ServiceConfig::SettingsFile, DeviceTokenKey);
    const QString url = AccountRequests::AccountLoginUrl(account, passwd, device);
    qDebug() << "login:" << Redact::url(url);
    const QJsonObject reply = comm.ParseReplyObject(comm.HttpGet(url));
    const QString mess = reply.value(QStringLiteral("mess")).toString();

    // A QR sign-in may have completed while this request was waiting.
    if (signedIn) {
        Q_EMIT Send2CloseLoading();
        insertButton->setEnabled(true);
        return;
    }
    if (reply.value(QStringLiteral("state")).toInt() != 1) {
        // The signal and the notice address the same overlay, so the closing has to come first or
        // it would reach the new notice.
        Q_EMIT Send2CloseLoading();
        ShowNotice(mess.isEmpty() ? QStringLiteral("网络错误") : mess);
        insertButton->setEnabled(true);
        return;
    }

    // Reached only after the service accepted the pair, so a mistyped password does not replace
    // the remembered one.
    comm.SetConfigValue(ServiceConfig::SettingsFile, UserPhoneKey, account);
    ProtectedSetting::Write(ServiceConfig::SettingsFile, UserPasswdKey, passwd);
    insertButton->setEnabled(true);
    Q_EMIT Send2CloseLoading();

    const QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
    const QString newDevice = datas.value(QStringLiteral("device")).toString();
    // Written only when the service issues a token that differs: if A was sent, a reply with A or
    // with none keeps A, and a reply with B replaces it.
    if (!newDevice.isEmpty() && newDevice != device)
        ProtectedSetting::Write(ServiceConfig::SettingsFile, DeviceTokenKey, newDevice);
    qDebug() << "login reply:" << Redact::reply(reply);
    UserSession &session = UserSession::instance();
    session.SetToken(datas.value(QStringLiteral("token")).toString());
    // The account name serves as phone and as username. weixin_account is left unset, as
    // NeedsPhoneBinding() looks for it to recognise a WeChat sign-in.
    session.phone = account;
    // Going through QVariant accepts both the number 3 and the text "3"; toString() on the JSON
    // value alone would turn the number into an empty string, which ParseVipNum() counts as 0.
    session.vipNum = UserSession::ParseVipNum(datas.value(QStringLiteral("vipNum")).toVariant().toString());
    session.username = account;
    session.w_image = QStringLiteral(":/images/logo.png");
    session.vipTime = datas.value(QStringLiteral("VipTime")).toVariant().toString();

    // Shown before FinishSignIn(), because the notice is centred on this window's position and the
    // window is closed there.
    ShowNotice(mess);
    FinishSignIn();
}

void UserLogin::ClickWeiXinImg()
{
    const QByteArray body = comm.HttpGet(AccountRequests::QrCodeUrl());
    qDebug() << "UserContent:" << Redact::reply(body);
    const QJsonObject reply = comm.ParseReplyObject(body);
    // On failure the label keeps the picture it has and no poller is started.
    if (reply.value(QStringLiteral("state")).toInt() != 1)
        return;
    const QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
    const int uuid = datas.value(QStringLiteral("uuid")).toInt();
    qDebug() << "uuid:" << uuid;

    QPixmap picture;
    picture.loadFromData(comm.HttpGet(datas.value(QStringLiteral("image")).toString()));
    weixinImg->setPixmap(picture.isNull() ? QPixmap()
                                          : picture.scaled(230, 230, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The account login may have succeeded during the two GETs. InterruptPollers() has then
    // already run, and a poller started now would not be stopped by it.
    if (signedIn)
        return;

    auto *thread = new UserLoginThread(uuid, this);
    // Earlier pollers go on, so a code shown before this one is still watched. The list holds
    // QPointers, which turn null when deleteLater removes a finished poller.
    pollers.append(thread);
    // The signal is emitted on the poller's thread and the window lives on the GUI thread, so Qt
    // queues the call.
    connect(thread, &UserLoginThread::Send2UserLoginOK, this, &UserLogin::SendWeixinLoginOK);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void UserLogin::on_twidget_currentChanged(int idx)
{
    // Each switch to the QR tab asks for a fresh code, even if one was shown before.
    if (idx == 1)
        ClickWeiXinImg();
}

// The parameters are strings in the order of Send2UserLoginOK, so a swapped pair would compile
// unnoticed and fill the wrong session fields.
void UserLogin::SendWeixinLoginOK(const QString &phone, const QString &vipNum, const QString &vipTime,
                                  const QString &username, const QString &w_image, const QString &weixin_account,
                                  const QString &token)
{
    // Several pollers may be running; the first code scanned signs in, a
    // later one must not fill the session or open the main window again.
    if (signedIn)
        return;
    ShowNotice(QStringLiteral("登录成功"));
    UserSession &session = UserSession::instance();
    // An empty phone together with a filled weixin_account is what makes NeedsPhoneBinding() true.
    session.phone = phone;
    session.weixin_account = weixin_account;
    session.username = username;
    session.w_image = w_image;
    session.vipNum = UserSession::ParseVipNum(vipNum);
    session.vipTime = vipTime;
    session.SetToken(token);
    FinishSignIn();
}

void UserLogin::FinishSignIn()
{
    // Set before anything else, so that a poller result already queued is ignored by
    // SendWeixinLoginOK(). Callers fill UserSession first, since the receiver of Send2ShowVideo()
    // may read it at once.
    signedIn = true;
    InterruptPollers();
    Q_EMIT Send2ShowVideo();
    close();
}

// Earlier QR codes are still being polled; once signed in they are of no use.
void UserLogin::InterruptPollers()
{
    for (const QPointer<UserLoginThread> &thread : qAsConst(pollers)) {
        // Only asks and returns at once; the poller stops at its next check, and the destructor
        // does the waiting.
        if (thread)
            thread->requestInterruption();
    }
}
