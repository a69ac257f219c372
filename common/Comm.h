#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// Stateless helpers every window, page and worker uses: the settings file,
// blocking HTTP calls, the service's reply reader and the label/window looks.
// The settings, HTTP and reply operations create everything they need in the
// calling thread, so worker threads may use them without any widget.
class Comm
{
public:
    QByteArray HttpGet(const QString &url) const;
    QByteArray HttpPost(const QString &url, const QByteArray &body) const;
    QJsonObject ParseReplyObject(const QByteArray &body) const;

    QString GetConfigValue(const QString &iniPath, const QString &key) const;
    void SetConfigValue(const QString &iniPath, const QString &key, const QString &value) const;

    void SetLabelIcon(QLabel *label, const QString &picture, const QString &hoverColour, const QString &toolTip) const;
    void SetLabelImage(QLabel *label, const QString &picture) const;
    void SetRoundImage(QLabel *label, const QString &picture, int width, int height, int radius) const;
    void SetRoundNetImage(QLabel *label, const QString &url, int width, int height, int radius) const;
    QPixmap RoundPixmap(const QPixmap &source, int radius) const;
    void SetWindowShadow(QWidget *window, QWidget *panel) const;
    // The small frameless tool windows above the main window: kept on top,
    // dragged by their body, closed by `closeButton`, shadowed around `panel`.
    void SetToolWindow(QWidget *window, QLabel *closeButton, QWidget *panel) const;

    // Percent-encodes one value for a query string or a form body.
    static QString Encode(const QString &value);

private:
    void SetRoundPixmap(QLabel *label, const QPixmap &picture, int width, int height, int radius) const;
};
