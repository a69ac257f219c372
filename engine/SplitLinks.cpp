/*
 * Cuts a pasted text into links; an empty text yields one empty entry, a lone line break none.
 */
#include "SplitLinks.h"

QStringList SplitLinks(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return {text};
    QStringList links;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            links.append(part);
    }
    return links;
}
