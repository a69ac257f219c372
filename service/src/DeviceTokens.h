#pragma once

#include <QString>
#include <QtGlobal>

// The proof that a client signed in to an account before: a random token the
// account sign-in hands out (`datas.device`), kept by the client in protected
// form and sent back with its next sign-ins (`device`). Only the SHA-256 is
// stored. A try that carries one is held by that device's own small budget
// of failures instead of the account's delay (see LoginThrottle), so an
// attacker who keeps the account under its delay cannot lock the owner out.
namespace DeviceTokens {

// Unused for this long, a token is forgotten.
constexpr qint64 kIdleLifetime = 90 * 24 * 3600;
constexpr int kPerMember = 20;

// The digest of `token` when it is a live token of `userId`, else empty.
QString DigestIfOwned(const QString &token, qint64 userId);
// A fresh token for the member (empty when it could not be stored).
QString Issue(qint64 userId);
// Marks a token as used now.
void Touch(const QString &digest);

} // namespace DeviceTokens
