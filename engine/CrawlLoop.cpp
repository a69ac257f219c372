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
    if (reply.value(QStringLiteral("state")).toInt() == 2) {
        page.empty = true;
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
    for (int page = 1, fetched = 0; fetched < m_wanted; ++page, fetched += PageRows) {
        if (m_stop || !WaitWhilePaused()) {
            hooks.done();
            return;
        }
        const Page reply = ReadPage(comm.ParseReplyObject(hooks.get(hooks.address(page))));
        if (reply.empty) {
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
        }
    }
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
