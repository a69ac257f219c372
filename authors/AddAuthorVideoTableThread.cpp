#include "AddAuthorVideoTableThread.h"

#include "AuthorCrawl.h"

AddAuthorVideoTableThread::AddAuthorVideoTableThread(QString authorVideoLink, int isLogin, QObject *parent)
    : CrawlThread(parent)
    , authorVideoLink(std::move(authorVideoLink))
    , isLogin(isLogin)
{
}

void AddAuthorVideoTableThread::PauseCrawl(bool paused)
{
    pausedFlag = paused;
}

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
    AuthorCrawl(authorVideoLink, isLogin == 1, pausedFlag, stopFlag, std::move(events)).Run();
}
