#pragma once

#include "FailureReason.h"

#include <QString>

// What one table row of a batch download has come to, as its reports tell
// it: the state, the bytes, the error text and how often its transfer was
// started. Knows nothing of widgets; a page turns View() into cells.
class BatchJob
{
public:
    enum class State { Idle, Queued, Downloading, Paused, Finished, Failed };

    enum class Tone { Plain, Finished, Failed };

    struct View {
        QString status;
        QString size;
        QString speed;
        // How the page marks the status and title cells (it owns the colours).
        Tone tone = Tone::Plain;
    };

    State state() const { return m_state; }
    qint64 bytes() const { return m_bytes; }
    qint64 total() const { return m_total; }
    QString error() const { return m_error; }
    // Why the row failed or was skipped (None while it has not).
    FailureReason reason() const { return m_reason; }
    // Failed by a rule the user chose (size limit, repeat or original
    // filter): counted as skipped, not failed, and not retried.
    bool isSkipped() const { return isFailed() && Failure::IsSkip(m_reason); }
    int tries() const { return m_tries; }
    // The try the transfer waits for or runs after a failed one; 0 when none.
    int retryTry() const { return m_retryTry; }
    bool isFinished() const { return m_state == State::Finished; }
    bool isFailed() const { return m_state == State::Failed; }
    // Finished or failed: nothing more will change its outcome.
    bool isSettled() const { return isFinished() || isFailed(); }

    void Queue();
    // A progress report of the whole file; equal counts mean the file is all there.
    void Progress(qint64 bytesRead, qint64 totalBytes);
    void Fail(const QString &text);
    void Pause(bool paused);
    void Retry(int tryNumber);

    // `speedText` is what the page's meter shows for a running transfer.
    View view(const QString &speedText) const;

    static QString PercentText(qint64 bytesRead, qint64 totalBytes);

private:
    State m_state = State::Idle;
    qint64 m_bytes = 0;
    qint64 m_total = 0;
    QString m_error;
    FailureReason m_reason = FailureReason::None;
    int m_tries = 0;
    int m_retryTry = 0;
};
