#pragma once

#include <QObject>
#include <QString>

class QTimer;

// Size probe, size texts and a once-a-second speed meter around one media
// transfer. Holds no widget state, so any thread with an event loop may own
// one; the meter's average runs from construction.
class httpfile : public QObject
{
    Q_OBJECT
public:
    explicit httpfile(QObject *parent = nullptr);

    // Content length announced by a HEAD reply, -1 when every attempt failed.
    static qint64 RemoteSize(const QString &url, int tries);
    // Empty when the server announced no positive size.
    static QString RemoteSizeText(const QString &url);

    static QString SizeText(qint64 bytes);
    static QString SpeedText(qint64 bytesPerSecond);

    void UpdateProgress(qint64 received, qint64 total);
    QString SpeedText() const { return m_speedText; }

public slots:
    void showSpeed();

private:
    QTimer *m_speedTimer = nullptr;
    qint64 m_startMs = 0;
    qint64 m_received = 0;
    QString m_speedText;
};
