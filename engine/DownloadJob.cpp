#include "DownloadJob.h"

bool DownloadJob::Begin()
{
    if (m_state == State::Finished || m_state == State::Preparing || m_state == State::Downloading)
        return false;
    m_state = State::Preparing;
    m_error.clear();
    m_reason = FailureReason::None;
    m_tries = 0;
    m_retryTry = 0;
    return true;
}

void DownloadJob::Analysed(const QString &mediaUrl, const QString &title)
{
    // The validator stays when the address changes (signed addresses do):
    // sent as If-Range it makes a server with another file send it whole.
    if (!mediaUrl.isEmpty())
        m_mediaUrl = mediaUrl;
    if (!title.isEmpty())
        m_title = title;
}

void DownloadJob::Transferring(const QString &filePath)
{
    m_filePath = filePath;
    m_state = State::Downloading;
    ++m_tries;
}

void DownloadJob::Progress(qint64 bytes, qint64 total)
{
    if (m_state != State::Downloading)
        return;
    m_bytes = bytes;
    if (total > 0)
        m_total = total;
}

void DownloadJob::Pause(qint64 fileSize)
{
    if (m_state != State::Downloading && m_state != State::Preparing)
        return;
    m_state = State::Paused;
    if (fileSize >= 0)
        m_bytes = fileSize;
}

void DownloadJob::Finish(qint64 fileSize)
{
    m_state = State::Finished;
    m_error.clear();
    m_reason = FailureReason::None;
    m_retryTry = 0;
    if (fileSize >= 0)
        m_bytes = fileSize;
    if (m_total <= 0)
        m_total = m_bytes;
}

void DownloadJob::Fail(const QString &error)
{
    Fail(Failure::FromText(error), error);
}

void DownloadJob::Fail(FailureReason reason, const QString &text)
{
    m_state = State::Failed;
    m_reason = reason;
    m_error = text;
    m_retryTry = 0;
}

void DownloadJob::Retrying(int tryNumber)
{
    if (isSettled())
        return;
    m_retryTry = tryNumber;
    if (tryNumber > 0 && (m_state == State::Preparing || m_state == State::Waiting))
        m_state = State::Downloading;
}

void DownloadJob::Queue()
{
    *this = DownloadJob();
    m_state = State::Preparing;
}

void DownloadJob::Reported(qint64 bytes, qint64 total)
{
    // A failure is final for this run; a late report must not paint it over.
    if (m_state == State::Failed)
        return;
    if (m_state == State::Preparing || m_state == State::Waiting)
        m_tries = qMax(m_tries, 1);
    m_bytes = bytes;
    m_total = total;
    m_state = bytes == total ? State::Finished : m_state == State::Paused ? State::Paused : State::Downloading;
}

void DownloadJob::Hold(bool paused)
{
    // A pause cancels the wait for the next try; a resume is a first try again.
    m_retryTry = 0;
    if (paused && m_state == State::Downloading) {
        m_state = State::Paused;
    } else if (!paused && m_state == State::Paused) {
        m_state = State::Downloading;
        ++m_tries;
    }
}

void DownloadJob::Restored(qint64 fileSize)
{
    if (m_state == State::Downloading || m_state == State::Preparing)
        m_state = State::Paused;
    // The file on disk is the truth: the list was saved before the last bytes
    // arrived, or the user removed the file meanwhile.
    if (!m_filePath.isEmpty() && m_state != State::Finished)
        m_bytes = qMax<qint64>(0, fileSize);
}

void DownloadJob::MoveToDone(const QDateTime &when)
{
    m_section = Section::Done;
    m_doneAt = when;
}

void DownloadJob::setProgressState(State state, Section section, qint64 bytes, qint64 total, const QString &error,
                                   int tries, const QDateTime &doneAt)
{
    m_state = state;
    m_section = section;
    m_bytes = qMax<qint64>(0, bytes);
    m_total = qMax<qint64>(0, total);
    m_error = error;
    // Lists saved before the reason was kept: the text tells it.
    m_reason = state == State::Failed ? Failure::FromText(error) : FailureReason::None;
    m_tries = qMax(0, tries);
    m_doneAt = doneAt;
}
