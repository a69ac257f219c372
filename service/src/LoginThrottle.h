#pragma once

#include <QString>
#include <QtGlobal>

// Bounds password guessing: failed sign-ins are counted per account name and
// per client address over a sliding window; past the limit the sign-in is
// refused before the password is even checked.
namespace LoginThrottle {

constexpr qint64 kWindow = 15 * 60;
constexpr int kPerAccount = 5;
constexpr int kPerAddress = 20;

// The refusal text while the account or the address is held back, else empty.
QString Refusal(const QString &account, const QString &address);
void RecordFailure(const QString &account, const QString &address);
// A successful sign-in forgives the account's earlier failures.
void RecordSuccess(const QString &account);

} // namespace LoginThrottle
