/*
 * Loads, scales and optionally rounds pictures, and shares the results for Qt resource paths
 * through QPixmapCache.
 */
#include "SharedPicture.h"

#include "Comm.h"

#include <QPixmapCache>

namespace SharedPicture {

QPixmap Make(const QString &picture, int width, int height, int radius)
{
    const auto make = [&] {
        const QPixmap source(picture);
        const QPixmap scaled =
            source.isNull() ? QPixmap() : source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return radius > 0 ? Comm().RoundPixmap(scaled, radius) : scaled;
    };
    if (!picture.startsWith(QLatin1String(":/")))
        return make();
    // Path, size and radius all belong to the key, so different looks never mix: ":/a.png" as an
    // icon gives "brindlex|:/a.png|20x20|0".
    const QString key = QStringLiteral("brindlex|%1|%2x%3|%4").arg(picture).arg(width).arg(height).arg(radius);
    QPixmap shared;
    // The cache has a size limit and may drop entries, so a miss can recur and the picture is made
    // again.
    if (!QPixmapCache::find(key, &shared)) {
        shared = make();
        QPixmapCache::insert(key, shared);
    }
    return shared;
}

QPixmap Icon(const QString &picture)
{
    return Make(picture, 20, 20, 0);
}

}
