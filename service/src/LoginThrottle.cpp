#include "LoginThrottle.h"

#include "Database.h"
#include "ServiceClock.h"

#include <QDeadlineTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

using LoginThrottle::Try;

// One failure row count and the time that matters for the wait.
struct Tally
{
    int count = 0;
    int pending = 0;  // tries still being checked
    qint64 oldest = 0;
    qint64 newest = 0;
    bool ok = false;
};

Tally Count(const QString &where, const QVariantList &values)
{
    Tally tally;
    QSqlQuery query = Database::Run(QStringLiteral("SELECT COUNT(*), MIN(at), MAX(at), SUM(CASE WHEN settled_ms IS NULL THEN 1 ELSE 0 END)"
                                                   " FROM login_attempts WHERE ")
                                        + where,
                                    values, &tally.ok);
    if (tally.ok && query.next()) {
        tally.count = query.value(0).toInt();
        tally.oldest = query.value(1).toLongLong();
        tally.newest = query.value(2).toLongLong();
        tally.pending = query.value(3).toInt();
    } else {
        tally.ok = false;
    }
    return tally;
}

Try Held(const QString &text, qint64 seconds, bool pending)
{
    Try held;
    held.pendingTries = pending;
    held.verdict = Try::Verdict::Held;
    held.waitSeconds = qMax<qint64>(1, seconds);
    held.message = text.arg(LoginThrottle::WaitText(held.waitSeconds));
    return held;
}

// The limits and the reservation, inside the transaction.
Try Decide(const QString &account, const QString &address, const QString &device, qint64 now, bool &ok)
{
    ok = false;
    const QString tooManyPasswords = QStringLiteral("密码错误次数过多，请%1后再试");
    if (!device.isEmpty()) {
        const Tally own = Count(QStringLiteral("device = ? AND at > ?"), {device, now - LoginThrottle::kWindow});
        if (!own.ok)
            return Try();
        if (own.count >= LoginThrottle::kPerDevice) {
            ok = true;
            return Held(tooManyPasswords, own.oldest + LoginThrottle::kWindow - now, own.pending > 0);
        }
    } else {
        const Tally fromAddress = Count(QStringLiteral("address = ? AND device = '' AND at > ?"), {address, now - LoginThrottle::kWindow});
        if (!fromAddress.ok)
            return Try();
        if (fromAddress.count >= LoginThrottle::kPerAddress) {
            ok = true;
            return Held(QStringLiteral("登录失败次数过多，请%1后再试"), fromAddress.oldest + LoginThrottle::kWindow - now,
                        fromAddress.pending > 0);
        }
        const Tally onAccount = Count(QStringLiteral("account = ? AND device = '' AND at > ?"), {account, now - LoginThrottle::kMemory});
        if (!onAccount.ok)
            return Try();
        const qint64 wait = onAccount.newest + LoginThrottle::DelayAfter(onAccount.count) - now;
        if (onAccount.count >= LoginThrottle::kPerAccount && wait > 0) {
            ok = true;
            return Held(tooManyPasswords, wait, onAccount.pending > 0);
        }
    }
    QSqlQuery reserve = Database::Run(
        QStringLiteral("INSERT INTO login_attempts (account, address, device, at) VALUES (?, ?, ?, ?)"), {account, address, device, now}, &ok);
    if (!ok)
        return Try();
    Try go;
    go.verdict = Try::Verdict::Go;
    go.ticket = reserve.lastInsertId().toLongLong();
    ok = go.ticket > 0;
    // Failures settled so far must count as settled before this try began,
    // even within the same millisecond: a member's four wrong passwords and
    // the right one after them, sent one after another, were that close, and
    // the success did not forgive the last failure.
    QSqlQuery settled = Database::Run(QStringLiteral("SELECT MAX(settled_ms) FROM login_attempts WHERE account = ?"), {account}, &ok);
    if (ok && settled.next())
        go.startedMs = settled.value(0).toLongLong() + 1;
    return go;
}

std::mutex g_settledMutex;
std::condition_variable g_settled;
quint64 g_settledCount = 0;  // tries settled since start, under g_settledMutex
std::mutex g_reserveMutex;
// A try held back only by tries still being checked waits this long for the
// next of them to settle, and this long in all. The wait is not work of the
// request, so it does not use up the request's bound on statement time:
// with the wait inside that bound (2 s of 4), twelve simultaneous sign-ins
// on a busy machine (two busy loops beside the suite) took longer to check
// than that, and the last ones were told "密码错误次数过多" without a wrong
// password among them.
const int kPendingPatienceMs = 5000;
const int kLongestPendingWaitMs = 30000;

void Settled()
{
    std::lock_guard<std::mutex> lock(g_settledMutex);
    ++g_settledCount;
    g_settled.notify_all();
}

