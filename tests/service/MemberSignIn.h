#pragma once

// Signing members in against a LocalService the way the programs do, for
// tests of member requests: password sign-in, a QR sign-in completed as a
// phone would, and direct peeks into the service's database where only the
// service itself could look (the QR scan key, a token's last use).

#include "LocalService.h"
#include "QrCodePicture.h"
#include "ServiceClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

namespace MemberSignIn {

// Runs `work` on a private connection to the service's database.
inline void WithDatabase(const LocalService &service, bool readOnly, const std::function<void(QSqlDatabase &)> &work)
{
    {
        QSqlDatabase db = service.openDatabase("peek", readOnly);
        if (db.isOpen())
            work(db);
    }
    QSqlDatabase::removeDatabase("peek");
}

// The scan key lives only in the QR picture; the tests read it from the
// service's own database to open the scan address like a phone would.
inline QString ScanKey(const LocalService &service, qint64 uuid)
{
    QString key;
    WithDatabase(service, true, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.prepare("SELECT scan_key FROM qr_sessions WHERE uuid = ?");
        query.addBindValue(uuid);
        if (query.exec() && query.next())
            key = query.value(0).toString();
    });
    return key;
}

// Moves the token's last use `seconds` into the past, as if it had lain idle.
inline bool IdleToken(const LocalService &service, const QString &token, qint64 seconds)
{
    bool done = false;
    WithDatabase(service, false, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.prepare("UPDATE member_tokens SET last_used = last_used - ? WHERE token_hash = ?");
        query.addBindValue(seconds);
        query.addBindValue(QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex()));
        done = query.exec() && query.numRowsAffected() == 1;
    });
    return done;
}

// Requests a QR code, checks its picture and scans it as `openId`; returns
// the poll reply after the scan (empty when any step failed).
inline QJsonObject QrLogin(ServiceClient &client, const LocalService &service, const QString &openId)
{
    const QJsonObject qr = client.GetJson("/user/send_weixin.php");
    if (qr["state"].toInt() != 1 || !qr["datas"].toObject()["uuid"].isDouble())
        return QJsonObject();
    const qint64 uuid = qr["datas"].toObject()["uuid"].toVariant().toLongLong();
    const QUrl image(qr["datas"].toObject()["image"].toString());
    const QString scan = QString("%1/user/weixin_scan.php?uuid=%2&key=%3").arg(service.baseUrl()).arg(uuid).arg(ScanKey(service, uuid));
    const QByteArray png = QByteArray::fromStdString(client.Get(image.path())->body);
    const QImage picture = QImage::fromData(png, "PNG");
    if (picture.isNull() || picture != QImage::fromData(QrCodePicture::Png(scan), "PNG")) {
        qWarning() << "the QR picture does not encode" << scan;
        return QJsonObject();
    }
    if (client.GetJson("/user/check_login.php", Query({{"uuid", QString::number(uuid)}}))["state"].toInt() == 1)
        return QJsonObject();
    const QUrl scanUrl(scan);
    QUrlQuery chosen(scanUrl);
    chosen.addQueryItem("wx", openId);
    if (client.Get(scanUrl.path(), chosen)->status != 200)
        return QJsonObject();
    return client.GetJson("/user/check_login.php", Query({{"uuid", QString::number(uuid)}}));
}

inline QString QrToken(ServiceClient &client, const LocalService &service, const QString &openId)
{
    return QrLogin(client, service, openId)["datas"].toObject()["token"].toString();
}

inline QString PasswordToken(ServiceClient &client, const QString &account, const QString &password)
{
    return client.GetJson("/user/login.php", Query({{"username", account}, {"passwd", password}}))["datas"].toObject()["token"].toString();
}

inline httplib::Headers Bearer(const QString &token)
{
    if (token.isEmpty())
        return {};
    return {{"Authorization", ("Bearer " + token).toStdString()}};
}

} // namespace MemberSignIn
