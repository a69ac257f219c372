#pragma once

#include "CrawlThread.h"
#include "FollowVideoQuery.h"

#include <QJsonObject>
#include <memory>

class CrawlLoop;

// Pages through the collected videos of the followed authors (100 a page,
// paced like the catalogue crawl) and hands each row to the page.
class AddUserVideoTableThread : public CrawlThread
{
    Q_OBJECT
public:
    AddUserVideoTableThread(int unused, QObject *parent);
    ~AddUserVideoTableThread() override;

    // The form's values, read on the GUI thread before start().
    void SetQuery(const FollowVideoQuery &query);
    void PauseCrawl(bool paused) override;
    void QuitCrawl(bool stop) override;

Q_SIGNALS:
    void Send2TableUserVideo(QJsonObject row);
    void Send2Error(QString text);
    void Send2Wan();

protected:
    void run() override;

private:
    FollowVideoQuery query;
    std::unique_ptr<CrawlLoop> loop;
};
