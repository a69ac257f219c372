/*
 * Encodes text as a QR code and paints it, module by module, into a grey image that CoverPicture
 * turns into the picture bytes.
 */
#include "QrCodePicture.h"

#include "CoverPicture.h"

#include <QImage>

#include <qrencode.h>

namespace QrCodePicture {

QByteArray Png(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest size that fits; 8-bit mode takes the UTF-8
    // bytes as they are.
    QRcode *code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return QByteArray();
    const int modulePixels = 8;
    const int border = 4;
    // A code 21 modules wide gives (21 + 8) * 8 = 232 pixels; scanners need the light border to
    // find the code.
    const int side = (code->width + 2 * border) * modulePixels;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit is the colour, 1 for dark.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < modulePixels; ++dy) {
                uchar *line = image.scanLine((y + border) * modulePixels + dy);
                std::fill_n(line + (x + border) * modulePixels, modulePixels, uchar(0));
            }
        }
    }
    QRcode_free(code);
    return CoverPicture::Encode(image);
}

} // namespace QrCodePicture
