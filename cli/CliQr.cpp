/*
 * Reads the text of a QR code out of a PNG picture, and draws a text as a QR code in block
 * characters for a terminal. Decode lets libpng produce grey pixels and ZBar search them;
 * TerminalText gets its modules from libqrencode. Both answer with an empty string when a step
 * fails.
 */
#include "CliQr.h"

#include <png.h>
#include <qrencode.h>
#include <zbar.h>

#include <memory>
#include <vector>

namespace CliQr {

QString Decode(const QByteArray &png)
{
    if (png.isEmpty() || png.size() > MaxPictureBytes)
        return QString();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.constData(), static_cast<size_t>(png.size())))
        return QString();
    // Only the header has been read so far, so an oversized picture is refused before memory for
    // its pixels is reserved.
    if (image.width == 0 || image.height == 0 || image.width > MaxPictureSide || image.height > MaxPictureSide) {
        png_image_free(&image);
        return QString();
    }
    // One grey byte per pixel is the layout that the Y800 format names to ZBar below.
    image.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    // A transparent background reads as white, as a viewer shows it.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return QString();
    }

    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
        zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    // Switches every symbol type off before enabling QR codes, so that other barcodes in the
    // picture are not reported.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> frame(zbar::zbar_image_create(),
                                                                                   &zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(frame.get(), image.width, image.height);
    // No cleanup handler is passed, so the vector keeps the pixels. It is declared before the
    // frame and therefore outlives it.
    zbar::zbar_image_set_data(frame.get(), pixels.data(), pixels.size(), nullptr);
    if (zbar::zbar_scan_image(scanner.get(), frame.get()) <= 0)
        return QString();
    const zbar::zbar_symbol_t *symbol = zbar::zbar_image_first_symbol(frame.get());
    if (!symbol)
        return QString();
    return QString::fromUtf8(zbar::zbar_symbol_get_data(symbol),
                             static_cast<int>(zbar::zbar_symbol_get_data_length(symbol)));
}

QString TerminalText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty())
        return QString();
    // Version 0 lets the library choose a size that fits the text, and the final 1 keeps upper and
    // lower case apart.
    QRcode *code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return QString();
    constexpr int quiet = 2;
    const int width = code->width;
    const int side = width + 2 * quiet;
    const auto light = [&](int x, int y) {
        x -= quiet;
        y -= quiet;
        if (x < 0 || y < 0 || x >= width || y >= width)
            return true;
        // The lowest bit of a module byte is set for a dark module.
        return !(code->data[y * width + x] & 1);
    };
    QString out;
    // Each text line covers two module rows, with light modules drawn as filled blocks. A code 21
    // wide has a side of 25 with its margins and takes 13 lines; the last has no lower row, so
    // only its upper half is drawn.
    for (int y = 0; y < side; y += 2) {
        for (int x = 0; x < side; ++x) {
            const bool top = light(x, y);
            const bool bottom = y + 1 < side ? light(x, y + 1) : false;
            out += top && bottom ? QChar(0x2588) : top ? QChar(0x2580) : bottom ? QChar(0x2584) : QChar(' ');
        }
        out += QLatin1Char('\n');
    }
    QRcode_free(code);
    return out;
}

}
