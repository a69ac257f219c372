#include "SystemTray.h"

#include <QSystemTrayIcon>

namespace {
std::optional<bool> overridden;
}

namespace SystemTray {

bool Available()
{
    return overridden ? *overridden : QSystemTrayIcon::isSystemTrayAvailable();
}

void SetAvailableForTests(std::optional<bool> available)
{
    overridden = available;
}

}
