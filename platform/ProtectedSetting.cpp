/*
 * Keeps one INI entry in protected form by passing it through ProtectedValue on the way in and
 * out. Read hands an unmarked value to Write, which decides whether the entry is replaced, removed
 * or left alone.
 */
#include "ProtectedSetting.h"

#include "ProtectedValue.h"

#include <QDebug>
#include <QSettings>

namespace ProtectedSetting {

QString Read(const QString &iniPath, const QString &key)
{
    const QString stored = QSettings(iniPath, QSettings::IniFormat).value(key).toString();
    if (stored.isEmpty())
        return {};
    if (!ProtectedValue::IsProtected(stored)) {
        // The clear text is returned even when Write could not protect it and removed the entry,
        // so this may be the last time it can be read.
        Write(iniPath, key, stored);
        return stored;
    }
    const std::optional<QString> clear = ProtectedValue::unprotect(stored);
    if (!clear)
        qDebug() << "protected setting" << key << "cannot be decrypted for this user; left empty";
    return clear.value_or(QString());
}

void Write(const QString &iniPath, const QString &key, const QString &clear)
{
    QSettings settings(iniPath, QSettings::IniFormat);
    // Handled before protect() is called, so an empty result from protect() below means failure
    // and not an empty secret.
    if (clear.isEmpty()) {
        settings.remove(key);
        return;
    }
    const QString protectedText = ProtectedValue::protect(clear);
    if (protectedText.isEmpty()) {
        qDebug() << "no secret store reachable:" << key << "is not stored";
        // A protected value stays for the day the store answers again; only a
        // clear one must go.
        if (!ProtectedValue::IsProtected(settings.value(key).toString()))
            settings.remove(key);
        return;
    }
    settings.setValue(key, protectedText);
}

}
