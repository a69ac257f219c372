/*
 * Runs an author crawl in a worker thread: the callbacks turn its results into signals, while
 * PauseCrawl and QuitCrawl steer it through two atomic flags.
 */
#include "AddAuthorVideoTableThread.h"

#include "AuthorCrawl.h"
#include "UserSession.h"

AddAuthorVideoTableThread::AddAuthorVideoTableThread(QString authorVideoLink, int isLogin, QObject *parent)
    : CrawlThread(parent)
    , authorVideoLink(std::move(authorVideoLink))
    , isLogin(isLogin)
    , member(UserSession::instance().Member())
{
}

void AddAuthorVideoTableThread::PauseCrawl(bool paused)
{
    pausedFlag = paused;
}

// The pause is lifted in both cases, since a crawl held by it could not go on to see the stop.
void AddAuthorVideoTableThread::QuitCrawl(bool stop)
{
    pausedFlag = false;
    if (stop) {
        stopFlag = true;
        requestInterruption();
    }
}

void AddAuthorVideoTableThread::run()
{
    AuthorCrawl::Events events;
    events.row = [this](const QJsonObject &row) { emit Send2TableAuthorVideo(row); };
    events.error = [this](const QString &text) { emit Send2Error(text); };
    events.finished = [this] { emit Send2Wan(); };
    events.webLogin = [this](const QString &address) { emit Send2Weblogin(address); };
    // Only 1 selects the login mode; 0 or 2 gives Normal.
    AuthorCrawl(authorVideoLink, isLogin == 1 ? AuthorCrawl::Mode::Login : AuthorCrawl::Mode::Normal, member, pausedFlag, stopFlag, std::move(events)).Run();
}
