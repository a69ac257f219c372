/*
 * Serves the account endpoints: password sign-in, WeChat sign-in through a QR code, avatars, and
 * binding a phone number with a texted code. What must last from one request to the next lives in
 * the database. A QR session is created by send_weixin, drawn by the qrcode route, given a user by
 * weixin_scan and traded for a member token by check_login, which deletes it. A phone code is
 * stored as a hash and written to the outbox by get_phone_code, then checked and used up by
 * bingphone.
 */
#include "AccountApi.h"

#include "ClientAddress.h"
#include "CoverPicture.h"
#include "DeviceTokens.h"
#include "Database.h"
#include "HttpReply.h"
#include "LoginThrottle.h"
#include "MemberTokens.h"
#include "PasswordHash.h"
#include "QrCodePicture.h"
#include "RequestParams.h"
#include "ServiceContext.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>

#include <httplib.h>

#include <cstdio>

namespace {

// In seconds, like the other times here. Expired() compares with ">", so a session is still good
// at exactly 300 s.
const qint64 kQrLifetime = 300;
// The query in bingphone wants created later than now minus this, so a code of exactly 300 s is
// already out.
const qint64 kCodeLifetime = 300;
const qint64 kCodeMinInterval = 5;   // the binding dialog lets the user ask again after 5 s
const int kCodesPerHour = 5;
// Wrong answers allowed for one code. After the fifth, even the right code is refused and a new
// one must be requested.
const int kCodeFailures = 5;

qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Eleven digits: a 1, then 3 to 9, then nine more. Both callers trim the input first, because
// surrounding spaces would fail the match.
bool IsPhoneNumber(const QString &phone)
{
    static const QRegularExpression pattern(QStringLiteral("^1[3-9][0-9]{9}$"));
    return pattern.match(phone).hasMatch();
}

// The phone is part of the hash, so the same code sent to two numbers is stored differently.
// Storing and checking both go through here; a change to the format makes codes already sent fail.
QString CodeHash(const QString &phone, const QString &code)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((phone + QLatin1Char(':') + code).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Of eleven digits the first three and last four stay readable, with four stars between. Used for
// the line on stderr.
QString MaskedPhone(const QString &phone)
{
    return phone.left(3) + QStringLiteral("****") + phone.right(4);
}

// A positive 31-bit number: the QR session id is guessable in range, so the
// scan address also carries a random key.
qint64 RandomUuid()
{
    const QByteArray bytes = PasswordHash::RandomBytes(4);
    // Clearing the top bit leaves 0 to 2147483647. Zero is turned into 1 because the handlers
    // accept session ids from 1 upwards.
    const quint32 value = qFromLittleEndian<quint32>(bytes.constData()) & 0x7FFFFFFF;
    return value == 0 ? 1 : value;
}

// Only the title is escaped here. The body goes in as HTML, so callers must escape the values they
// build it from. Passing both to one arg call fills the markers in a single pass, so a "%1" inside
// the title is not replaced.
QString Page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>%1</title><style>body{font-family:sans-serif;background:#f5f5f5;margin:0;padding:24px;}"
                          ".card{background:#fff;max-width:420px;margin:auto;padding:24px;border-radius:8px;}"
                          "a.user{display:block;margin:12px 0;padding:12px;background:#2a878f;color:#fff;border-radius:5px;text-decoration:none;}"
                          "</style></head><body><div class=\"card\">%2</div></body></html>")
        .arg(HttpReply::Escape(title), body);
}

// userId stays -1 until a scan has chosen a user, and found stays false when there is no such row.
struct QrSession
{
    bool found = false;
    QString scanKey;
    qint64 created = 0;
    qint64 userId = -1;
    bool Expired() const { return Now() - created > kQrLifetime; }
};

// Copies the row out, so the query is gone on return and no open statement is left when the
// handler goes on to write.
QrSession FindQrSession(qint64 uuid)
{
    QrSession session;
    QSqlQuery query = Database::Run(QStringLiteral("SELECT scan_key, created, user_id FROM qr_sessions WHERE uuid = ?"), {uuid});
    if (query.next()) {
        session.found = true;
        session.scanKey = query.value(0).toString();
        session.created = query.value(1).toLongLong();
        session.userId = query.value(2).isNull() ? -1 : query.value(2).toLongLong();
    }
    return session;
}

// Must keep to the path of the avatar route registered below.
QString AvatarUrl(const QString &base, qint64 userId)
{
    return QStringLiteral("%1/user/avatar/%2.png").arg(base).arg(userId);
}

void WriteOutbox(const QString &dataDir, const QString &phone, const QString &code)
{
    QDir dir(dataDir);
    dir.mkpath(QStringLiteral("outbox"));
    const QString path = dir.filePath(QStringLiteral("outbox/sms.log"));
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        // One line per message, with tabs between the time, the phone number and the text. The
        // code goes only into this file; stderr gets the masked number and the path.
        const QString line = QStringLiteral("%1\t%2\t%3\n")
                                 .arg(QDateTime::currentDateTime().toString(Qt::ISODate), phone,
                                      QStringLiteral("您的Brindlex验证码是%1，5分钟内有效。").arg(code));
        file.write(line.toUtf8());
    }
    std::fprintf(stderr, "outbox: verification code for %s written to %s\n", qPrintable(MaskedPhone(phone)),
                 qPrintable(QDir::toNativeSeparators(path)));
}

} // namespace

