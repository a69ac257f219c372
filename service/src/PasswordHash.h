#pragma once

#include <QByteArray>
#include <QString>

// Salted slow password hashes (PBKDF2-HMAC-SHA256 from OpenSSL), stored as
// "pbkdf2-sha256$iterations$salt$hash" so the cost can rise later.
namespace PasswordHash {

QString Make(const QString &password);
// The cost of the hashes Make() makes from now on, the decoy's among them
// (set once at start, before any request). Stored hashes keep their own.
void SetIterations(int iterations);
int Iterations();
bool Verify(const QString &password, const QString &stored);
// Checks `password` against the stored hash of a known account, or against a
// decoy when the account is unknown, so both cost the same time; false for
// an unknown account.
bool VerifyAccount(const QString &password, bool known, const QString &stored);

// Cryptographically random bytes.
QByteArray RandomBytes(int count);
// A random token of url-safe characters.
QString RandomToken(int bytes = 18);

} // namespace PasswordHash
