/*
 * Runs a CrawlLoop on its own thread, with hooks that build the page address, fetch it and turn
 * rows, errors and the end into signals. SetQuery comes before start(), since it replaces the loop
 * that run, PauseCrawl and QuitCrawl all use.
 */
#include "AddUserVideoTableThread.h"

#include "ServiceClient.h"
#include "CrawlLoop.h"

AddUserVideoTableThread::AddUserVideoTableThread(int, QObject *parent)
    : CrawlThread(parent)
    , loop(std::make_unique<CrawlLoop>(query.crawleNum))
{
}

AddUserVideoTableThread::~AddUserVideoTableThread()
{
    // The loop is told to quit before wait(), because destroying a QThread that still runs aborts
    // the program.
    QuitCrawl(true);
    wait();
}

void AddUserVideoTableThread::SetQuery(const FollowVideoQuery &values)
{
    query = values;
    loop = std::make_unique<CrawlLoop>(query.crawleNum);
}

void AddUserVideoTableThread::PauseCrawl(bool paused)
{
    loop->Pause(paused);
}

void AddUserVideoTableThread::QuitCrawl(bool stop)
{
    loop->Quit(stop);
    if (stop)
        requestInterruption();
}

void AddUserVideoTableThread::run()
{
    const ServiceClient comm;
    // Kept outside the hooks so the error hook can read the reply the get hook fetched last; both
    // hold it by reference.
    QByteArray lastReply;
    CrawlLoop::Hooks hooks;
    hooks.address = [this](int page) { return query.Url(page); };
    hooks.get = [&comm, &lastReply](const QString &url) {
        lastReply = comm.HttpGet(url);
        return lastReply;
    };
    hooks.row = [this](const QJsonObject &row) { emit Send2TableUserVideo(row); };
    // The service says why it found nothing; its text is shown as it is.
    hooks.error = [this, &comm, &lastReply](const QString &fallback) {
        const QString mess = comm.ParseReplyObject(lastReply).value(QStringLiteral("mess")).toVariant().toString();
        emit Send2Error(QStringLiteral("%1").arg(mess.isEmpty() ? fallback : mess));
    };
    hooks.done = [this] { emit Send2Wan(); };
    loop->Run(hooks);
}
