/*
 * Answers whether a tray is there and shows tray messages; two file-wide values, while set, stand
 * in for the desktop.
 */
#include "SystemTray.h"

#include <QSystemTrayIcon>

namespace {
std::optional<bool> overridden;
std::function<void(const QString &, const QString &)> messageRecorder;
}

namespace SystemTray {

bool Available()
{
    // An override of false counts as set too, so the optional is tested, not its value.
    return overridden ? *overridden : QSystemTrayIcon::isSystemTrayAvailable();
}

void SetAvailableForTests(std::optional<bool> available)
{
    overridden = available;
}

void ShowMessage(QSystemTrayIcon *icon, const QString &title, const QString &text)
{
    if (messageRecorder)
        messageRecorder(title, text);
    else
        icon->showMessage(title, text, QSystemTrayIcon::Information);
}

void SetMessageRecorderForTests(std::function<void(const QString &, const QString &)> recorder)
{
    messageRecorder = std::move(recorder);
}

}
