#include "Timing.h"

#include <algorithm>

namespace {
TimingValues &current()
{
    static TimingValues values;
    return values;
}
}

namespace Timing {

const TimingValues &values()
{
    return current();
}

void set(const TimingValues &values)
{
    current() = values;
}

TimingValues scaled(int factor)
{
    const auto shrink = [factor](int ms) { return std::max(1, ms / std::max(1, factor)); };
    const TimingValues real;
    TimingValues v;
    v.clipboardTickMs = shrink(real.clipboardTickMs);
    v.pacingMs = shrink(real.pacingMs);
    v.postTimeoutMs = shrink(real.postTimeoutMs);
    v.qrPollIntervalMs = shrink(real.qrPollIntervalMs);
    v.headAttemptMs = shrink(real.headAttemptMs);
    v.countdownTickMs = shrink(real.countdownTickMs);
    v.speedTickMs = shrink(real.speedTickMs);
    v.retryFirstWaitMs = shrink(real.retryFirstWaitMs);
    // Kept whole: tests hold transfers on silent servers on purpose, and a
    // short limit would turn those into stalls and retries. Tests of the
    // stall itself set the limit they want.
    v.listSaveMs = shrink(real.listSaveMs);
    return v;
}

}
