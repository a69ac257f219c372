#pragma once

#include <QString>

// Another program or a web page hands links to the download list by putting
// the marker followed by links on the clipboard. The marker is removed once
// seen, so one hand-off opens exactly one link entry dialog.
namespace ClipboardHandOff {

inline const QString Marker = QStringLiteral("BRINDLEX_VIDEO:");

// True when `text` carries the marker (case-sensitive).
bool HasMarker(const QString &text);
// `text` with every occurrence of the marker removed.
QString StripMarker(const QString &text);

}
