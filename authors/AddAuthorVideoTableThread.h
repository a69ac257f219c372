#pragma once

#include "CrawlThread.h"

#include "MemberIdentity.h"

#include <QJsonObject>
#include <atomic>

// Runs one author crawl (AuthorCrawl) and hands each video row, the end, an
// error text or the platform login request to the page as queued signals.
// One object per crawl; the page makes a new one for the login-mode restart.
class AddAuthorVideoTableThread : public CrawlThread
{
    Q_OBJECT
public:
    AddAuthorVideoTableThread(QString authorVideoLink, int isLogin, QObject *parent = nullptr);

    void PauseCrawl(bool paused) override;
    // Wakes a paused crawl; with true also stops it at the next row and ends
    // a request that is still waiting for the service.
    void QuitCrawl(bool stop) override;

Q_SIGNALS:
    void Send2TableAuthorVideo(QJsonObject row);
    void Send2Error(QString text);
    void Send2Wan();
    void Send2Weblogin(QString text);

protected:
    void run() override;

private:
    const QString authorVideoLink;
    std::atomic_bool pausedFlag{false};
    std::atomic_bool stopFlag{false};
    const int isLogin;
    // The member the crawl names, taken from the session when the thread is
    // made (GUI thread).
    const MemberIdentity member;
};
