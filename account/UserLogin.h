#pragma once

#include "Comm.h"
#include "Loading.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class MyLabel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QThread;
class UserLoginThread;

// The first window: account login, WeChat QR login and the version check.
// A successful sign-in fills UserSession, emits Send2ShowVideo() and closes.
class UserLogin : public QWidget
{
    Q_OBJECT
public:
    explicit UserLogin(QWidget *parent = nullptr);
    ~UserLogin() override;

Q_SIGNALS:
    void Send2CloseLoading();
    void Send2ShowVideo();

public Q_SLOTS:
    void closeVidoe();
    void SendLoginUser();
    void ClickWeiXinImg();
    void on_twidget_currentChanged(int idx);
    // `token` is the member token of the poll result (empty from a service
    // that issues none).
    void SendWeixinLoginOK(const QString &phone, const QString &vipNum, const QString &vipTime,
                           const QString &username, const QString &w_image, const QString &weixin_account,
                           const QString &token = QString());


private:
    void BuildForm();
    void LoadRememberedLogin();
    void CheckForUpdate();
    void ShowNotice(const QString &text);
    void FinishSignIn();
    void InterruptPollers();

    const Comm comm{};
    const std::unique_ptr<Loading> loading;
    QString savedPhone;
    QString savedPasswd;
    QList<QPointer<UserLoginThread>> pollers;
    QThread *versionCheck = nullptr;
    bool signedIn = false;

    QTabWidget *tabWidget = nullptr;
    QLineEdit *phoneEdit = nullptr;
    QLineEdit *passwdEdit = nullptr;
    QPushButton *insertButton = nullptr;
    MyLabel *closeLabel = nullptr;
    MyLabel *weixinImg = nullptr;
    QLabel *loginLabel = nullptr;
    QLabel *versionLabel = nullptr;

};
