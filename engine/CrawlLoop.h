#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// The paging loop of the catalogue query threads, without any thread or
// widget: asks page 1, 2, … until the rows wanted are covered (the service
// sends 100 rows a page), paces the rows, and honours pause and stop between
// pages and rows. Pause and Quit may be called from any thread while Run()
// runs on another.
class CrawlLoop
{
public:
    static constexpr int PageRows = 100;
    static constexpr int RowsPerPause = 50;

    struct Hooks {
        std::function<QString(int page)> address;        // query address of a page
        std::function<QByteArray(const QString &)> get;   // blocking GET
        std::function<void(const QJsonObject &)> row;
        std::function<void(const QString &)> error;       // the crawl ends without done()
        std::function<void()> done;
        std::function<void()> paced;                     // optional: a pacing point was passed
    };

    explicit CrawlLoop(int wanted);

    void Run(const Hooks &hooks);

    void Pause(bool paused);
    // Ends a pause; `stop` also ends the crawl at the next page or row.
    void Quit(bool stop);
    bool Stopped() const { return m_stop; }

    // What a page's reply holds: state 1 carries rows, state 2 means the
    // query found nothing (unless the service adds an `error` other than
    // "no_data": then it could not look), anything else (no answer, not JSON, an unknown state) is a
    // failed request, never a page without rows.
    struct Page {
        bool empty = false;
        bool failed = false;
        // The text to show for a failed page: the reply's `mess`, or "网络错误".
        QString failure;
        QList<QJsonObject> rows;
    };
    static Page ReadPage(const QJsonObject &reply);

private:
    // Waits one pacing interval unless the crawl is stopped meanwhile.
    void Rest();
    // Returns false when the crawl was stopped while it was paused.
    bool WaitWhilePaused();

    const int m_wanted;
    std::atomic_bool m_paused{false};
    std::atomic_bool m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};
