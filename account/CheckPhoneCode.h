#pragma once

#include "Comm.h"
#include "Loading.h"

#include <QWidget>
#include <memory>

class MyLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Binds a phone number to a WeChat sign-in: asks the web site for an SMS
// code, then binds number and code on the API host.
class CheckPhoneCode : public QWidget
{
    Q_OBJECT
public:
    explicit CheckPhoneCode(QWidget *parent = nullptr);

Q_SIGNALS:
    void Send2PhoneCodeHide(const QString &phone);

public Q_SLOTS:
    void clickPhoneCode();
    void bindWeiXinPhone();
    void handleTimeout();


private:
    void BuildForm();
    void ShowNotice(const QString &text, int milliseconds);

    const Comm comm{};
    const std::unique_ptr<Loading> loading;
    QTimer *timer = nullptr;
    int counter = 0;
    bool requestingCode = false;
    bool binding = false;

    QLineEdit *lineEdit = nullptr;
    QLineEdit *lineEdit_2 = nullptr;
    QPushButton *pushButton = nullptr;
    MyLabel *addAuthor = nullptr;

};
