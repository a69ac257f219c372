#pragma once

#include "MediaValidator.h"
#include "RetryRule.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class MediaTransfer;
class QTimer;

// One file over HTTP that does not give up on a flaky server: a try that
// fails the way RetryRule retries is followed, after a growing wait, by
// another one that continues the partial file (MediaTransfer's Range and
// If-Range resume). A try that brought new bytes starts the count afresh,
// so a long file on a connection that drops every few MiB still arrives.
// The download list's entries and the batch downloaders both use it.
class RetryingTransfer : public QObject
{
    Q_OBJECT
public:
    explicit RetryingTransfer(QObject *parent = nullptr);

    // The first try; as MediaTransfer::Start. False when no file can be opened.
    bool Start(const QUrl &url, const QString &path, bool resume);
    // Aborts the running try or cancels the wait for the next one at once;
    // the partial file stays on disk.
    void Stop();
    // As Stop(), for good: the partial file is left free for another
    // download of the link (MediaTransfer::Abandon).
    void Abandon();
    // A try runs, or the next one is waited for.
    bool IsRunning() const;
    bool IsWaiting() const;
    qint64 FileSize() const;
    QString FilePath() const;
    // The try being waited for or running once the first one failed; 0 while
    // the transfer runs on its first try or has gained bytes since.
    int RetryTry() const { return m_shownTry; }
    RetryRule::Failure LastFailure() const;
    // As MediaTransfer's: what the file's data came from, handed back before a resuming Start().
    MediaValidator Validator() const;
    void SetValidator(const MediaValidator &validator);
    // As MediaTransfer's.
    void SetReadBufferBytes(qint64 bytes);
    void SetSource(const QString &source);
    void SetSizeLimit(qint64 bytes);
    QString TargetPath() const;
    // Media addresses expire: before every further try this is asked for a
    // fresh one (the link analysed again); an empty answer keeps the last.
    // It may block (nested event loop on the GUI thread); a Stop() meanwhile
    // cancels the try.
    void SetAddressSource(std::function<QUrl()> source) { m_addressSource = std::move(source); }
    // The same without blocking: the fetcher is handed a callback that it
    // calls (now or later, on this thread) with the fresh address. A Stop()
    // before the answer cancels the try; the fetcher may then never answer.
    using AddressReply = std::function<void(const QUrl &)>;
    void SetAddressFetcher(std::function<void(AddressReply)> fetcher) { m_addressFetcher = std::move(fetcher); }

signals:
    void Send2Progress(qint64 received, qint64 total);
    // RetryTry() changed: a wait for try `tryNumber` began, or (0) the retry
    // brought data again.
    void Send2Retrying(int tryNumber);
    // After the last try, or at once for a failure that is not retried.
    void Send2Finished(bool ok);

private:
    void OnProgress(qint64 received, qint64 total);
    void OnTryFinished(bool ok);
    void NextTry();
    void TryAt(const QUrl &fresh);
    void ShowTry(int tryNumber);

    MediaTransfer *m_transfer = nullptr;
    QTimer *m_wait = nullptr;
    QUrl m_url;
    // Tries since the file last grew, the current one included.
    int m_tries = 0;
    int m_shownTry = 0;
    // The largest the file has been; growing past it is progress.
    qint64 m_mostBytes = 0;
    std::function<QUrl()> m_addressSource;
    std::function<void(AddressReply)> m_addressFetcher;
    // Waiting for the fetcher's fresh address.
    bool m_fetching = false;
    // Counts Stop() calls, so a try whose fresh address arrived after a stop
    // is not started.
    quint64 m_stops = 0;
};
