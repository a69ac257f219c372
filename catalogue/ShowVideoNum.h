#pragma once

#include "Comm.h"

#include <QString>
#include <QWidget>

class MyLabel;
class QCheckBox;
class QLabel;
class QProgressBar;

// Crawl progress dialog of the result pages: starts, pauses and ends a crawl
// through signals, shows what the page pushes in (state, count, bar) and can
// start the page's batch download when the crawl is over. Created hidden by
// its page and only hidden when closed.
class ShowVideoNum : public QWidget
{
    Q_OBJECT
public:
    explicit ShowVideoNum(QWidget *parent = nullptr);

    // `alarm` not empty shows the text in red.
    void SetCrawlState(const QString &text, const QString &alarm);
    void SetPauseText(const QString &text);
    // The state line and pause button of a crawl that was just paused or
    // resumed; `runningText` is the page's own line for a running crawl.
    void ShowCrawlPaused(bool paused, const QString &runningText);
    // 1: start button greyed while a crawl runs; 2: normal; others: no change.
    void SetStartButtonMode(int mode);
    void SetCrawlProgress(const QString &text, int value, int maximum);
    // A page that cannot download (the export page) hides "抓取完成之后自动下载".
    void OfferAutoDownload(bool offered);

signals:
    void Send2StatrCrawle();
    void Send2StopCrawle();
    void Send2AutoDown();
    void Send2CloseCrawle();

public slots:
    void closeVidoe();
    void StatrCeawle();
    void StopCrawle();
    void CloseCrawle();
    void CheckFileCode();
    // The page's crawl ended normally; `fileCode`: its save folder exists.
    void AutoDownVideoShow(bool fileCode);

private:
    void BuildForm();
    MyLabel *Button(const char *name, const QString &text, const QString &hover);

    const Comm m_comm{};
    QWidget *m_panel = nullptr;
    MyLabel *m_closeButton = nullptr;
    QLabel *m_stateLabel = nullptr;
    QLabel *m_videoNum = nullptr;
    QProgressBar *m_progressBar = nullptr;
    MyLabel *m_statrCrawle = nullptr;
    MyLabel *m_stopCrawle = nullptr;
    MyLabel *m_resetCrawle = nullptr;
    QCheckBox *m_isWanStart = nullptr;
};
