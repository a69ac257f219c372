#pragma once

#include <QByteArray>

// The per-user encryption key behind ProtectedValue. It lives in the
// desktop's secret store (through QtKeychain), never in a file of ours.
namespace UserKeyStore {

constexpr int KeyBytes = 32;

// The key, created on first use when `create` is set. Empty when no secret
// store can be reached or (without `create`) when there is no key yet.
QByteArray Key(bool create);

}
