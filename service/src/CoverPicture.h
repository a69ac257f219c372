#pragma once

#include <QByteArray>
#include <QtGlobal>

class QImage;

namespace CoverPicture {

// A PNG picture drawn from `seed` alone (same seed, same bytes): used for the
// video covers and the demo avatars.
QByteArray Png(qint64 seed, int width, int height);

// PNG bytes of any picture.
QByteArray Encode(const QImage &image);

} // namespace CoverPicture
