#pragma once

#include "MemberIdentity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <atomic>
#include <functional>

// Collects every video of one author from the service: the first request
// answers with a continuation address (or asks for a platform web login),
// then page after page follows until the service sends no further page.
// Blocking; runs inside a crawl thread (the page's, which reads the flags the
// GUI thread writes and turns the events into queued signals, or the
// command-line program's).
class AuthorCrawl
{
public:
    // What a crawl does when the service asks for a platform web login.
    enum class Mode {
        // Forget the stored cookie and ask for the web login (webLogin).
        Normal,
        // Restarted after the web login: send the stored cookie with every
        // continuation page.
        Login,
        // No window to sign in with (the command line): continue with the
        // stored cookie when the service asks for one, else ask for the web
        // login without forgetting anything.
        StoredCookie,
    };

    struct Events
    {
        std::function<void(const QJsonObject &)> row;
        std::function<void(const QString &)> error;
        std::function<void()> finished;
        std::function<void(const QString &)> webLogin;
    };

    AuthorCrawl(const QString &authorVideoLink, Mode mode, const MemberIdentity &member, const std::atomic_bool &paused,
                const std::atomic_bool &stopped, Events events);

    void Run();
    // The pause before every tenth row keeps a page's table from being
    // flooded; a caller without a table turns it off. The pause between
    // continuation pages stays: it spares the service.
    void SetRowPacing(bool on) { m_paceRows = on; }

private:
    enum class RowsEnd { AllEmitted, Stopped };

    RowsEnd EmitRows(const QJsonValue &mess);
    void FetchContinuation(QString address, const QString &cookie);
    void RequestWebLogin(const QJsonObject &reply, const QString &loginPart, bool forgetCookie);
    // Sleeps `ms`, waking early when the crawl is stopped.
    void Nap(int ms) const;

    const QString m_link;
    const Mode m_mode;
    const MemberIdentity m_member;
    // Continuation pages are POSTed with the cookie (login) or fetched by GET.
    bool m_postCookie = false;
    bool m_paceRows = true;
    const std::atomic_bool &m_paused;
    const std::atomic_bool &m_stopped;
    const Events m_events;
};
