#pragma once

#include "CrawlLoop.h"
#include "CrawlThread.h"

#include <QJsonObject>

// A crawl of one paged catalogue query (the search page's and the export
// page's): asks the service page by page through `CrawlLoop` and hands every
// row to the page as a queued signal. The query is read from the page's form
// before the thread starts; the thread touches no widget. One object per crawl.
class CatalogueTableThread : public CrawlThread
{
    Q_OBJECT
public:
    void PauseCrawl(bool paused) override;
    // Ends a pause; true also stops the crawl (a request in flight is dropped).
    void QuitCrawl(bool stop) override;

signals:
    void Send2TableVideo(QJsonObject row);
    void Send2Error(QString text);
    void Send2Wan();

protected:
    CatalogueTableThread(int wanted, QObject *parent);

    // The full address of one page of the query, from 1.
    virtual QString PageUrl(int page) const = 0;

    void run() final;

private:
    CrawlLoop m_loop;
};
