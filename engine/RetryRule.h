#pragma once

#include "FailureReason.h"

#include <QString>

// Whether a failed transfer is tried again, and after how long. A server
// that is briefly overloaded (5xx), a dropped or refused connection and a
// transfer that stalls get more tries; an answer that says the file is not
// there or not ours (404, 403, 410 …) will not change and fails at once, and
// neither does a local fault such as a disk that refuses the data.
class RetryRule
{
public:
    // Tries in all, the first one included.
    static constexpr int MaxTries = 5;
    // The wait is spread by up to this share either way, so many transfers
    // that failed together do not all come back at the same moment.
    static constexpr double JitterShare = 0.2;

    enum class Cause {
        Network, // connection refused, dropped, reset, host not found, body cut short
        Status,  // the server answered with an error status
        Stall,   // no byte arrived for the stall limit
        Permanent, // the file cannot be opened, written or closed; a bad address, a TLS or redirect fault
    };
    struct Failure {
        Cause cause = Cause::Network;
        int status = 0; // with Cause::Status
        // What the user is told.
        FailureReason reason = FailureReason::Interrupted;
        // The server's Retry-After in seconds (RetryAfterUnitMs() each); 0
        // when it gave none.
        int retryAfter = 0;
    };

    static bool IsRetryable(const Failure &failure);
    // After the `tries`-th try failed with `failure`: is there another one?
    static bool ShouldRetry(const Failure &failure, int tries);
    // Wait before try `nextTry` (2 … MaxTries): the first wait from Timing,
    // doubled for every further try; `jitter` in [0, 1) picks the spread.
    static int WaitMs(int nextTry, double jitter);
    // The wait before the next try of `failure`: WaitMs, or longer when the
    // server said when to come back (bounded by MaxRetryAfter).
    static int WaitMs(int nextTry, double jitter, const Failure &failure);
    // A Retry-After beyond this many seconds is cut to it: a row does not sit
    // for hours on a server's word.
    static constexpr int MaxRetryAfter = 600;
    // Seconds of a Retry-After value (delta seconds or an HTTP date), 0 when
    // absent or unreadable.
    static int RetryAfterSeconds(const QByteArray &value);
    // One second of a Retry-After: 1000 ms for the program, shortened with
    // the retry waits when tests shorten Timing (half the first wait).
    static int RetryAfterUnitMs();
    // What an entry or a row shows while waiting for and running try `tryNumber`.
    static QString TryText(int tryNumber);
};
