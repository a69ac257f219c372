#pragma once

#include <QThread>

// A crawl that runs in a thread of its own and hands its rows to a page: the
// page pauses, resumes and stops it through these two calls from the GUI
// thread, polled by the crawl between rows.
class CrawlThread : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;

    virtual void PauseCrawl(bool paused) = 0;
    // Ends a pause; true also stops the crawl at its next row or page.
    virtual void QuitCrawl(bool stop) = 0;
};
