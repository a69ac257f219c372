#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <atomic>
#include <functional>

// Collects every video of one author from the service: the first request
// answers with a continuation address (or asks for a platform web login),
// then page after page follows until the service sends no further page.
// Blocking; runs inside the crawl thread, which reads the flags the GUI
// thread writes and turns the events into queued signals.
class AuthorCrawl
{
public:
    struct Events
    {
        std::function<void(const QJsonObject &)> row;
        std::function<void(const QString &)> error;
        std::function<void()> finished;
        std::function<void(const QString &)> webLogin;
    };

    AuthorCrawl(const QString &authorVideoLink, bool loginMode, const std::atomic_bool &paused,
                const std::atomic_bool &stopped, Events events);

    void Run();

private:
    enum class RowsEnd { AllEmitted, Stopped };

    RowsEnd EmitRows(const QJsonValue &mess);
    void FetchContinuation(QString address, const QString &cookie);
    void RequestWebLogin(const QJsonObject &reply, const QString &loginPart);
    // Sleeps `ms`, waking early when the crawl is stopped.
    void Nap(int ms) const;

    const QString m_link;
    const bool m_loginMode;
    const std::atomic_bool &m_paused;
    const std::atomic_bool &m_stopped;
    const Events m_events;
};
