/*
 * Looks up each service setting in the settings file at every call, so an edit takes effect
 * without a restart. A missing or blank value falls back to a default, and the URL builders join a
 * host and a path as they stand.
 */
#include "ServiceConfig.h"

#include "ServiceClient.h"
#include "Timing.h"

namespace {

QString setting(const QString &key, const QString &fallback)
{
    const QString value = ServiceClient().GetConfigValue(ServiceConfig::SettingsFile, key).trimmed();
    return value.isEmpty() ? fallback : value;
}

QString host(const QString &key)
{
    QString value = setting(key, ServiceConfig::DefaultHost);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

}

namespace ServiceConfig {

QString apiHost() { return host(QStringLiteral("/Service/ApiHost")); }
QString analysisHost() { return host(QStringLiteral("/Service/AnalysisHost")); }
QString webHost() { return host(QStringLiteral("/Service/WebHost")); }

QString supportLink()
{
    return setting(QStringLiteral("/Service/SupportLink"),
                   QStringLiteral("https://wpa.qq.com/msgrd?v=3&uin=800012345&site=qq&menu=yes"));
}

int httpGetTimeoutMs()
{
    bool ok = false;
    // With an empty fallback a missing setting fails toInt() like a non-number does; "15" gives
    // 15000, "0" the default 60000.
    const int seconds = setting(QStringLiteral("/Service/HttpGetTimeoutSeconds"), QString()).toInt(&ok);
    return ok && seconds > 0 ? seconds * 1000 : 60000;
}

int qrPollIntervalMs()
{
    bool ok = false;
    const int ms = setting(QStringLiteral("/Service/QrPollIntervalMs"), QString()).toInt(&ok);
    // Bounded below: a code is scanned by a person, and every poll is a request.
    return ok && ms > 0 ? qBound(100, ms, 10000) : Timing::values().qrPollIntervalMs;
}

QString apiUrl(const QString &path) { return apiHost() + path; }
QString analysisUrl(const QString &path) { return analysisHost() + path; }
QString webUrl(const QString &path) { return webHost() + path; }

}
