/*
 * Serves a sign-in page for each of two platforms and keeps the sessions in the database. Register
 * binds GET and POST to one path per platform. A POST checks the account, the guess limit and the
 * password, stores a session row, sets the cookie and redirects to the GET, which looks the cookie
 * up and shows the signed-in body. The page and HasSession both judge a cookie text through
 * SessionUser, so they agree on who is signed in.
 */
#include "PlatformLoginPages.h"

#include "CoverPicture.h"
#include "Database.h"
#include "HttpReply.h"
#include "ClientAddress.h"
#include "LoginThrottle.h"
#include "PasswordHash.h"
#include "RequestParams.h"

#include <QDateTime>
#include <QStringList>

#include <httplib.h>

namespace {

const qint64 kSessionLifetime = 7 * 86400;

// The differences between the platforms. The key also goes into platform_sessions, so changing it
// orphans the rows already stored.
struct PageStyle
{
    PlatformLoginPages::Platform platform;
    const char *key;          // path part and session platform name
    const char *sessionCookie;
    const char *title;
};

// StyleOf picks by position, so Kuaishou must stay first.
const PageStyle kPages[] = {
    {PlatformLoginPages::Platform::Kuaishou, "kuaishou", "kuaishou.web.passToken", "快手创作者 - 登录"},
    {PlatformLoginPages::Platform::QQ, "qq", "qq_skey", "QQ看点 - 登录"},
};

const PageStyle &StyleOf(PlatformLoginPages::Platform platform)
{
    return platform == PlatformLoginPages::Platform::Kuaishou ? kPages[0] : kPages[1];
}

// Every value of cookie `name` in a "a=1;b=2" cookie text or a Cookie header,
// in order. The programs collect each cookie the login window received,
// repeats included, so one name can carry an old and a fresh value.
QStringList CookieValues(const QString &cookies, const QString &name)
{
    QStringList values;
    for (const QString &pair : cookies.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        // Only the first '=' splits, so a value may contain more: b=x=y gives x=y for b. A pair
        // without a name is skipped.
        if (equals > 0 && pair.left(equals).trimmed() == name)
            values.append(pair.mid(equals + 1).trimmed());
    }
    return values;
}

// The signed-in user's name for the newest live session token, or empty.
QString SessionUser(const PageStyle &style, const QString &cookies)
{
    QStringList tokens = CookieValues(cookies, QString::fromLatin1(style.sessionCookie));
    tokens.removeAll(QString());
    // Goes from the last value to the first, since fresh values come after old ones, and stops at
    // the first token with a live row.
    for (auto token = tokens.crbegin(); token != tokens.crend(); ++token) {
        // The platform is part of the match, so a session of one page does not count on the other.
        QSqlQuery query = Database::Run(
            QStringLiteral("SELECT u.account, u.weixin_name FROM platform_sessions s JOIN users u ON u.id = s.user_id"
                           " WHERE s.token = ? AND s.platform = ? AND s.created > ?"),
            {*token, QString::fromLatin1(style.key), QDateTime::currentSecsSinceEpoch() - kSessionLifetime});
        if (query.next())
            return query.value(0).toString().isEmpty() ? query.value(1).toString() : query.value(0).toString();
    }
    return QString();
}

// Puts the body in as raw HTML, so whatever comes from users must be escaped by the caller. Both
// texts go into one arg call; with two calls, a %2 inside the first would be taken for a
// placeholder.
QString Page(const PageStyle &style, const QString &body)
{
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title><style>"
               "body{font-family:sans-serif;background:#fafafa;margin:0}header{background:#ff4906;color:#fff;padding:12px 24px;font-size:20px}"
               "main{max-width:420px;margin:40px auto;background:#fff;padding:24px;border-radius:8px}"
               ".login{display:inline-block;padding:8px 24px;background:#ff4906;color:#fff;border-radius:4px;cursor:pointer}"
               "#form{display:none;margin-top:16px}#form input{display:block;width:100%;margin:8px 0;padding:8px;box-sizing:border-box}"
               ".error{color:#d00}</style></head><body><header>%1</header><main>%2</main></body></html>")
        .arg(QString::fromUtf8(style.title), body);
}

// An error both shows a message and opens the form, which the style sheet hides until the login
// link is clicked.
QString SignedOutBody(const QString &error)
{
    const QString errorText = error.isEmpty() ? QString() : QStringLiteral("<p class=\"error\">%1</p>").arg(HttpReply::Escape(error));
    return QStringLiteral(
               "<p>登录后即可查看作者的全部作品。</p><a class=\"login\" onclick=\"document.getElementById('form').style.display='block'\">登录</a>"
               "%1<form id=\"form\" method=\"post\"><input name=\"account\" placeholder=\"帐号\"><input name=\"password\" type=\"password\" placeholder=\"密码\">"
               "<button type=\"submit\">登录</button><p>可使用Brindlex演示帐号登录。</p></form>%2")
        .arg(errorText, error.isEmpty() ? QString() : QStringLiteral("<script>document.getElementById('form').style.display='block'</script>"));
}

QString SignedInBody(const PageStyle &style, const QString &user)
{
    if (style.platform == PlatformLoginPages::Platform::Kuaishou) {
        return QStringLiteral("<img class=\"user-info-profile\" src=\"/platform/avatar.png\" width=\"64\" height=\"64\" alt=\"\">"
                              "<p>%1，已登录，可以关闭此窗口。</p>").arg(HttpReply::Escape(user));
    }
    return QStringLiteral("<div id=\"welcome\">欢迎回来，%1！可以关闭此窗口。</div>").arg(HttpReply::Escape(user));
}

