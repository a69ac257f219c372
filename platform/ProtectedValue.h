#pragma once

#include <QString>
#include <optional>

// Secrets kept in the settings file (the remembered password, a platform
// cookie) are bound to the current user: encrypted with AES-256-GCM under a
// per-user key from the desktop's secret store and written as marked,
// base64 text. Without a reachable secret store nothing secret is stored.
namespace ProtectedValue {

// Tells a protected value from an older clear one.
inline const QString Marker = QStringLiteral("protected:v1:");

bool IsProtected(const QString &stored);

// The marked, encrypted form; empty when no secret store can be reached
// (the caller must then store nothing).
QString protect(const QString &clear);

// The clear text of a marked value; nothing when the value is not marked,
// is damaged, or was protected under another key or user.
std::optional<QString> unprotect(const QString &stored);

}
