/*
 * Paints a gradient with a play button into a memory image whose colours follow from the seed,
 * then hands it to the PNG encoder, which also takes pictures made elsewhere.
 */
#include "CoverPicture.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

namespace CoverPicture {

QByteArray Png(qint64 seed, int width, int height)
{
    // Unsigned, so a negative seed cannot give a negative hue; 47 shares no factor with 360, so
    // neighbouring seeds land far apart (1 gives 47, 8 gives 376 % 360 = 16).
    const int hue = static_cast<int>((static_cast<quint64>(seed) * 47u) % 360u);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv(hue, 170, 235));
    gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);

    // A round play button in the middle.
    const qreal radius = qMin(width, height) / 5.0;
    const QPointF centre(width / 2.0, height / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(QColor::fromHsv(hue, 200, 160));
    painter.drawPolygon(QPolygonF({centre + QPointF(-radius * 0.35, -radius * 0.5),
                                   centre + QPointF(-radius * 0.35, radius * 0.5),
                                   centre + QPointF(radius * 0.55, 0)}));
    // Painting must be finished before the image is read for encoding.
    painter.end();
    return Encode(image);
}

QByteArray Encode(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension to tell it; a null image leaves
    // the bytes empty.
    image.save(&buffer, "PNG");
    return png;
}

} // namespace CoverPicture
