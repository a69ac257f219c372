#include "RetryRule.h"

#include "Timing.h"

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
    const int doublings = qBound(0, nextTry - 2, MaxTries);
    const double nominal = double(Timing::values().retryFirstWaitMs) * double(1 << doublings);
    const double spread = 1.0 + JitterShare * (2.0 * qBound(0.0, jitter, 1.0) - 1.0);
    return std::max(1, int(nominal * spread));
}

QString RetryRule::TryText(int tryNumber)
{
    return QStringLiteral("重试 %1/%2").arg(tryNumber).arg(MaxTries);
}
