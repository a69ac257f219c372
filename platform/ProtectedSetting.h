#pragma once

#include <QString>

// A secret entry of an INI settings file, always kept in protected form.
namespace ProtectedSetting {

// The clear text of the entry. An older clear value is returned as it is and
// rewritten protected at once (or removed when it cannot be protected); a
// value that cannot be decrypted reads as empty.
QString Read(const QString &iniPath, const QString &key);

// Stores the value protected. When no secret store can be reached nothing is
// written: a secret is never stored in clear, an older clear entry is removed
// and an older protected one is kept, so a store that is away for a while
// loses nothing.
void Write(const QString &iniPath, const QString &key, const QString &clear);

}
