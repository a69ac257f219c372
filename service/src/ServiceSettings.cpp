/*
 * Loads the settings of a data folder and fills gaps in its ini file on the way. Every setting but
 * the password goes through Value, which stores the fallback for a missing key and then reads the
 * key back.
 */
#include "ServiceSettings.h"

#include <QDir>
#include <QSettings>

namespace {

QString Value(QSettings &ini, const QString &key, const QString &fallback)
{
    // Only a missing key gets the fallback; one that is present but left empty stays empty.
    if (!ini.contains(key))
        ini.setValue(key, fallback);
    return ini.value(key).toString();
}

} // namespace

ServiceSettings ServiceSettings::LoadOrCreate(const QString &dataDir)
{
    QSettings ini(QDir(dataDir).filePath(QStringLiteral("service.ini")), QSettings::IniFormat);
    // Must come before the first read or write, or the Chinese release notes would not be kept as
    // UTF-8.
    ini.setIniCodec("UTF-8");
    ServiceSettings settings;
    settings.database.driver = Value(ini, "database/driver", "QSQLITE");
    settings.database.name = Value(ini, "database/name", "catalogue.sqlite");
    settings.database.host = Value(ini, "database/host", "");
    settings.database.port = Value(ini, "database/port", "0").toInt();
    settings.database.user = Value(ini, "database/user", "");
    settings.database.password = qEnvironmentVariable("BRINDLEX_DB_PASSWORD");

    // The programs' own version and release time: by default nothing newer exists.
    settings.release.version = Value(ini, "release/version", "3.0.6");
    settings.release.time = Value(ini, "release/time", "1620403200").toLongLong();
    settings.release.notes = Value(ini, "release/notes", QStringLiteral("1. 修复批量下载偶尔中断的问题\n2. 收录作者支持按平台筛选\n3. 提升导出速度"));
    // The programs' installer on this platform is their Debian package.
    settings.release.installerName = Value(ini, "release/installer", "BrindlexVideo_32.deb");

    settings.demoAccount = Value(ini, "demo/account", "13800138000");
    settings.demoPassword = Value(ini, "demo/password", "demo1234");
    // Writes new defaults to disk now, before the caller goes on.
    ini.sync();
    return settings;
}
