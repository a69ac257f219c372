/*
 * Runs one export crawl on its own thread by lending CrawlLoop the page addresses, the HTTP
 * request and the signals that carry rows, errors and the end to the page. Pause and quit calls go
 * straight to the shared loop.
 */
#include "AddExportTableThread.h"

#include "Comm.h"
#include "ServiceConfig.h"

#include <QDebug>

AddExportTableThread::AddExportTableThread(const ExportQuery &query, QObject *parent)
    : CrawlThread(parent)
    , m_query(query)
    , m_loop(query.wanted)
{
}

void AddExportTableThread::PauseCrawl(bool pause)
{
    m_loop.Pause(pause);
}

void AddExportTableThread::QuitCrawl(bool stop)
{
    m_loop.Quit(stop);
    // Set only for a real stop, because a running thread's interruption request can't be taken
    // back.
    if (stop)
        requestInterruption();
}

void AddExportTableThread::run()
{
    const Comm comm;
    const QString host = ServiceConfig::apiHost();
    CrawlLoop::Hooks hooks;
    hooks.address = [&](int page) {
        const QString url = host + m_query.PagePath(page);
        qDebug() << "newUrl:" << url;
        return url;
    };
    hooks.get = [&](const QString &url) { return comm.HttpGet(url); };
    hooks.row = [this](const QJsonObject &row) { emit Send2TableVideo(row); };
    hooks.error = [this](const QString &text) { emit Send2Error(text); };
    hooks.done = [this] { emit Send2Wan(); };
    m_loop.Run(hooks);
}
