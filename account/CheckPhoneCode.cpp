/*
 * Runs the two-step phone binding dialog: one button posts the number to have a code sent, the
 * other posts number, code and the session's WeChat account to bind them. The countdown timer and
 * the pending code request both hold the resend button, and whichever ends last releases it. Timer
 * ticks and further clicks can arrive while a POST waits, so the flags requestingCode and binding
 * are set before a request and cleared after it. Both requests report their outcome in the shared
 * notice overlay, and a successful binding also emits Send2PhoneCodeHide.
 */
#include "CheckPhoneCode.h"

#include "AccountRequests.h"
#include "FormParts.h"
#include "MyLabel.h"
#include "Redact.h"
#include "Timing.h"
#include "UserSession.h"
#include "WindowDrag.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace FormParts;

namespace {

// The resend button counts down from 59 and is usable again after this many ticks.
constexpr int CountdownTicks = 5;
// The label shows this minus the tick count: tick 1 shows 59 and tick 4 shows 56.
constexpr int CountdownFrom = 60;
const QString RequestCodeText = QStringLiteral("获取验证码");

const char *const PanelStyle = R"(
QLineEdit { border: 1px solid gray; border-radius: 3px; font-size: 12px; color: black; background: white; }
QLineEdit:hover { border: 1px solid rgb(70, 200, 50); }
QPushButton { color: white; background-color: #4598EB; border-radius: 5px; }
QPushButton:hover { background-color: #4598EB; }
QPushButton:pressed { padding-left: 3px; padding-top: 3px; }
)";

}

CheckPhoneCode::CheckPhoneCode(QWidget *parent)
    : QWidget(parent)
    , loading(std::make_unique<Loading>())
{
    setWindowFlags(Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                   | Qt::CustomizeWindowHint);
    // Creates the widgets that the shadow lookup and the connections below use, so it has to come
    // first.
    BuildForm();
    new WindowDrag(this);
    comm.SetWindowShadow(this, findChild<QWidget *>(QStringLiteral("widget")));

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CheckPhoneCode::handleTimeout);
    connect(pushButton, &QPushButton::clicked, this, &CheckPhoneCode::clickPhoneCode);
    connect(addAuthor, &MyLabel::clicked, this, &CheckPhoneCode::bindWeiXinPhone);
}

