/*
 * Decides from a failure's cause, its status and the tries so far whether a transfer is tried
 * again, and computes the wait before it. The wait grows exponentially with a random spread, and a
 * server's Retry-After can lengthen it but not shorten it. Nothing is kept between calls, so the
 * caller counts the tries.
 */
#include "RetryRule.h"

#include "Timing.h"

#include <QDateTime>
#include <QLocale>
#include <QtGlobal>
#include <algorithm>

bool RetryRule::IsRetryable(const Failure &failure)
{
    switch (failure.cause) {
    case Cause::Network:
    case Cause::Stall:
        return true;
    case Cause::Permanent:
        return false;
    case Cause::Status:
        break;
    }
    // 408 and 429 are the two client statuses that ask to come back later.
    return failure.status >= 500 || failure.status == 408 || failure.status == 429;
}

bool RetryRule::ShouldRetry(const Failure &failure, int tries)
{
    return tries < MaxTries && IsRetryable(failure);
}

int RetryRule::WaitMs(int nextTry, double jitter)
{
    // Try 2 gets the first wait undoubled. With a first wait of 2000 ms, try 4 doubles twice to
    // 8000 ms, spread between 6400 and 9600.
    const int doublings = qBound(0, nextTry - 2, MaxTries);
    const double nominal = double(Timing::values().retryFirstWaitMs) * double(1 << doublings);
    const double spread = 1.0 + JitterShare * (2.0 * qBound(0.0, jitter, 1.0) - 1.0);
    return std::max(1, int(nominal * spread));
}

QString RetryRule::TryText(int tryNumber)
{
    return QStringLiteral("重试 %1/%2").arg(tryNumber).arg(MaxTries);
}

int RetryRule::WaitMs(int nextTry, double jitter, const Failure &failure)
{
    const int backOff = WaitMs(nextTry, jitter);
    if (failure.retryAfter <= 0)
        return backOff;
    const qint64 asked = qint64(qMin(failure.retryAfter, MaxRetryAfter)) * RetryAfterUnitMs();
    return int(qMax<qint64>(backOff, asked));
}

int RetryRule::RetryAfterSeconds(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (ok)
        return int(qBound<qint64>(0, seconds, MaxRetryAfter));
    // An HTTP date: "Wed, 21 Oct 2015 07:28:00 GMT".
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!when.isValid())
        return 0;
    // The quoted GMT is matched as plain text and the time is read as local, so this relabels it
    // as UTC without shifting the clock. A date already past then gives 0.
    when.setTimeSpec(Qt::UTC);
    return int(qBound<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(when), MaxRetryAfter));
}

int RetryRule::RetryAfterUnitMs()
{
    return qMax(1, Timing::values().retryFirstWaitMs / 2);
}
