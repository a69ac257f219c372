#include "BatchJob.h"

#include "RetryRule.h"
#include "httpfile.h"

void BatchJob::Queue()
{
    *this = BatchJob();
    m_state = State::Queued;
}

void BatchJob::Progress(qint64 bytesRead, qint64 totalBytes)
{
    // A failure is final for this run; a late report must not paint it over.
    if (m_state == State::Failed)
        return;
    if (m_state == State::Queued || m_state == State::Idle)
        m_tries = qMax(m_tries, 1);
    m_bytes = bytesRead;
    m_total = totalBytes;
    m_state = bytesRead == totalBytes ? State::Finished
              : m_state == State::Paused ? State::Paused
                                         : State::Downloading;
}

void BatchJob::Fail(const QString &text)
{
    m_state = State::Failed;
    m_error = text;
    m_reason = Failure::FromText(text);
}

void BatchJob::Retry(int tryNumber)
{
    if (isSettled())
        return;
    m_retryTry = tryNumber;
    if (tryNumber > 0 && (m_state == State::Queued || m_state == State::Idle))
        m_state = State::Downloading;
}

void BatchJob::Pause(bool paused)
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

QString BatchJob::PercentText(qint64 bytesRead, qint64 totalBytes)
{
    if (totalBytes <= 0)
        return QStringLiteral("0%");
    return QString::number(bytesRead * 100 / totalBytes) + QLatin1Char('%');
}

BatchJob::View BatchJob::view(const QString &speedText) const
{
    switch (m_state) {
    case State::Idle:
        return {QStringLiteral("未开始"), QStringLiteral("0B"), QStringLiteral("0kb/s"), Tone::Plain};
    case State::Queued:
        return {QStringLiteral("开始解析"), QStringLiteral("0B"), QStringLiteral("0kb/s"), Tone::Plain};
    case State::Failed:
        return {m_error, m_bytes > 0 ? httpfile::SizeText(m_bytes) : QStringLiteral("0B"), QStringLiteral("0kb/s"), Tone::Failed};
    case State::Finished:
        return {PercentText(m_bytes, m_total), httpfile::SizeText(m_bytes), QStringLiteral("0kb/s"), Tone::Finished};
    case State::Downloading:
        if (m_retryTry > 0)
            return {RetryRule::TryText(m_retryTry), httpfile::SizeText(m_bytes), speedText, Tone::Plain};
        break;
    case State::Paused:
        // Nothing moves while paused: no page speed on this row.
        return {QStringLiteral("已暂停"), httpfile::SizeText(m_bytes), QStringLiteral("0kb/s"), Tone::Plain};
    }
    return {PercentText(m_bytes, m_total), httpfile::SizeText(m_bytes), speedText, Tone::Plain};
}