void CheckPhoneCode::BuildForm()
{
    setObjectName(QStringLiteral("CheckPhoneCode"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("CheckPhoneCode"));

    // The margin leaves room for the drop shadow around the white panel.
    auto *root = new QGridLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    QWidget *panel = NamedWidget(QStringLiteral("widget"), this);
    // The #widget selector keeps the white background to the panel itself, while the rules in
    // PanelStyle reach the inputs and the button inside it.
    panel->setStyleSheet(QStringLiteral("QWidget#widget { background-color: white; }") + QString::fromUtf8(PanelStyle));
    root->addWidget(panel, 0, 0);
    auto *rows = new QVBoxLayout(panel);

    QWidget *titleRow = NamedWidget(QStringLiteral("widget_2"), panel);
    auto *titleLayout = new QGridLayout(titleRow);
    auto *title = new QLabel(QStringLiteral("绑定手机号"), titleRow);
    title->setObjectName(QStringLiteral("label"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *closeButton = new MyLabel(titleRow);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setFixedSize(30, 30);
    titleLayout->addItem(HorizontalSpacer(), 0, 0);
    titleLayout->addWidget(title, 0, 1);
    titleLayout->addItem(HorizontalSpacer(), 0, 2);
    titleLayout->addWidget(closeButton, 0, 3);

    QWidget *inputRows = NamedWidget(QStringLiteral("widget_3"), panel);
    auto *inputLayout = new QVBoxLayout(inputRows);
    QWidget *phoneRow = NamedWidget(QStringLiteral("widget_5"), inputRows);
    lineEdit = new QLineEdit(phoneRow);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setMinimumHeight(35);
    lineEdit->setPlaceholderText(QStringLiteral("你的微信登录还未绑定手机号，输入手机号"));
    (new QHBoxLayout(phoneRow))->addWidget(lineEdit);
    QWidget *codeRow = NamedWidget(QStringLiteral("widget_6"), inputRows);
    auto *codeLayout = new QHBoxLayout(codeRow);
    QWidget *codeBox = NamedWidget(QStringLiteral("widget_7"), codeRow);
    lineEdit_2 = new QLineEdit(codeBox);
    lineEdit_2->setObjectName(QStringLiteral("lineEdit_2"));
    lineEdit_2->setMinimumHeight(35);
    lineEdit_2->setPlaceholderText(QStringLiteral("输入手机验证码"));
    (new QHBoxLayout(codeBox))->addWidget(lineEdit_2);
    pushButton = new QPushButton(RequestCodeText, codeRow);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setMinimumSize(120, 35);
    pushButton->setCursor(Qt::OpenHandCursor);
    codeLayout->addWidget(codeBox);
    codeLayout->addWidget(pushButton);
    codeLayout->addWidget(NamedWidget(QStringLiteral("widget_8"), codeRow));
    inputLayout->addWidget(phoneRow);
    inputLayout->addWidget(codeRow);

    QWidget *bindRow = NamedWidget(QStringLiteral("widget_4"), panel);
    // These rules select by object name, so they and the name given to addAuthor below must change
    // together.
    bindRow->setStyleSheet(QStringLiteral(
        "QLabel#addAuthor { border: 1px solid #EFF5FF; } QLabel#addAuthor:hover { color: white; background-color: #0E96FE; }"));
    auto *bindLayout = new QHBoxLayout(bindRow);
    addAuthor = new MyLabel(bindRow);
    addAuthor->setObjectName(QStringLiteral("addAuthor"));
    addAuthor->setText(QStringLiteral("开始绑定"));
    addAuthor->setFixedWidth(100);
    addAuthor->setMinimumHeight(35);
    addAuthor->setAlignment(Qt::AlignCenter);
    addAuthor->setCursor(Qt::PointingHandCursor);
    bindLayout->addItem(HorizontalSpacer());
    bindLayout->addWidget(addAuthor);

    rows->addWidget(titleRow, 1);
    rows->addWidget(inputRows, 7);
    rows->addWidget(bindRow, 2);
}

void CheckPhoneCode::ShowNotice(const QString &text, int milliseconds)
{
    loading->ShowMessage(text, milliseconds);
    // The position is worked out on each call, so the notice appears over the dialog wherever it
    // has been dragged.
    ShowCentred(loading.get(), this);
}

void CheckPhoneCode::clickPhoneCode()
{
    const QString phone = lineEdit->text();
    if (phone.isEmpty()) {
        ShowNotice(QStringLiteral("手机号不能为空"), 2000);
        return;
    }
    // The POST may outlast the countdown; one request at a time all the same.
    if (requestingCode)
        return;
    requestingCode = true;
    // The countdown starts before the POST, so it runs during the wait and also after a failed
    // send.
    timer->start(Timing::values().countdownTickMs);
    pushButton->setEnabled(false);

    const QJsonObject reply = comm.ParseReplyObject(comm.HttpPost(AccountRequests::PhoneCodeUrl(),
                                                                    AccountRequests::PhoneCodeBody(phone)));
    requestingCode = false;
    // With the countdown still running, the fifth tick enables the button. If the reply comes
    // later, say after seven ticks, the timer has already stopped and the button is released here.
    if (!timer->isActive())
        pushButton->setEnabled(true);
    // A reply without a numeric state yields 0 and counts as a failed send.
    const bool sent = reply.value(QStringLiteral("state")).toInt() == 1;
    ShowNotice(sent ? QStringLiteral("验证码发送成功") : QStringLiteral("验证码发送失败"), 3000);
}

void CheckPhoneCode::handleTimeout()
{
    ++counter;
    pushButton->setText(QString::number(CountdownFrom - counter));
    if (counter < CountdownTicks)
        return;
    // The fifth tick ends the countdown; its 55 is replaced at once by the request text. The
    // button stays disabled if the POST is still waiting, and clickPhoneCode() then enables it.
    pushButton->setEnabled(!requestingCode);
    // Left at 5, the counter would end the next countdown on its first tick.
    counter = 0;
    pushButton->setText(RequestCodeText);
    timer->stop();
}

void CheckPhoneCode::bindWeiXinPhone()
{
    // A second press while the POST waits would bind twice (and may burn one
    // of the code's few tries).
    if (binding)
        return;
    // Kept from before the POST, so the signal reports the number that was submitted even if the
    // field is edited during the wait.
    const QString phone = lineEdit->text();
    const QByteArray body =
        AccountRequests::BindPhoneBody(phone, UserSession::instance().weixin_account, lineEdit_2->text());
    qDebug() << "bind phone:" << Redact::form(QString::fromUtf8(body));
    binding = true;
    addAuthor->setEnabled(false);
    const QJsonObject reply = comm.ParseReplyObject(comm.HttpPost(AccountRequests::BindPhoneUrl(), body));
    // Released before the outcome is examined, so a rejected code can be corrected and sent again.
    binding = false;
    addAuthor->setEnabled(true);
    const QString mess = reply.value(QStringLiteral("mess")).toString();
    if (reply.value(QStringLiteral("state")).toInt() != 1) {
        // An unreachable service sends no message; an empty notice would hide the failure.
        ShowNotice(mess.isEmpty() ? QStringLiteral("网络错误") : mess, 2000);
        return;
    }
    ShowNotice(mess, 2000);
    // This method neither hides the dialog nor writes the number to UserSession; it hands the
    // bound number to the connected receiver.
    Q_EMIT Send2PhoneCodeHide(phone);
}
