/*
 * Finds the marker by exact case; stripping works on a copy, so the caller's text stays unchanged.
 */
#include "ClipboardHandOff.h"

namespace ClipboardHandOff {

bool HasMarker(const QString &text)
{
    return text.contains(Marker, Qt::CaseSensitive);
}

QString StripMarker(const QString &text)
{
    QString links = text;
    links.remove(Marker, Qt::CaseSensitive);
    return links;
}

}
