#pragma once

#include <QString>

// Debug output must never carry a password, a cookie or a verification code.
namespace Redact {
// The address with the values of secret query keys replaced by "***".
QString url(const QString &address);
// A form body ("a=1&b=2") with the values of secret keys replaced by "***".
QString form(const QString &body);
}
