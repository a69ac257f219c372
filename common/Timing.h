#pragma once

// Every wait and interval the programs use lives here with its real value.
// Tests shorten them through Timing::set() before they build any widget, so
// the suite keeps the program's logic but not its patience.
struct TimingValues {
    int clipboardTickMs = 2000;   // clipboard hand-off watch
    int pacingMs = 1000;          // scheduler between entries, import rows, crawl sleeps
    int postTimeoutMs = 30000;    // form POST limit
    int qrPollIntervalMs = 1000;  // WeChat QR login poller
    int headAttemptMs = 2000;     // one HEAD size probe attempt
    int countdownTickMs = 1000;   // phone code resend countdown
    int speedTickMs = 1000;       // speed meters
    int listSaveMs = 1000;        // the download list's changes are written together, at most this late
    int secretStoreLimitMs = 10000; // one answer of the desktop secret store (a locked one may prompt forever)
    int retryFirstWaitMs = 2000;  // before the second try of a failed transfer; doubles for each further try
    int stallLimitMs = 30000;     // a transfer that receives no byte for this long is given up and retried
};

namespace Timing {
const TimingValues &values();
void set(const TimingValues &values);
// All waits divided by `factor` (at least 1 ms each); for tests.
TimingValues scaled(int factor);
}
