/*
 * Crawls an author's videos with one request for the start reply and then a loop over continuation
 * pages, all on the calling thread, which also runs the callbacks. The start reply picks the path:
 * an error text, a plain continuation address, or an address whose third "&" part carries a login
 * page. Rows from either stage go through EmitRows, which obeys the shared pause and stop flags. A
 * run ends with error, finished or webLogin, and some endings send error first and then one of the
 * other two.
 */
#include "AuthorCrawl.h"

#include "AuthorRequests.h"
#include "PlatformLogin.h"
#include "ServiceClient.h"
#include "Timing.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QStringList>
#include <QThread>

namespace {

const QString StoppedText = QStringLiteral("抓取已退出");
const QString NoCookieText = QStringLiteral("登录未成功，抓取失败");
const QString NetworkErrorText = QStringLiteral("网络错误");
const QString BadLoginAddressText = QStringLiteral("平台登录地址有误，抓取失败");

const int NapSliceMs = 20;

// Going through QVariant turns a number into text as well, so 5 becomes "5";
// QJsonValue::toString() would give an empty string for it.
QString TextOf(const QJsonValue &value)
{
    return value.toVariant().toString();
}

}

// The two flags are kept as references, so the caller's atomics must outlive the crawl.
AuthorCrawl::AuthorCrawl(const QString &authorVideoLink, Mode mode, const MemberIdentity &member,
                         const std::atomic_bool &paused, const std::atomic_bool &stopped, Events events)
    : m_link(authorVideoLink)
    , m_mode(mode)
    , m_member(member)
    , m_postCookie(mode == Mode::Login)
    , m_paused(paused)
    , m_stopped(stopped)
    , m_events(std::move(events))
{
}

void AuthorCrawl::Run()
{
    const ServiceClient client;
    const QJsonObject reply =
        client.ParseReplyObject(client.HttpPost(AuthorRequests::CrawlUrl(), AuthorRequests::CrawlBody(m_link, m_member)));
    const int state = reply.value(QStringLiteral("state")).toInt();
    const QJsonValue mess = reply.value(QStringLiteral("mess"));
    if (state == 2) {
        m_events.error(TextOf(mess));
        return;
    }
    // "mess" holds either rows or an address. A string yields an empty array in EmitRows, so an
    // address passes through here without emitting a row. An empty reply during a stop counts as
    // stopped, not as a network error.
    if (EmitRows(mess) == RowsEnd::Stopped || (reply.isEmpty() && m_stopped)) {
        m_events.error(StoppedText);
        return;
    }
    if (state != 1) {
        // Neither a continuation nor an error: a failed request or a reply
        // this program does not know. Ending with a text keeps the page from
        // waiting for a crawl that will never finish.
        const QString text = mess.isString() ? mess.toString() : QString();
        m_events.error(text.isEmpty() ? NetworkErrorText : text);
        return;
    }

    const QString address = mess.toString();
    const QStringList parts = address.split(QLatin1Char('&'));
    // "a&b" has two parts and is fetched as it stands; "a&b&k=p" has three, and the third goes to
    // RequestWebLogin when no cookie is used.
    if (parts.size() < 3) {
        FetchContinuation(address, QString());
        return;
    }
    if (m_mode != Mode::Normal) {
        const QString cookie = PlatformLogin::ReadCookie();
        if (!cookie.isEmpty()) {
            m_postCookie = true;
            FetchContinuation(address, cookie);
            return;
        }
        // Login mode already comes from a web login, so a missing cookie ends the crawl here;
        // asking again could send the user round in a loop.
        if (m_mode == Mode::Login) {
            m_events.error(NoCookieText);
            return;
        }
    }
    RequestWebLogin(reply, parts.at(2), m_mode == Mode::Normal);
}

void AuthorCrawl::RequestWebLogin(const QJsonObject &reply, const QString &loginPart, bool forgetCookie)
{
    if (forgetCookie)
        PlatformLogin::WriteCookie(QString());
    // Everything after the first "=": a login address with a query of its own
    // stays whole.
    const int equals = loginPart.indexOf(QLatin1Char('='));
    // With "k=p?a=1" the first "=" is at 1 and the page is "p?a=1"; without any "=" the page is
    // empty.
    const QString loginPage = equals < 0 ? QString() : loginPart.mid(equals + 1);
    if (!PlatformLogin::IsOpenableAddress(loginPage)) {
        m_events.error(BadLoginAddressText);
        return;
    }
    m_events.error(TextOf(reply.value(QStringLiteral("is_login"))));
    m_events.webLogin(loginPage);
}

void AuthorCrawl::FetchContinuation(QString address, const QString &cookie)
{
    const ServiceClient client;
    bool firstPage = true;
    for (;;) {
        const QByteArray body =
            m_postCookie ? client.HttpPost(address, AuthorRequests::CookieBody(cookie)) : client.HttpGet(address);
        const QJsonObject reply = client.ParseReplyObject(body);
        const int state = reply.value(QStringLiteral("state")).toInt();
        if (state == 2) {
            m_events.error(TextOf(reply.value(QStringLiteral("mess"))));
            // An error on the first page ends with the error alone. On a later page the loop is
            // left instead, so finished follows the error and closes the pages already handled.
            if (firstPage)
                return;
            break;
        }
        firstPage = false;
        // Only state 5000 leads to another page. An unreadable reply reads as state 0 and
        // therefore ends the loop with finished, as a stop does.
        if (EmitRows(reply.value(QStringLiteral("mess"))) == RowsEnd::Stopped || state != 5000)
            break;
        Nap(2 * Timing::values().pacingMs);
        if (m_stopped)
            break;
        address = reply.value(QStringLiteral("pingtai")).toString();
    }
    m_events.finished();
}

AuthorCrawl::RowsEnd AuthorCrawl::EmitRows(const QJsonValue &mess)
{
    const QJsonArray rows = mess.toArray();
    for (int i = 0; i < rows.size(); ++i) {
        if (m_stopped)
            return RowsEnd::Stopped;
        // A stop must also end the pause loop, or a paused crawl could not be stopped. The flag is
        // read again after the naps because either may have been cut short by it.
        while (m_paused && !m_stopped)
            Nap(Timing::values().pacingMs);
        // Rows 0, 10, 20 and so on wait, so even the first row of a page comes after a pause.
        if (m_paceRows && i % 10 == 0)
            Nap(Timing::values().pacingMs);
        if (m_stopped)
            return RowsEnd::Stopped;
        m_events.row(rows.at(i).toObject());
    }
    return RowsEnd::AllEmitted;
}

void AuthorCrawl::Nap(int ms) const
{
    QElapsedTimer clock;
    clock.start();
    while (!m_stopped && clock.elapsed() < ms)
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(NapSliceMs, ms - clock.elapsed())));
}
