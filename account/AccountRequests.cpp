/*
 * Builds the URLs and form bodies by plain string assembly; nothing is sent here. Callers pair
 * each address with Comm's HttpGet or HttpPost, using a body function where the request is a form
 * POST.
 */
#include "AccountRequests.h"

#include "Comm.h"
#include "ServiceConfig.h"

namespace AccountRequests {

QString AccountLoginUrl(const QString &account, const QString &passwd, const QString &device)
{
    // One arg() call with all values replaces the markers in a single pass. Chained calls would
    // rescan inserted text, where an encoded & (%26) looks like a place marker.
    QString url = QStringLiteral("%1?username=%2&passwd=%3")
                      .arg(ServiceConfig::apiUrl(QStringLiteral("/user/login.php")), Comm::Encode(account), Comm::Encode(passwd));
    if (!device.isEmpty())
        url += QStringLiteral("&device=") + Comm::Encode(device);
    return url;
}

QString QrCodeUrl()
{
    return ServiceConfig::apiUrl(QStringLiteral("/user/send_weixin.php"));
}

QString CheckLoginUrl(int uuid)
{
    return QStringLiteral("%1?uuid=%2").arg(ServiceConfig::apiUrl(QStringLiteral("/user/check_login.php")), QString::number(uuid));
}

QString PhoneCodeUrl()
{
    return ServiceConfig::webUrl(QStringLiteral("/user/get_phone_code.php"));
}

QByteArray PhoneCodeBody(const QString &phone)
{
    return QStringLiteral("phone=%1").arg(Comm::Encode(phone)).toUtf8();
}

QString BindPhoneUrl()
{
    return ServiceConfig::apiUrl(QStringLiteral("/user/bingphone.php"));
}

QByteArray BindPhoneBody(const QString &phone, const QString &weixinAccount, const QString &verification)
{
    return QStringLiteral("phone=%1&weixin_account=%2&verification=%3")
        .arg(Comm::Encode(phone), Comm::Encode(weixinAccount), Comm::Encode(verification))
        .toUtf8();
}

}
