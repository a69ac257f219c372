#include "AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString SettingsName = QStringLiteral("BrindlexConfig.ini");

QString ProgramFolder()
{
    // Before the application object exists there is no program folder; the
    // relative lookups below then find nothing, which the callers handle.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

bool LocalConfigUsable()
{
    const QFileInfo local(QStringLiteral("config"));
    return local.isDir() && local.isWritable();
}

}

namespace AppFolders {

QString SettingsFolder()
{
    if (LocalConfigUsable())
        return QStringLiteral("./config");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/BrindlexVideo");
}

QString SettingsFile()
{
    if (LocalConfigUsable())
        return QStringLiteral("./config/") + SettingsName;
    const QString folder = SettingsFolder();
    const QString file = folder + QLatin1Char('/') + SettingsName;
    if (!QFileInfo::exists(file)) {
        const QString defaults = InstalledDataFolder() + QLatin1Char('/') + SettingsName;
        // A failed copy leaves no file: the settings then start empty, which
        // every reader handles with its built-in defaults.
        if (QFileInfo::exists(defaults) && QDir().mkpath(folder) && QFile::copy(defaults, file))
            QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return file;
}

QString InstalledDataFolder()
{
    return ProgramFolder() + QStringLiteral("/../share/brindlex-video");
}

QString ShippedFile(const QString &relative)
{
    const QStringList candidates{
        SettingsFolder() + QLatin1Char('/') + relative,
        InstalledDataFolder() + QStringLiteral("/config/") + relative,
        ProgramFolder() + QStringLiteral("/config/") + relative,
    };
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    // Nothing found: the first place, so the caller's "cannot open" names it.
    return candidates.first();
}

QString SiblingProgram(const QString &name)
{
    const QString folder = ProgramFolder();
    const QStringList candidates{
        folder + QLatin1Char('/') + name,
        folder + QStringLiteral("/../libexec/brindlex-video/") + name,
    };
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isExecutable() && QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return QDir::cleanPath(candidates.first());
}

QString HelperProgram(const QString &name)
{
    const QString helper = SiblingProgram(name);
    if (QFileInfo(helper).isExecutable())
        return helper;
    return QDir::cleanPath(ProgramFolder() + QStringLiteral("/../bin/") + name);
}

}
