#include "CrawlLoop.h"

#include "ServiceClient.h"
#include "Timing.h"

#include <QJsonArray>

#include <chrono>

CrawlLoop::CrawlLoop(int wanted)
    : m_wanted(wanted)
{
}

CrawlLoop::Page CrawlLoop::ReadPage(const QJsonObject &reply)
{
    Page page;
    const int state = reply.value(QStringLiteral("state")).toInt();
    // Our service names why it refused; only "no_data" is an empty result.
    const QString refusal = reply.value(QStringLiteral("error")).toString();
    if (state == 2 && (refusal.isEmpty() || refusal == QLatin1String("no_data"))) {
        page.empty = true;
        return page;
    }
    if (state != 1) {
        const QString mess = reply.value(QStringLiteral("mess")).toString();
        page.failed = true;
        page.failure = mess.isEmpty() ? QStringLiteral("网络错误") : mess;
        return page;
    }
    const QJsonObject mess = reply.value(QStringLiteral("mess")).toObject();
    const QJsonArray article = mess.value(QStringLiteral("article")).toArray();
    // `count` says how many rows to read; a reply that claims more than it
    // carries gives only what it carries.
    const int count = qMin(mess.value(QStringLiteral("count")).toVariant().toInt(), article.size());
    for (int i = 0; i < count; ++i)
        page.rows.append(article.at(i).toObject());
    return page;
}

void CrawlLoop::Run(const Hooks &hooks)
{
    if (m_wanted <= 0) {
        hooks.done();
        return;
    }
    const ServiceClient comm;
    int found = 0;
    for (int page = 1, fetched = 0; fetched < m_wanted; ++page, fetched += PageRows) {
        if (m_stop || !WaitWhilePaused()) {
            hooks.done();
            return;
        }
        const QByteArray body = hooks.get(hooks.address(page));
        // A stop drops the request in flight: its empty answer is no failure.
        if (m_stop) {
            hooks.done();
            return;
        }
        const Page reply = ReadPage(comm.ParseReplyObject(body));
        if (reply.failed) {
            hooks.error(reply.failure);
            return;
        }
        // Fewer rows than wanted is a result, not "no data": the catalogue
        // simply holds no more.
        if (reply.empty) {
            if (found > 0)
                hooks.done();
            else
                hooks.error(QStringLiteral("本次查询数据为空，请更换查询条件"));
            return;
        }
        for (int i = 0; i < reply.rows.size(); ++i) {
            if (m_stop || !WaitWhilePaused()) {
                hooks.done();
                return;
            }
            if (i % RowsPerPause == 0) {
                Rest();
                if (hooks.paced)
                    hooks.paced();
                if (m_stop) {
                    hooks.done();
                    return;
                }
            }
            hooks.row(reply.rows.at(i));
            ++found;
        }
    }
    if (found == 0)
        hooks.error(QStringLiteral("本次查询数据为空，请更换查询条件"));
    else
        hooks.done();
}

void CrawlLoop::Pause(bool paused)
{
    // Flags change under the lock, so a waiter never misses its wake-up.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = paused;
    m_wake.notify_all();
}

void CrawlLoop::Quit(bool stop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = false;
    if (stop)
        m_stop = true;
    m_wake.notify_all();
}

void CrawlLoop::Rest()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(Timing::values().pacingMs), [this] { return bool(m_stop); });
}

bool CrawlLoop::WaitWhilePaused()
{
    // The pause is checked once a pacing interval, and at once when it ends.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_paused && !m_stop)
        m_wake.wait_for(lock, std::chrono::milliseconds(Timing::values().pacingMs),
                        [this] { return m_stop || !m_paused; });
    return !m_stop;
}
