/*
 * Crawls the catalogue search on its own thread: CrawlLoop drives the paging, while the hooks set
 * in run() build each address from the stored form, fetch it and turn results into signals.
 */
#include "AddVideoTableThread.h"

#include "Comm.h"

#include <QDebug>

AddVideoTableThread::AddVideoTableThread(const CatalogueQuery::Form &form, QObject *parent)
    : CrawlThread(parent)
    , m_form(form)
    , m_loop(form.wanted)
{
}

void AddVideoTableThread::PauseCrawl(bool paused)
{
    m_loop.Pause(paused);
}

void AddVideoTableThread::QuitCrawl(bool stop)
{
    m_loop.Quit(stop);
    if (stop)
        requestInterruption();
}

void AddVideoTableThread::run()
{
    const Comm comm;
    // The get hook borrows comm from this stack frame, so no hook may be called after run()
    // returns.
    CrawlLoop::Hooks hooks;
    hooks.address = [this](int page) {
        const QString url = CatalogueQuery::PageUrl(m_form, page);
        qDebug() << "newUrl:" << url;
        return url;
    };
    hooks.get = [&comm](const QString &url) { return comm.HttpGet(url); };
    hooks.row = [this](const QJsonObject &row) { emit Send2TableVideo(row); };
    hooks.error = [this](const QString &text) { emit Send2Error(text); };
    hooks.done = [this] { emit Send2Wan(); };
    m_loop.Run(hooks);
}
