/*
 * Runs a CrawlLoop on this thread: run() gives it the subclass's page address, a blocking GET and
 * the signals to emit, while pause and quit calls act on the same loop.
 */
#include "CatalogueTableThread.h"

#include "ServiceClient.h"

#include <QDebug>

CatalogueTableThread::CatalogueTableThread(int wanted, QObject *parent)
    : CrawlThread(parent)
    , m_loop(wanted)
{
}

void CatalogueTableThread::PauseCrawl(bool paused)
{
    m_loop.Pause(paused);
}

void CatalogueTableThread::QuitCrawl(bool stop)
{
    m_loop.Quit(stop);
    // Comes after the loop's stop flag is set, so a request cut short here counts as a stop, not a
    // failed page.
    if (stop)
        requestInterruption();
}

void CatalogueTableThread::run()
{
    const ServiceClient comm;
    CrawlLoop::Hooks hooks;
    hooks.address = [this](int page) {
        const QString url = PageUrl(page);
        qDebug() << "newUrl:" << url;
        return url;
    };
    hooks.get = [&comm](const QString &url) { return comm.HttpGet(url); };
    hooks.row = [this](const QJsonObject &row) { emit Send2TableVideo(row); };
    hooks.error = [this](const QString &text) { emit Send2Error(text); };
    hooks.done = [this] { emit Send2Wan(); };
    m_loop.Run(hooks);
}
