/*
 * Gives callers one stateless object for settings, HTTP and widget looks. The settings, HTTP and
 * reply methods pass straight on to ServiceClient. The picture methods prepare a pixmap and put it
 * on the label: SetRoundNetImage downloads it and goes through SetRoundPixmap, while SetRoundImage
 * asks SharedPicture, which calls back into RoundPixmap when there is a radius.
 */
#include "Comm.h"

#include "ServiceClient.h"
#include "SharedPicture.h"
#include "WindowDrag.h"

#include <QBitmap>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

QByteArray Comm::HttpGet(const QString &url) const
{
    return ServiceClient().HttpGet(url);
}

QByteArray Comm::HttpPost(const QString &url, const QByteArray &body) const
{
    return ServiceClient().HttpPost(url, body);
}

QJsonObject Comm::ParseReplyObject(const QByteArray &body) const
{
    return ServiceClient().ParseReplyObject(body);
}

QString Comm::GetConfigValue(const QString &iniPath, const QString &key) const
{
    return ServiceClient::GetConfigValue(iniPath, key);
}

void Comm::SetConfigValue(const QString &iniPath, const QString &key, const QString &value) const
{
    ServiceClient::SetConfigValue(iniPath, key, value);
}

void Comm::SetLabelIcon(QLabel *label, const QString &picture, const QString &hoverColour, const QString &toolTip) const
{
    const QPixmap icon = SharedPicture::Icon(picture);
    label->setCursor(Qt::PointingHandCursor);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(icon);
    label->setToolTip(toolTip);
    // The colour comes as hex digits without the hash sign: "DEDBFA" gives
    // "QLabel:hover{background-color: #DEDBFA}". This replaces any style sheet the label had
    // before.
    label->setStyleSheet(QStringLiteral("QLabel:hover{background-color: #") + hoverColour + QStringLiteral("}"));
}

void Comm::SetLabelImage(QLabel *label, const QString &picture) const
{
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(QPixmap(picture));
    label->setCursor(Qt::PointingHandCursor);
}

void Comm::SetRoundImage(QLabel *label, const QString &picture, int width, int height, int radius) const
{
    label->setPixmap(SharedPicture::Make(picture, width, height, radius));
}

void Comm::SetRoundNetImage(QLabel *label, const QString &url, int width, int height, int radius) const
{
    QPixmap picture;
    // Data that is not a readable picture leaves the pixmap null, and the label then ends up with
    // no picture.
    picture.loadFromData(ServiceClient().HttpGet(url));
    SetRoundPixmap(label, picture, width, height, radius);
}

void Comm::SetRoundPixmap(QLabel *label, const QPixmap &picture, int width, int height, int radius) const
{
    // Qt warns when a null pixmap is scaled, so a null one is passed on as it is. The aspect ratio
    // is not kept: a 100 x 50 picture asked for at 40 x 40 is squeezed.
    QPixmap scaled = picture.isNull() ? QPixmap()
                                      : picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (radius > 0)
        scaled = RoundPixmap(scaled, radius);
    label->setPixmap(scaled);
}

QPixmap Comm::RoundPixmap(const QPixmap &source, int radius) const
{
    if (source.isNull())
        return {};
    // The result is a square of twice the radius, whatever the size of the source: 60 x 60 with
    // radius 20 comes back as 40 x 40. To keep the requested size, pass half the side as the
    // radius.
    const QSize size(2 * radius, 2 * radius);
    QBitmap mask(size);
    QPainter painter(&mask);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // In a mask white means transparent and black means opaque. A new bitmap has undefined
    // content, so it is cleared to white first.
    painter.fillRect(0, 0, size.width(), size.height(), Qt::white);
    painter.setBrush(QColor(0, 0, 0));
    // Qt caps the corner radius at half the side, so 99 gives a full circle for sides up to 198: a
    // side of 40 uses 20.
    painter.drawRoundedRect(0, 0, size.width(), size.height(), 99, 99);
    painter.end();
    QPixmap image = source.scaled(size);
    image.setMask(mask);
    return image;
}

void Comm::SetWindowShadow(QWidget *window, QWidget *panel) const
{
    auto *shadow = new QGraphicsDropShadowEffect(window);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(223, 223, 223));
    shadow->setBlurRadius(10);
    panel->setGraphicsEffect(shadow);
    // Without a translucent window its own background would fill the margin around the panel,
    // where the shadow is drawn.
    window->setAttribute(Qt::WA_TranslucentBackground);
}

void Comm::SetToolWindow(QWidget *window, QLabel *closeButton, QWidget *panel) const
{
    window->setWindowFlags(Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint
                           | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    window->hide();
    new WindowDrag(window);
    SetLabelIcon(closeButton, QStringLiteral(":/images/close.png"), QStringLiteral("DEDBFA"), QString());
    SetWindowShadow(window, panel);
}

QString Comm::Encode(const QString &value)
{
    return ServiceClient::Encode(value);
}
