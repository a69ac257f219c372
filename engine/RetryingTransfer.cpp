/*
 * Wraps one MediaTransfer and hides its failures from the owner while RetryRule allows another
 * try. A failed try starts the wait timer, whose timeout leads through NextTry, with an optional
 * fresh address, to TryAt, which continues the same file. Send2Finished is emitted once no further
 * try follows. m_stops is raised by Start and Stop, so an address that was asked for earlier can
 * be recognised as outdated and dropped.
 */
#include "RetryingTransfer.h"

#include "MediaTransfer.h"

#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

RetryingTransfer::RetryingTransfer(QObject *parent)
    : QObject(parent)
    , m_transfer(new MediaTransfer(this))
    , m_wait(new QTimer(this))
{
    m_wait->setSingleShot(true);
    connect(m_wait, &QTimer::timeout, this, &RetryingTransfer::NextTry);
    connect(m_transfer, &MediaTransfer::Send2Progress, this, &RetryingTransfer::OnProgress);
    connect(m_transfer, &MediaTransfer::Send2Finished, this, &RetryingTransfer::OnTryFinished);
}

bool RetryingTransfer::Start(const QUrl &url, const QString &path, bool resume)
{
    // A fresh address still on its way belongs to the transfer this one replaces.
    ++m_stops;
    m_fetching = false;
    m_wait->stop();
    ShowTry(0);
    m_url = url;
    m_tries = 1;
    if (!m_transfer->Start(url, path, resume))
        return false;
    // Bytes already in a resumed file are the baseline, so only data beyond them counts as
    // progress.
    m_mostBytes = m_transfer->FileSize();
    return true;
}

void RetryingTransfer::Stop()
{
    ++m_stops;
    m_fetching = false;
    m_wait->stop();
    m_transfer->Stop();
}

void RetryingTransfer::Abandon()
{
    Stop();
    m_transfer->Abandon();
}

bool RetryingTransfer::IsRunning() const
{
    // The gaps between tries count as running, since the inner transfer is idle while the timer or
    // an address fetch is pending.
    return m_transfer->IsRunning() || m_wait->isActive() || m_fetching;
}

bool RetryingTransfer::IsWaiting() const
{
    return m_wait->isActive() || m_fetching;
}

qint64 RetryingTransfer::FileSize() const
{
    return m_transfer->FileSize();
}

QString RetryingTransfer::FilePath() const
{
    return m_transfer->FilePath();
}

RetryRule::Failure RetryingTransfer::LastFailure() const
{
    return m_transfer->LastFailure();
}

MediaValidator RetryingTransfer::Validator() const
{
    return m_transfer->Validator();
}

void RetryingTransfer::SetValidator(const MediaValidator &validator)
{
    m_transfer->SetValidator(validator);
}

void RetryingTransfer::OnProgress(qint64 received, qint64 total)
{
    // New bytes give the transfer its full set of tries again, so MaxTries limits failures in a
    // row without progress. Bytes fetched a second time after a restart do not count until they
    // pass the old maximum.
    if (received > m_mostBytes) {
        m_mostBytes = received;
        m_tries = 1;
        ShowTry(0);
    }
    emit Send2Progress(received, total);
}

void RetryingTransfer::OnTryFinished(bool ok)
{
    // Bytes that arrived in one piece with the end give no progress report.
    const qint64 size = m_transfer->FileSize();
    if (size > m_mostBytes) {
        m_mostBytes = size;
        m_tries = 1;
    }
    const RetryRule::Failure failure = m_transfer->LastFailure();
    if (ok || !RetryRule::ShouldRetry(failure, m_tries)) {
        ShowTry(0);
        emit Send2Finished(ok);
        return;
    }
    // m_tries still counts the failed try here; NextTry raises it when the wait is over. After a
    // first failure this computes the wait before try 2 and shows 2.
    const int wait = RetryRule::WaitMs(m_tries + 1, QRandomGenerator::global()->generateDouble(), failure);
    qDebug() << "try" << m_tries << "of" << m_url.toString() << "failed, try" << m_tries + 1 << "in" << wait << "ms";
    ShowTry(m_tries + 1);
    m_wait->start(wait);
}

void RetryingTransfer::NextTry()
{
    ++m_tries;
    if (m_addressFetcher) {
        const QPointer<RetryingTransfer> alive(this);
        const quint64 stops = m_stops;
        // Set before the call, because the fetcher may answer at once and the callback ignores
        // answers while this is false. That also drops a second answer to the same request.
        m_fetching = true;
        m_addressFetcher([alive, stops](const QUrl &fresh) {
            if (!alive || stops != alive->m_stops || !alive->m_fetching)
                return;
            alive->m_fetching = false;
            alive->TryAt(fresh);
        });
        return;
    }
    if (m_addressSource) {
        const QPointer<RetryingTransfer> alive(this);
        const quint64 stops = m_stops;
        // A copy: the owner may replace or drop the source while it runs.
        const std::function<QUrl()> source = m_addressSource;
        const QUrl fresh = source();
        // The source may have deleted this object or stopped it while running, so alive is tested
        // before any member is read.
        if (!alive || stops != m_stops)
            return;
        TryAt(fresh);
        return;
    }
    TryAt(QUrl());
}

void RetryingTransfer::TryAt(const QUrl &fresh)
{
    // An empty or invalid address means there is no newer one, and the last known address is used
    // again.
    if (fresh.isValid() && !fresh.isEmpty())
        m_url = fresh;
    // The file this transfer has been filling, continued where it stopped.
    if (!m_transfer->Start(m_url, m_transfer->FilePath(), true)) {
        ShowTry(0);
        emit Send2Finished(false);
    }
}

void RetryingTransfer::ShowTry(int tryNumber)
{
    // Signals only a change; 0 means that no retry is being shown.
    if (tryNumber == m_shownTry)
        return;
    m_shownTry = tryNumber;
    emit Send2Retrying(tryNumber);
}

void RetryingTransfer::SetReadBufferBytes(qint64 bytes)
{
    m_transfer->SetReadBufferBytes(bytes);
}

void RetryingTransfer::SetSource(const QString &source)
{
    m_transfer->SetSource(source);
}

void RetryingTransfer::SetSizeLimit(qint64 bytes)
{
    m_transfer->SetSizeLimit(bytes);
}

QString RetryingTransfer::TargetPath() const
{
    return m_transfer->TargetPath();
}
