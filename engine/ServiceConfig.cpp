#include "ServiceConfig.h"

#include "ServiceClient.h"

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
    const int seconds = setting(QStringLiteral("/Service/HttpGetTimeoutSeconds"), QString()).toInt(&ok);
    return ok && seconds > 0 ? seconds * 1000 : 60000;
}

QString apiUrl(const QString &path) { return apiHost() + path; }
QString analysisUrl(const QString &path) { return analysisHost() + path; }
QString webUrl(const QString &path) { return webHost() + path; }

}
