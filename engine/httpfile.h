#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVector>

class QNetworkReply;
class QTimer;

// Size probe, size texts and a once-a-second speed meter around one media
// transfer. Holds no widget state, so any thread with an event loop may own
// one.
class httpfile : public QObject
{
    Q_OBJECT
public:
    // The meter runs from construction; an owner that sits idle for long
    // stops it and starts it again with each transfer.
    explicit httpfile(QObject *parent = nullptr);

    // Content length announced by a HEAD reply (after redirects), -1 when
    // every attempt failed.
    static qint64 RemoteSize(const QString &url, int tries);
    // Empty when the server announced no positive size.
    static QString RemoteSizeText(const QString &url);

    static QString SizeText(qint64 bytes);
    // As SizeText with one decimal, rounded down ("1.9 M"), for two sizes
    // that whole units would show alike.
    static QString FineSizeText(qint64 bytes);
    static QString SpeedText(qint64 bytesPerSecond);

    // `received` counts the whole file, so it may jump back when a transfer
    // starts over; only bytes that arrived count towards the speed.
    void UpdateProgress(qint64 received, qint64 total);
    QString SpeedText() const { return m_speedText; }
    // Bytes per second over the last few seconds, -1 before the first refresh.
    qint64 Speed() const { return m_speed; }

    // A transfer begins or resumes: measure from now, tick once a second.
    void StartMeter();
    // No transfer: no ticks.
    void StopMeter();
    bool IsMetering() const;

public slots:
    void showSpeed();

private:
    struct Sample {
        qint64 ms = 0;
        qint64 bytes = 0;
    };

    QTimer *m_speedTimer = nullptr;
    qint64 m_received = 0;
    qint64 m_counted = 0;
    // Counted bytes at the refreshes of the current window; the first entry
    // is the newest one at least a window old, or the start of the transfer.
    QVector<Sample> m_samples;
    qint64 m_speed = -1;
    QString m_speedText;
};

// The size probe without waiting: HEAD requests as RemoteSize makes them, one
// after another until one answers or `tries` + 1 have failed. Send2Size
// gives the announced size (-1 when every attempt failed) on this object's
// thread; deleting the probe, or Cancel(), drops the request on its way.
class SizeProbe : public QObject
{
    Q_OBJECT
public:
    explicit SizeProbe(QObject *parent = nullptr);
    ~SizeProbe() override;
    void Start(const QString &url, int tries);
    void Cancel();
    bool IsProbing() const { return m_reply != nullptr; }

signals:
    void Send2Size(qint64 size);

private:
    void Attempt();
    void OnReply();
    void OnTimeout();
    void Retry();

    QUrl m_url;
    int m_attemptsLeft = 0;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_limit = nullptr;
};
