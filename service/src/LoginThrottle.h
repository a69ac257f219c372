#pragma once

#include <QString>
#include <QtGlobal>

// Bounds password guessing, for the program's sign-in and the platform login
// pages alike. Every try reserves its place before the password is checked,
// in one transaction with the check of the limits, so tries sent at the same
// moment are counted one after another; a place that cannot be written
// refuses the try. A wrong password leaves its place as a failure; a right one
// gives its place back and forgives the account's failures that were known
// before it began. Tries still being checked count against the limits; a try
// held back only by them waits (up to 5 s) to see how they end, so several
// simultaneous sign-ins of one member all get through.
//
// Limits, all judged by `ServiceClock`:
//  - per account, from every address together: 5 failures free, then each
//    further try waits after the last failure 1, 2, 4 … minutes, at most an
//    hour; failures are remembered for a day;
//  - per client address: 20 failures in 15 minutes;
//  - a try with the device token of an earlier sign-in of this account is held
//    only by that device's own 5 failures in 15 minutes, so whoever keeps the
//    account under its delay cannot lock its owner out.
namespace LoginThrottle {

constexpr qint64 kWindow = 15 * 60;
constexpr qint64 kMemory = 24 * 3600;
constexpr int kPerAccount = 5;
constexpr int kPerAddress = 20;
constexpr int kPerDevice = 5;
constexpr qint64 kFirstDelay = 60;
constexpr qint64 kLongestDelay = 3600;

struct Try
{
    enum class Verdict { Go, Held, Unavailable };
    Verdict verdict = Verdict::Unavailable;
    // Held: the text for the user, with how long to wait, and the seconds.
    QString message;
    qint64 waitSeconds = 0;
    // Held while tries still being checked count against the limit.
    bool pendingTries = false;
    // Go: the reserved place, for Failed() or Succeeded().
    qint64 ticket = -1;
    qint64 startedMs = 0;
};

// `device` is the digest of a device token that belongs to `account`, or
// empty. Gives the request's shared database connection back (see
// Database::GiveBack): the caller holds no QSqlQuery.
Try Reserve(const QString &account, const QString &address, const QString &device);
void Failed(const Try &attempt);
void Succeeded(const Try &attempt, const QString &account);

// How long the account waits after `failures` failures (0 while free).
qint64 DelayAfter(int failures);
// "1分钟" (for any wait up to a minute), "3分钟", "2小时".
QString WaitText(qint64 seconds);

} // namespace LoginThrottle