void ServePage(const PageStyle &style, const httplib::Request &req, httplib::Response &res)
{
    const QString user = SessionUser(style, QString::fromStdString(req.get_header_value("Cookie")));
    // A visitor without a did cookie gets a random one; one who has it keeps it on later visits.
    if (!req.has_header("Cookie") || CookieValues(QString::fromStdString(req.get_header_value("Cookie")), "did").isEmpty())
        res.set_header("Set-Cookie", ("did=web_" + PasswordHash::RandomToken(12) + "; Path=/").toStdString());
    HttpReply::Html(res, Page(style, user.isEmpty() ? SignedOutBody(QString()) : SignedInBody(style, user)));
}

// Checks a posted sign-in in a fixed order: values, account row, throttle, password. Each failure
// answers with the page and a message, and the session is written after all of them have passed.
void SignIn(const PageStyle &style, const httplib::Request &req, httplib::Response &res)
{
    RequestParams params(req);
    const QString account = params.Text("account", 64).trimmed();
    const QString password = params.Text("password", 128);
    // The same message as for a wrong password, and no try is reserved.
    if (!params.Ok() || account.isEmpty())
        return HttpReply::Html(res, Page(style, SignedOutBody(QStringLiteral("帐号或密码错误"))));
    // The same accounts and passwords as the program's sign-in, so the same
    // limit on guessing.
    bool known = false;
    QVariant userId;
    QString stored;
    {
        // Gone before the try is reserved, which gives the connection back.
        QSqlQuery user = Database::Run(QStringLiteral("SELECT id, password_hash FROM users WHERE account = ?"), {account});
        known = user.next();
        userId = known ? user.value(0) : QVariant();
        stored = known ? user.value(1).toString() : QString();
    }
    // Reserved before the slow hash, so a held request costs no derivation. An attempt that goes
    // on is closed by either Failed or Succeeded.
    const LoginThrottle::Try attempt = LoginThrottle::Reserve(account, ClientAddress::Of(req), QString());
    if (attempt.verdict == LoginThrottle::Try::Verdict::Unavailable)
        return HttpReply::Html(res, Page(style, SignedOutBody(QStringLiteral("服务器繁忙，请稍后再试"))));
    if (attempt.verdict == LoginThrottle::Try::Verdict::Held)
        return HttpReply::Html(res, Page(style, SignedOutBody(attempt.message)));
    // Runs for unknown accounts too and gives them the same reply, so that the message does not
    // reveal whether the account exists.
    if (!PasswordHash::VerifyAccount(password, known, stored)) {
        LoginThrottle::Failed(attempt);
        return HttpReply::Html(res, Page(style, SignedOutBody(QStringLiteral("帐号或密码错误"))));
    }
    LoginThrottle::Succeeded(attempt, account);
    const QString token = PasswordHash::RandomToken();
    // Clears out lapsed rows of both platforms. Lookups do not depend on it, as SessionUser checks
    // the age itself.
    Database::Run(QStringLiteral("DELETE FROM platform_sessions WHERE created < ?"),
                  {QDateTime::currentSecsSinceEpoch() - kSessionLifetime});
    Database::Run(QStringLiteral("INSERT INTO platform_sessions (token, platform, user_id, created) VALUES (?, ?, ?, ?)"),
                  {token, QString::fromLatin1(style.key), userId, QDateTime::currentSecsSinceEpoch()});
    // No expiry is sent, so the browser treats this as a session cookie and the row's age sets the
    // seven-day limit. HttpOnly hides it from page scripts.
    res.set_header("Set-Cookie", (QString::fromLatin1(style.sessionCookie) + QLatin1Char('=') + token
                                  + QStringLiteral("; Path=/; HttpOnly")).toStdString());
    // 303 makes the browser fetch the page with GET, so a reload does not post the password again.
    res.set_redirect(req.path, 303);
}

} // namespace

// Register takes its routes from here too, so links and routes agree: /platform/qq/login.php for
// QQ.
QString PlatformLoginPages::LoginPath(Platform platform)
{
    return QStringLiteral("/platform/%1/login.php").arg(QLatin1String(StyleOf(platform).key));
}

bool PlatformLoginPages::HasSession(Platform platform, const QString &cookieText)
{
    return !SessionUser(StyleOf(platform), cookieText).isEmpty();
}

void PlatformLoginPages::Register(httplib::Server &server)
{
    // The reference is to an entry of the static array, not to a loop copy, so the handlers may
    // keep it after Register returns.
    for (const PageStyle &style : kPages) {
        const std::string path = LoginPath(style.platform).toStdString();
        server.Get(path, [&style](const httplib::Request &req, httplib::Response &res) { ServePage(style, req, res); });
        server.Post(path, [&style](const httplib::Request &req, httplib::Response &res) { SignIn(style, req, res); });
    }
    server.Get("/platform/avatar.png", [](const httplib::Request &, httplib::Response &res) {
        const QByteArray png = CoverPicture::Png(88, 96, 96);
        res.set_content(png.constData(), static_cast<size_t>(png.size()), "image/png");
    });
}
