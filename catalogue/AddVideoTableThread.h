#pragma once

#include "CatalogueQuery.h"
#include "CrawlLoop.h"
#include "CrawlThread.h"

#include <QJsonObject>

// The catalogue search page's crawl: asks the service page by page and hands
// every row to the page as a queued signal. The query values are read from
// the page's form before the thread starts; the thread touches no widget.
class AddVideoTableThread : public CrawlThread
{
    Q_OBJECT
public:
    AddVideoTableThread(const CatalogueQuery::Form &form, QObject *parent = nullptr);

    void PauseCrawl(bool paused) override;
    // Ends a pause; true also stops the crawl (a request in flight is dropped).
    void QuitCrawl(bool stop) override;

signals:
    void Send2TableVideo(QJsonObject row);
    void Send2Error(QString text);
    void Send2Wan();

protected:
    void run() override;

private:
    const CatalogueQuery::Form m_form;
    CrawlLoop m_loop;
};
