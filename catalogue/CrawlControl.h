#pragma once

#include "CrawlThread.h"

#include <QObject>
#include <QPointer>
#include <QString>

class ShowVideoNum;

// The crawl state of a result page: which crawl thread is the page's own,
// whether it runs and is paused, and what the crawl progress dialog shows
// for it. The page keeps its own slots (start, pause, reset, error, end) as
// calls into this object; only the page knows its table and its query.
class CrawlControl
{
public:
    // What becomes of the reports of a crawl the page stopped (reset or
    // error) or that has ended: the catalogue pages drop them, so a closed
    // crawl never counts as finished; the author pages still hear them until
    // the next crawl starts, because the author crawl reports its login
    // request and its last page after its error text.
    enum class StoppedReports { Dropped, Heard };

    // `runningText` is the page's state line while its crawl runs.
    CrawlControl(ShowVideoNum *dialog, QString runningText, StoppedReports stopped);
    CrawlControl(const CrawlControl &) = delete;
    CrawlControl &operator=(const CrawlControl &) = delete;
    ~CrawlControl();

    bool Running() const { return m_running; }
    bool Paused() const { return m_paused; }
    CrawlThread *Thread() const { return m_thread; }

    // Hands a report of `thread` to the receiver's slot only while `thread`
    // is the crawl the page listens to. Connect before Start.
    template <class Signal, class Receiver, class Slot>
    void Forward(const typename QtPrivate::FunctionPointer<Signal>::Object *thread, Signal signal, Receiver *receiver,
                 Slot slot)
    {
        QObject::connect(thread, signal, receiver, [this, thread, receiver, slot](auto &&...values) -> void {
            if (Hears(thread))
                (receiver->*slot)(values...);
        });
    }

    // Makes `thread` the page's crawl (an earlier one is stopped and awaited
    // first) and starts it; the thread deletes itself when it has ended.
    void Start(CrawlThread *thread);
    // The dialog's pause button: pauses or resumes a running crawl.
    void TogglePause();
    // Back to idle: not running, not paused, the crawl shown as complete
    // (the table holds the rows wanted).
    void End();
    // The crawl has ended by itself (its end report) with `found` rows.
    // False when the page had already closed it or shown its error: such an
    // end is no finished crawl (no automatic download, the text stays).
    bool Finish(int found);
    // The dialog's "关闭抓取": back to idle and the thread stopped and awaited.
    void Reset();
    // True once per crawl, for its first row: the page replaces its table
    // then, so a crawl that fails before any row leaves the last one's rows.
    bool TakeFirstRow();
    // A crawl error: reset, then the text in red.
    void Fail(const QString &text);
    // Stops and awaits the page's crawl thread, if it still runs.
    void StopThread();

private:
    // Idle, with `state` in the dialog.
    void Idle(const QString &state);
    bool Hears(const QObject *thread) const;
    // Under StoppedReports::Dropped the page stops listening to its crawl.
    void Forget();

    ShowVideoNum *const m_dialog;
    const QString m_runningText;
    const StoppedReports m_stopped;
    QPointer<CrawlThread> m_thread;
    bool m_listening = false;
    bool m_running = false;
    bool m_paused = false;
    bool m_firstRowPending = false;
    bool m_closed = false;
};
