#pragma once

#include "CrawlLoop.h"
#include "CrawlThread.h"
#include "ExportQuery.h"

#include <QJsonObject>

// Query thread of the export page: pages through the catalogue's export
// query and hands every row to the page. One object per crawl.
class AddExportTableThread : public CrawlThread
{
    Q_OBJECT
public:
    AddExportTableThread(const ExportQuery &query, QObject *parent = nullptr);

    void PauseCrawl(bool pause) override;
    // Ends a pause; `stop` also ends the crawl (a request in flight is dropped).
    void QuitCrawl(bool stop) override;

signals:
    void Send2TableVideo(QJsonObject row);
    void Send2Error(QString text);
    void Send2Wan();

protected:
    void run() override;

private:
    const ExportQuery m_query;
    CrawlLoop m_loop;
};