AccountApi::AccountApi(const ServiceContext &context)
    : context(context)
{
}

// Gives -1 when nobody has the number. An empty number is refused before the query, so it cannot
// match accounts without a phone.
qint64 AccountApi::MemberIdByPhone(const QString &phone)
{
    if (phone.isEmpty())
        return -1;
    QSqlQuery query = Database::Run(QStringLiteral("SELECT id FROM users WHERE phone = ?"), {phone});
    return query.next() ? query.value(0).toLongLong() : -1;
}

// The phone finds the member and the VIP number must agree with it. The numbers are compared as
// integers, so "007" matches a stored 7, while text that is not a number gives -1.
qint64 AccountApi::MemberId(const QString &phone, const QString &vipNumber)
{
    if (phone.isEmpty())
        return -1;
    QSqlQuery query = Database::Run(QStringLiteral("SELECT id, vip_num FROM users WHERE phone = ?"), {phone});
    if (!query.next())
        return -1;
    bool numeric = false;
    const int vip = vipNumber.trimmed().toInt(&numeric);
    return numeric && vip == query.value(1).toInt() ? query.value(0).toLongLong() : -1;
}

// Several handlers capture this to reach the context, so the AccountApi object must live as long
// as the server can call them.
void AccountApi::Register(httplib::Server &server)
{
    // Checks in a fixed order: look up the account, reserve a try, verify the password, settle the
    // try, then issue tokens. An unknown account goes the same way with known = false and gets the
    // same answer as a wrong password.
    server.Get("/user/login.php", [](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const QString account = params.RequiredText("username", 64);
        const QString password = params.Text("passwd", 128);
        const QString device = params.Text("device", 64);
        if (!params.Ok())
            return HttpReply::Refusal(res, params.Error(), "bad_parameter");
        bool looked = false;
        bool known = false;
        QString stored;
        QJsonObject datas;
        qint64 userId = -1;
        {
            // Gone before the try is reserved: a statement left open holds a
            // read snapshot (SQLite refuses the writes below at once when
            // another sign-in wrote in between), and the shared connection
            // is given back there.
            QSqlQuery query = Database::Run(
                QStringLiteral("SELECT password_hash, vip_num, vip_time, phone, id FROM users WHERE account = ?"), {account}, &looked);
            // Looked and known are kept apart: a failed query gets a "database" refusal, whereas a
            // query without a row goes on as an unknown account.
            known = looked && query.next();
            stored = known ? query.value(0).toString() : QString();
            datas = QJsonObject{{"vipNum", known ? query.value(1).toString() : QString()},
                                {"VipTime", known ? query.value(2).toString() : QString()},
                                {"phone", known ? query.value(3).toString() : QString()},
                                {"username", account}};
            userId = known ? query.value(4).toLongLong() : -1;
        }
        // An account that could not be looked up is not a wrong password, and
        // must not count against the account's tries.
        if (!looked)
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        // An empty digest means the device token sent along does not count for this user; below,
        // that decides whether a new one is issued.
        const QString deviceDigest = DeviceTokens::DigestIfOwned(device, userId);
        // Reserved before the password is checked, so tries arriving at the same time are each
        // counted. A try that gets past the two refusals below must be settled with Failed or
        // Succeeded.
        const LoginThrottle::Try attempt = LoginThrottle::Reserve(account, ClientAddress::Of(req), deviceDigest);
        if (attempt.verdict == LoginThrottle::Try::Verdict::Unavailable)
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        if (attempt.verdict == LoginThrottle::Try::Verdict::Held)
            return HttpReply::Held(res, attempt.message, attempt.waitSeconds);
        if (!PasswordHash::VerifyAccount(password, known, stored)) {
            LoginThrottle::Failed(attempt);
            return HttpReply::Refusal(res, QStringLiteral("帐号或密码错误"), "wrong_password");
        }
        LoginThrottle::Succeeded(attempt, account);
        const QString token = MemberTokens::Issue(userId);
        if (token.isEmpty())
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        QString deviceToken = device;
        // A device that already holds a token of this user keeps it and only has it touched;
        // otherwise a new one is issued and sent back.
        if (deviceDigest.isEmpty())
            deviceToken = DeviceTokens::Issue(userId);
        else
            DeviceTokens::Touch(deviceDigest);
        QJsonObject signedIn = datas;
        signedIn.insert("token", token);
        // A device token that could not be stored costs only the shelter it
        // gives; the sign-in stands.
        if (!deviceToken.isEmpty())
            signedIn.insert("device", deviceToken);
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", QStringLiteral("登录成功")}, {"datas", signedIn}});
    });

    server.Get("/user/send_weixin.php", [this](const httplib::Request &req, httplib::Response &res) {
        // Rows are kept for a day though sessions last 300 s, so check_login can still answer
        // "expired" instead of "unknown_qr" for a recent one.
        Database::Run(QStringLiteral("DELETE FROM qr_sessions WHERE created < ?"), {Now() - 86400});
        qint64 uuid = 0;
        bool stored = false;
        // A failed insert, such as one with a number already taken, is tried again with a new
        // number and key. After five failures the request is refused.
        for (int attempt = 0; attempt < 5 && !stored; ++attempt) {
            uuid = RandomUuid();
            Database::Run(QStringLiteral("INSERT INTO qr_sessions (uuid, scan_key, created) VALUES (?, ?, ?)"),
                          {uuid, PasswordHash::RandomToken(), Now()}, &stored);
        }
        if (!stored)
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        // The reply carries the session id and the picture's address but not the scan key, which
        // is found only inside the QR code.
        const QString image = QStringLiteral("%1/user/qrcode/%2.png").arg(context.BaseUrl(req)).arg(uuid);
        HttpReply::Json(res, QJsonObject{{"state", 1},
                                         {"mess", QStringLiteral("获取成功")},
                                         {"datas", QJsonObject{{"uuid", uuid}, {"image", image}}}});
    });

    // Ten digits hold the largest 31-bit id, 2147483647. A larger number still fits qint64 and
    // simply finds no session.
    server.Get(R"(/user/qrcode/(\d{1,10})\.png)", [this](const httplib::Request &req, httplib::Response &res) {
        const qint64 uuid = QString::fromStdString(req.matches[1]).toLongLong();
        const QrSession session = FindQrSession(uuid);
        if (!session.found || session.Expired())
            return HttpReply::NotFound(res);
        // The key read from the row goes into the address, and weixin_scan compares it with the
        // same row.
        const QString scan = QStringLiteral("%1/user/weixin_scan.php?uuid=%2&key=%3")
                                 .arg(context.BaseUrl(req)).arg(uuid).arg(session.scanKey);
        const QByteArray png = QrCodePicture::Png(scan);
        // The picture is tied to a short-lived session and contains its key, so caches are told
        // not to keep it.
        res.set_header("Cache-Control", "no-store");
        res.set_content(png.constData(), static_cast<size_t>(png.size()), "image/png");
    });

    // Stands in for the phone app: opening the address in the QR code signs
    // the QR session in as the chosen WeChat demo user.
    server.Get("/user/weixin_scan.php", [](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const qint64 uuid = params.RequiredNumber("uuid", 1, 0x7FFFFFFF);
        const QString key = params.RequiredText("key", 64);
        const QString openId = params.Text("wx", 64);
        const QrSession session = FindQrSession(uuid);
        // A bad parameter, an unknown session and a wrong key get the same 404 page; only a
        // request with the right key can learn that a session has expired (410).
        if (!params.Ok() || !session.found || session.scanKey != key)
            return HttpReply::Html(res, Page(QStringLiteral("扫码登录"), QStringLiteral("<h2>二维码无效</h2>")), 404);
        if (session.Expired())
            return HttpReply::Html(res, Page(QStringLiteral("扫码登录"), QStringLiteral("<h2>二维码已过期，请在电脑上刷新</h2>")), 410);
        // The first visit comes without "wx" and gets the list of users. Each link repeats the
        // address with "wx" added, which leads to the second half of this handler.
        if (openId.isEmpty()) {
            QString body = QStringLiteral("<h2>Brindlex视频 微信登录</h2><p>选择要登录的微信帐号：</p>");
            QSqlQuery users = Database::Run(QStringLiteral(
                "SELECT weixin_openid, weixin_name FROM users WHERE weixin_openid IS NOT NULL ORDER BY id"));
            while (users.next()) {
                // The link starts with "?", so the browser keeps the current path. The ampersands
                // are written as entities because the text stands in an HTML attribute.
                body += QStringLiteral("<a class=\"user\" href=\"?uuid=%1&amp;key=%2&amp;wx=%3\">%4</a>")
                            .arg(uuid).arg(HttpReply::Escape(key), HttpReply::Escape(users.value(0).toString()),
                                           HttpReply::Escape(users.value(1).toString()));
            }
            return HttpReply::Html(res, Page(QStringLiteral("扫码登录"), body));
        }
        QSqlQuery user = Database::Run(QStringLiteral("SELECT id FROM users WHERE weixin_openid = ?"), {openId});
        if (!user.next())
            return HttpReply::Html(res, Page(QStringLiteral("扫码登录"), QStringLiteral("<h2>微信帐号不存在</h2>")), 404);
        // The id is copied out before finish(), which ends the read so that the update below does
        // not run with this statement still open.
        const QVariant userId = user.value(0);
        user.finish();
        bool signedIn = false;
        Database::Run(QStringLiteral("UPDATE qr_sessions SET user_id = ? WHERE uuid = ?"), {userId, uuid}, &signedIn);
        if (!signedIn)
            return HttpReply::Html(res, Page(QStringLiteral("扫码登录"), QStringLiteral("<h2>服务器繁忙，请稍后再试</h2>")), 503);
        HttpReply::Html(res, Page(QStringLiteral("扫码登录"), QStringLiteral("<h2 id=\"done\">登录成功</h2><p>请回到电脑上的Brindlex视频继续使用。</p>")));
    });

    // The client polls this while the QR code is on screen. State 0 means nobody has scanned yet,
    // and state 1 brings the member's data and token. Refusals tell an unknown session from an
    // expired one.
    server.Get("/user/check_login.php", [this](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const qint64 uuid = params.RequiredNumber("uuid", 1, 0x7FFFFFFF);
        if (!params.Ok())
            return HttpReply::Refusal(res, params.Error(), "bad_parameter");
        const QrSession session = FindQrSession(uuid);
        if (!session.found)
            return HttpReply::Refusal(res, QStringLiteral("二维码不存在"), "unknown_qr");
        if (session.Expired())
            return HttpReply::Refusal(res, QStringLiteral("二维码已过期"), "expired");
        // Left before the delete below, so polling does not use up a session that is still
        // waiting.
        if (session.userId < 0)
            return HttpReply::Json(res, QJsonObject{{"state", 0}, {"mess", QStringLiteral("等待扫码")}});
        QSqlQuery user = Database::Run(QStringLiteral("SELECT phone, vip_num, weixin_name, vip_time, weixin_openid FROM users WHERE id = ?"),
                                       {session.userId});
        if (!user.next())
            return HttpReply::Refusal(res, QStringLiteral("微信帐号不存在"), "unknown_user");
        // Collected before finish(), since the values cannot be read from the query afterwards.
        QJsonObject datas{{"phone", user.value(0).toString()},
                          {"vipNum", user.value(1).toString()},
                          {"w_name", user.value(2).toString()},
                          {"w_image", AvatarUrl(context.BaseUrl(req), session.userId)},
                          {"vipTime", user.value(3).toString()},
                          {"w_opid", user.value(4).toString()}};
        user.finish();
        // The sign-in is handed out once: the session id is only 31 bits, and
        // whoever polls it after the scan must not get the member's token too.
        bool claimed = false;
        QSqlQuery claim = Database::Run(QStringLiteral("DELETE FROM qr_sessions WHERE uuid = ? AND user_id IS NOT NULL"), {uuid}, &claimed);
        // The delete decides between polls that arrive together: one of them removes the row and
        // sees a count of 1, the others see 0 and are refused.
        if (!claimed || claim.numRowsAffected() != 1)
            return HttpReply::Refusal(res, QStringLiteral("二维码已失效，请刷新"), "expired");
        // The row is already gone here, so if no token can be issued the user has to start again
        // with a new QR code.
        const QString token = MemberTokens::Issue(session.userId);
        if (token.isEmpty())
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        datas.insert("token", token);
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", QStringLiteral("登录成功")}, {"datas", datas}});
    });

    server.Get(R"(/user/avatar/(\d{1,9})\.png)", [](const httplib::Request &req, httplib::Response &res) {
        // No user is looked up: the picture comes from a number worked out from the id, 38 for id
        // 5 (5 * 7 + 3), so an id keeps its number from one request to the next.
        const QByteArray png = CoverPicture::Png(QString::fromStdString(req.matches[1]).toLongLong() * 7 + 3, 132, 132);
        res.set_content(png.constData(), static_cast<size_t>(png.size()), "image/png");
    });

    // Applies the two sending limits, stores a hash of a new code and only then writes the
    // message.
    server.Post("/user/get_phone_code.php", [this](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const QString phone = params.RequiredText("phone", 32).trimmed();
        if (!params.Ok() || !IsPhoneNumber(phone))
            return HttpReply::Refusal(res, QStringLiteral("手机号格式不正确"), "bad_phone");
        // The limits below look back one hour, so dropping rows older than a day does not affect
        // them.
        Database::Run(QStringLiteral("DELETE FROM phone_codes WHERE created < ?"), {Now() - 86400});
        // An aggregate query returns one row even when nothing matches: the count is then 0 and
        // MAX is null, which is why null is tested before the interval.
        QSqlQuery recent = Database::Run(
            QStringLiteral("SELECT COUNT(*), MAX(created) FROM phone_codes WHERE phone = ? AND created > ?"), {phone, Now() - 3600});
        recent.next();
        // After a code sent at second 100, a request at 104 is refused and one at 105 passes.
        if (!recent.value(1).isNull() && Now() - recent.value(1).toLongLong() < kCodeMinInterval)
            return HttpReply::Refusal(res, QStringLiteral("发送过于频繁，请稍后再试"), "too_often");
        // Five codes within the hour are allowed; the sixth request is refused until the oldest of
        // them is more than an hour old.
        if (recent.value(0).toInt() >= kCodesPerHour)
            return HttpReply::Refusal(res, QStringLiteral("发送次数过多，请一小时后再试"), "too_many");
        const QByteArray random = PasswordHash::RandomBytes(4);
        // The remainder lies between 0 and 999999 and is padded to six digits, so 42 becomes
        // "000042".
        const QString code = QStringLiteral("%1").arg(qFromLittleEndian<quint32>(random.constData()) % 1000000, 6, 10, QLatin1Char('0'));
        bool ok = false;
        Database::Run(QStringLiteral("INSERT INTO phone_codes (phone, code_hash, created, failures, used) VALUES (?, ?, ?, 0, 0)"),
                      {phone, CodeHash(phone, code), Now()}, &ok);
        if (!ok)
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        // Comes after the insert has succeeded, so no message goes out with a code that could not
        // be checked later.
        WriteOutbox(context.dataDir, phone, code);
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", QStringLiteral("验证码发送成功")}});
    });

    // Binds a phone number to a WeChat user. The checks run in order: the caller's own sign-in,
    // the number's form, the code, then conflicts with existing bindings. Only after these is the
    // user changed and the code spent.
    server.Post("/user/bingphone.php", [](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const QString phone = params.RequiredText("phone", 32).trimmed();
        const QString openId = params.RequiredText("weixin_account", 64);
        const QString code = params.RequiredText("verification", 16).trimmed();
        if (!params.Ok())
            return HttpReply::Refusal(res, params.Error(), "bad_parameter");
        QSqlQuery user = Database::Run(QStringLiteral("SELECT id, phone FROM users WHERE weixin_openid = ?"), {openId});
        const bool knownUser = user.next();
        // An unknown WeChat account goes on as -1, so it is Admit that turns the request away.
        const qint64 userId = knownUser ? user.value(0).toLongLong() : -1;
        const QString boundPhone = knownUser ? user.value(1).toString() : QString();
        user.finish();
        // Only the WeChat user's own sign-in binds a number to it, and the
        // check comes before the code so strangers cannot use up its tries.
        if (!MemberTokens::Admit(req, res, userId))
            return;
        if (!IsPhoneNumber(phone))
            return HttpReply::Refusal(res, QStringLiteral("手机号格式不正确"), "bad_phone");
        // Only the newest unused code counts. Asking for another one therefore replaces the code
        // sent before, even within its 300 s.
        QSqlQuery pending = Database::Run(
            QStringLiteral("SELECT created, code_hash, failures FROM phone_codes WHERE phone = ? AND used = 0 AND created > ?"
                           " ORDER BY created DESC LIMIT 1"),
            {phone, Now() - kCodeLifetime});
        if (!pending.next() || pending.value(2).toInt() >= kCodeFailures)
            return HttpReply::Refusal(res, QStringLiteral("验证码已失效，请重新获取"), "expired");
        // The creation time together with the phone identifies the row whose failures are counted
        // below, so it is saved before the query is finished.
        const QVariant created = pending.value(0);
        const QString codeHash = pending.value(1).toString();
        pending.finish();
        // The conflict checks follow this one, so whether a number belongs to another account is
        // told only to someone who has its code.
        if (codeHash != CodeHash(phone, code)) {
            Database::Run(QStringLiteral("UPDATE phone_codes SET failures = failures + 1 WHERE phone = ? AND created = ?"), {phone, created});
            return HttpReply::Refusal(res, QStringLiteral("验证码错误"), "wrong_code");
        }
        // A number already bound is never replaced: the member's lists hang
        // on it, and a binding is meant for a WeChat user without one.
        if (!boundPhone.isEmpty() && boundPhone != phone)
            return HttpReply::Refusal(res, QStringLiteral("该微信已绑定手机号"), "already_bound");
        const qint64 owner = AccountApi::MemberIdByPhone(phone);
        // The owner may be the user itself: binding the same number again passes both checks and
        // succeeds.
        if (owner >= 0 && owner != userId)
            return HttpReply::Refusal(res, QStringLiteral("该手机号已绑定其他帐号"), "phone_taken");
        bool bound = false;
        Database::Run(QStringLiteral("UPDATE users SET phone = ? WHERE id = ?"), {phone, userId}, &bound);
        if (!bound)
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        // Marks the number's other codes as used as well; otherwise an older one still within its
        // lifetime would become the newest unused code and be accepted.
        Database::Run(QStringLiteral("UPDATE phone_codes SET used = 1 WHERE phone = ?"), {phone});
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", QStringLiteral("绑定成功")}});
    });
}
