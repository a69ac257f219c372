#pragma once

#include <optional>

// Whether the desktop shows tray icons. Without one, a hidden main window
// could never be brought back, so the close button minimises instead.
namespace SystemTray {

bool Available();
// Tests decide the answer; an empty value asks the desktop again.
void SetAvailableForTests(std::optional<bool> available);

}
