#pragma once

#include <QString>
#include <functional>
#include <optional>

class QSystemTrayIcon;

// Whether the desktop shows tray icons. Without one, a hidden main window
// could never be brought back, so the close button minimises instead.
namespace SystemTray {

bool Available();
// Tests decide the answer; an empty value asks the desktop again.
void SetAvailableForTests(std::optional<bool> available);
// A balloon message from `icon`; tests see (title, text) instead when they
// set a recorder (an empty function shows real messages again).
void ShowMessage(QSystemTrayIcon *icon, const QString &title, const QString &text);
void SetMessageRecorderForTests(std::function<void(const QString &title, const QString &text)> recorder);

}
