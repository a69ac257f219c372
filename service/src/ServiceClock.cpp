/*
 * Adds a process-wide atomic offset to the system clock; Advance ignores zero and negative steps,
 * so the offset never shrinks.
 */
#include "ServiceClock.h"

#include <QDateTime>

#include <atomic>

namespace {

std::atomic<qint64> g_offsetMs{0};

} // namespace

namespace ServiceClock {

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch() + g_offsetMs.load();
}

qint64 Now()
{
    return NowMs() / 1000;
}

void Advance(qint64 seconds)
{
    if (seconds > 0)
        g_offsetMs += seconds * 1000;
}

} // namespace ServiceClock
