#pragma once
#include <QByteArray>
#include <QString>

// The QR code of the WeChat sign-in, in a terminal. The service hands out a
// picture; the terminal needs the code's text: it is read from the picture
// (libpng, zbar) and drawn again with libqrencode as text blocks.
namespace CliQr {

// Pictures larger than this are refused before they are decoded: the
// address comes from the service and must not make us allocate without end.
constexpr int MaxPictureBytes = 2 << 20;
constexpr int MaxPictureSide = 4096;

// The text of the first QR code in a PNG picture; empty when the bytes are
// no PNG, too large, or hold no readable code.
QString Decode(const QByteArray &png);

// `text` as a QR code in lines of Unicode half blocks, two module rows per
// line, with a quiet zone of two modules. Light modules are drawn, so the
// code reads on a dark terminal (the usual one); empty when it cannot be
// encoded.
QString TerminalText(const QString &text);

}
