#pragma once

#include <QByteArray>
#include <QString>

// Addresses and form bodies of the sign-in, QR login and phone binding
// requests. Every value is percent-encoded so that characters such as
// & # + % reach the service unchanged.
namespace AccountRequests {

// `device`: the device token of an earlier sign-in (sent only when there is one).
QString AccountLoginUrl(const QString &account, const QString &passwd, const QString &device = QString());
QString QrCodeUrl();
QString CheckLoginUrl(int uuid);

QString PhoneCodeUrl();
QByteArray PhoneCodeBody(const QString &phone);
QString BindPhoneUrl();
QByteArray BindPhoneBody(const QString &phone, const QString &weixinAccount, const QString &verification);

}
