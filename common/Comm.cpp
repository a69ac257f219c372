#include "Comm.h"

#include "MemberToken.h"
#include "ServiceConfig.h"
#include "SharedPicture.h"
#include "ThreadNetwork.h"
#include "Timing.h"
#include "WindowDrag.h"

#include <QBitmap>
#include <QDebug>
#include <QEventLoop>
#include <QGraphicsDropShadowEffect>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

// Waits in a local event loop until the reply finishes or `limitMs` passes.
// A worker thread that is asked to stop stops waiting too, so a silent
// server never holds up the thread's owner. Returns false when the reply
// did not finish; it is then aborted.
bool waitForReply(QNetworkReply *reply, int limitMs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer stopWatch;
    QThread *const thread = QThread::currentThread();
    QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&loop, thread] {
        if (thread->isInterruptionRequested())
            loop.quit();
    });
    timer.start(limitMs);
    stopWatch.start(50);
    if (!reply->isFinished() && !thread->isInterruptionRequested())
        loop.exec();
    if (reply->isFinished())
        return true;
    QObject::disconnect(reply, nullptr, &loop, nullptr);
    reply->abort();
    return false;
}

// Every request of this class goes out through here: a request to the
// service carries the signed-in member's token.
QNetworkRequest serviceRequest(const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    MemberToken::Authorize(request);
    return request;
}

}

QByteArray Comm::HttpGet(const QString &url) const
{
    const std::unique_ptr<QNetworkReply> reply(ThreadNetwork::manager()->get(serviceRequest(url)));
    if (!waitForReply(reply.get(), ServiceConfig::httpGetTimeoutMs())) {
        qDebug() << "http GET gave up (time limit or stop request)";
        return {};
    }
    return reply->readAll();
}

QByteArray Comm::HttpPost(const QString &url, const QByteArray &body) const
{
    QNetworkRequest request = serviceRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    const std::unique_ptr<QNetworkReply> reply(ThreadNetwork::manager()->post(request, body));
    if (!waitForReply(reply.get(), Timing::values().postTimeoutMs)) {
        qDebug() << "http请求超时 ";
        return {};
    }
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "http请求出错 : " << reply->errorString();
        return {};
    }
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug() << "服务器返回的Code : " << code;
    return code == 200 ? reply->readAll() : QByteArray();
}

QJsonObject Comm::ParseReplyObject(const QByteArray &body) const
{
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8());
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    if (object.isEmpty())
        return {};
    if (!object.contains(QStringLiteral("data")))
        return object;
    const QJsonValue data = object.value(QStringLiteral("data"));
    return data.isObject() ? data.toObject() : QJsonObject();
}

QString Comm::GetConfigValue(const QString &iniPath, const QString &key) const
{
    const QSettings settings(iniPath, QSettings::IniFormat);
    return settings.value(key).toString();
}

void Comm::SetConfigValue(const QString &iniPath, const QString &key, const QString &value) const
{
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.setValue(key, value);
}

void Comm::SetLabelIcon(QLabel *label, const QString &picture, const QString &hoverColour, const QString &toolTip) const
{
    const QPixmap icon = SharedPicture::Icon(picture);
    label->setCursor(Qt::PointingHandCursor);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(icon);
    label->setToolTip(toolTip);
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
    const std::unique_ptr<QNetworkReply> reply(ThreadNetwork::manager()->get(serviceRequest(url)));
    QPixmap picture;
    if (waitForReply(reply.get(), ServiceConfig::httpGetTimeoutMs()))
        picture.loadFromData(reply->readAll());
    SetRoundPixmap(label, picture, width, height, radius);
}

void Comm::SetRoundPixmap(QLabel *label, const QPixmap &picture, int width, int height, int radius) const
{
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
    const QSize size(2 * radius, 2 * radius);
    QBitmap mask(size);
    QPainter painter(&mask);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(0, 0, size.width(), size.height(), Qt::white);
    painter.setBrush(QColor(0, 0, 0));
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
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
