#pragma once

#include <QByteArray>
#include <QString>

namespace QrCodePicture {

// PNG picture of a QR code holding `text` (libqrencode), or empty on failure.
QByteArray Png(const QString &text);

} // namespace QrCodePicture
