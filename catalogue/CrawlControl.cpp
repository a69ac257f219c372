#include "CrawlControl.h"

#include "QuitWatchdog.h"
#include "ShowVideoNum.h"

#include <QDebug>

CrawlControl::CrawlControl(ShowVideoNum *dialog, QString runningText, StoppedReports stopped)
    : m_dialog(dialog)
    , m_runningText(std::move(runningText))
    , m_stopped(stopped)
{
}

CrawlControl::~CrawlControl()
{
    StopThread();
}

bool CrawlControl::Hears(const QObject *thread) const
{
    return m_listening && thread == m_thread.data();
}

void CrawlControl::Forget()
{
    if (m_stopped == StoppedReports::Dropped)
        m_listening = false;
}

void CrawlControl::Start(CrawlThread *thread)
{
    // A crawl that already ended on the page may still be finishing; it goes
    // first, so two crawls never fill one table.
    m_listening = false;
    StopThread();
    m_thread = thread;
    m_listening = true;
    m_running = true;
    m_paused = false;
    m_firstRowPending = true;
    m_closed = false;
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    m_dialog->SetCrawlState(m_runningText, QString());
    m_dialog->SetStartButtonMode(1);
}

void CrawlControl::TogglePause()
{
    if (!m_running || !m_thread)
        return;
    m_paused = !m_paused;
    m_thread->PauseCrawl(m_paused);
    m_dialog->ShowCrawlPaused(m_paused, m_runningText);
}

void CrawlControl::Idle(const QString &state)
{
    m_running = false;
    m_paused = false;
    m_dialog->SetCrawlState(state, QString());
    m_dialog->SetPauseText(QStringLiteral("暂停抓取"));
    m_dialog->SetStartButtonMode(2);
}

void CrawlControl::End()
{
    Idle(QStringLiteral("抓取已完成"));
}

bool CrawlControl::Finish(int found)
{
    if (m_closed)
        return false;
    // The number found stays in view: fewer than wanted is a result too.
    Idle(QStringLiteral("抓取已完成，共%1条").arg(found));
    Forget();
    return true;
}

bool CrawlControl::TakeFirstRow()
{
    const bool first = m_firstRowPending;
    m_firstRowPending = false;
    return first;
}

void CrawlControl::Reset()
{
    // "抓取未启动" would claim no crawl ever ran.
    Idle(QStringLiteral("抓取已停止"));
    m_closed = true;
    // Forgotten before it is stopped, so its closing report does not count as
    // a finished crawl (which could start the automatic download).
    Forget();
    StopThread();
}

void CrawlControl::Fail(const QString &text)
{
    Reset();
    m_dialog->SetCrawlState(text, QStringLiteral("1"));
}

void CrawlControl::StopThread()
{
    if (m_thread && m_thread->isRunning()) {
        m_thread->QuitCrawl(true);
        // A crawl blocked in a request to a service that does not answer
        // would hold the page (and a quit) for the request's whole limit.
        // It is left to end by itself, with nobody listening; the thread
        // object deletes itself then.
        if (!m_thread->wait(QuitWatchdog::LimitMs())) {
            qWarning() << "a crawl did not stop in" << QuitWatchdog::LimitMs() << "ms; left running";
            QuitWatchdog::NoteLeftRunning();
        }
    }
}
