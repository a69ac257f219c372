#pragma once

#include <QImage>
#include <QString>

// Reads the text of the first QR code in a picture, as a phone camera would.
// Empty when no code can be read.
QString ScanQrCode(const QImage &picture);