Try ReserveOnce(const QString &account, const QString &address, const QString &device)
{
    // Tries sent together must be counted one after another: the check of the
    // limits and the reservation hold the database's write lock together (on
    // SQLite the file's, on PostgreSQL one advisory lock shared by every
    // instance). A busy database is waited for within the request's bound.
    const bool sqlite = !Database::IsPostgres();
    for (int round = 0; round < 3; ++round) {
        bool ok = false;
        Database::Run(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {}, &ok);
        if (!ok)
            continue;
        if (!sqlite)
            Database::Run(QStringLiteral("SELECT pg_advisory_xact_lock(727166)"), {}, &ok);
        const qint64 nowMs = ServiceClock::NowMs();
        const qint64 now = nowMs / 1000;
        Try decided;
        if (ok)
            Database::Run(QStringLiteral("DELETE FROM login_attempts WHERE at <= ?"), {now - LoginThrottle::kMemory}, &ok);
        if (ok)
            decided = Decide(account, address, device, now, ok);
        if (ok)
            Database::Run(QStringLiteral("COMMIT"), {}, &ok);
        if (ok) {
            decided.startedMs = qMax(nowMs, decided.startedMs);
            return decided;
        }
        Database::Run(QStringLiteral("ROLLBACK"));
        // Another round only within the bound: PostgreSQL bounds each
        // statement on its own, and a lock held elsewhere made a try wait
        // three bounds there (one on SQLite, whose wait for the lock ends
        // with the request's bound).
        if (Database::TimeLeftMs() == 0)
            break;
    }
    // Fail closed: a try whose place could not be written is not checked.
    std::fprintf(stderr, "sign-in: a try could not be recorded, refused\n");
    return Try();
}

} // namespace

namespace LoginThrottle {

qint64 DelayAfter(int failures)
{
    if (failures < kPerAccount)
        return 0;
    const int doublings = qMin(failures - kPerAccount, 12);
    return qMin(kFirstDelay << doublings, kLongestDelay);
}

QString WaitText(qint64 seconds)
{
    // Whole minutes: a countdown in seconds would only change under the
    // user's eyes; the reply's `wait` has the exact figure.
    if (seconds <= 3600)
        return QStringLiteral("%1分钟").arg(qMax<qint64>(1, (seconds + 59) / 60));
    return QStringLiteral("%1小时").arg((seconds + 3599) / 3600);
}

Try Reserve(const QString &account, const QString &address, const QString &deviceDigest)
{
    // A null text would be bound as NULL: no device is the empty text.
    const QString device = deviceDigest.isNull() ? QStringLiteral("") : deviceDigest;
    // Tries still being checked count against the limits (their outcome is
    // unknown), but a try they hold back waits for them rather than being
    // refused: they may turn out right, and a right password gives its place
    // back. Twelve simultaneous sign-ins of one member all get through so,
    // however slowly the machine checks them: the wait lasts while the tries
    // ahead keep settling, and the request's statement bound starts afresh
    // after it.
    const int boundMs = Database::TimeBoundMs();
    const QDeadlineTimer longest(kLongestPendingWaitMs);
    auto freshPatience = [&longest] {
        return longest.remainingTime() < kPendingPatienceMs ? longest : QDeadlineTimer(kPendingPatienceMs);
    };
    QDeadlineTimer patience = freshPatience();
    for (;;) {
        quint64 settledBefore = 0;
        {
            std::lock_guard<std::mutex> lock(g_settledMutex);
            settledBefore = g_settledCount;
        }
        Try decided;
        // Nobody waits for a turn holding a shared connection: the try whose
        // turn it is needs one.
        Database::GiveBack();
        {
            // One reservation at a time within this process: a burst of a
            // hundred tries queued on the database's lock, which counts as
            // statement time, and on PostgreSQL at a load of 13 the last
            // ones ran out of their bound ("服务器繁忙" for 47 of 100).
            // Queued here, each starts its bound when its turn comes.
            std::lock_guard<std::mutex> turn(g_reserveMutex);
            Database::StartTimeBound(boundMs);
            decided = ReserveOnce(account, address, device);
            // The password check and the wait below need none either.
            Database::GiveBack();
        }
        if (decided.verdict != Try::Verdict::Held || !decided.pendingTries || patience.hasExpired())
            return decided;
        // Woken by a settled try, not by a clock: the verdict changes only
        // then (a try that never settles, or one settled by another
        // instance, is seen once the patience is over).
        std::unique_lock<std::mutex> lock(g_settledMutex);
        g_settled.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(1, patience.remainingTime())),
                           [settledBefore] { return g_settledCount != settledBefore; });
        if (g_settledCount != settledBefore)
            patience = freshPatience();
    }
}

void Failed(const Try &attempt)
{
    // The password check is not statement time either: on a busy machine it
    // can outlast the request's bound, and a try whose settling failed would
    // stay "being checked" and hold every later try back.
    Database::StartTimeBound(Database::TimeBoundMs());
    Database::Run(QStringLiteral("UPDATE login_attempts SET settled_ms = ? WHERE id = ?"), {ServiceClock::NowMs(), attempt.ticket});
    Settled();
}

void Succeeded(const Try &attempt, const QString &account)
{
    Database::StartTimeBound(Database::TimeBoundMs());
    Database::Run(QStringLiteral("DELETE FROM login_attempts WHERE id = ?"), {attempt.ticket});
    // Failures still being checked when this try began, and any recorded
    // after, stay: a right password sent among a burst of guesses must not
    // wipe the burst out.
    Database::Run(QStringLiteral("DELETE FROM login_attempts WHERE account = ? AND settled_ms < ?"), {account, attempt.startedMs});
    Settled();
}

} // namespace LoginThrottle
