#pragma once

#include "AppFolders.h"

#include <QString>

// Where the catalogue service lives. The values are settings in the program's
// settings file (section [Service]) so a team can point the programs at its
// own service without rebuilding; the defaults reach the local service.
namespace ServiceConfig {

// The settings file, found again at every use (AppFolders::SettingsFile):
// tests change directory, and a "./config" folder may appear or go while the
// program runs. Converts to the path wherever a QString is expected.
struct SettingsFileLocation {
    operator QString() const { return AppFolders::SettingsFile(); }
};
inline constexpr SettingsFileLocation SettingsFile{};
inline const QString DefaultHost = QStringLiteral("http://127.0.0.1:8620");

QString apiHost();       // "/Service/ApiHost"
QString analysisHost();  // "/Service/AnalysisHost"
QString webHost();       // "/Service/WebHost"
QString supportLink();   // "/Service/SupportLink"
int httpGetTimeoutMs();  // "/Service/HttpGetTimeoutSeconds", default 60
// "/Service/QrPollIntervalMs": how often the command line's QR sign-in asks
// whether the code was scanned; Timing's value by default, 100 ms to 10 s.
// The program's own poller keeps Timing's value: it gives up after a count
// of polls that makes a minute at that pace.
int qrPollIntervalMs();

QString apiUrl(const QString &path);
QString analysisUrl(const QString &path);
QString webUrl(const QString &path);

}
