#pragma once

#include <QString>

// Where the catalogue service lives. The values are settings in the program's
// settings file (section [Service]) so a team can point the programs at its
// own service without rebuilding; the defaults reach the local service.
namespace ServiceConfig {

inline const QString SettingsFile = QStringLiteral("./config/BrindlexConfig.ini");
inline const QString DefaultHost = QStringLiteral("http://127.0.0.1:8620");

QString apiHost();       // "/Service/ApiHost"
QString analysisHost();  // "/Service/AnalysisHost"
QString webHost();       // "/Service/WebHost"
QString supportLink();   // "/Service/SupportLink"
int httpGetTimeoutMs();  // "/Service/HttpGetTimeoutSeconds", default 60

QString apiUrl(const QString &path);
QString analysisUrl(const QString &path);
QString webUrl(const QString &path);

}
