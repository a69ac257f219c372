#include "httpfile.h"

#include "ThreadNetwork.h"
#include "Timing.h"

#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <utility>

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr qint64 GiB = 1024 * MiB;

// One unit per binary step; a value at the step itself stays in the lower unit
// ("1024 B", "1024 K"), which is how the lists have always shown sizes.
QString ScaledText(qint64 n, const char *bytes, const char *kilo, const char *mega, const char *giga)
{
    if (n <= KiB)
        return QString::number(n) + QLatin1String(bytes);
    if (n <= MiB)
        return QString::number(n / KiB) + QLatin1String(kilo);
    if (n <= GiB)
        return QString::number(n / MiB) + QLatin1String(mega);
    return QString::number(n / GiB) + QLatin1String(giga);
}

enum class HeadOutcome { Size, NetworkError, TimedOut };

QNetworkReply *SendHead(const QUrl &url)
{
    QNetworkRequest request(url);
    // Media addresses often redirect to the host that serves the file; the
    // redirect page's own length would be a wrong size.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The download that follows must not inherit this connection (see
    // MediaTransfer: a reused connection can miss the read buffer cap).
    request.setRawHeader("Connection", "close");
    return ThreadNetwork::manager()->head(request);
}

qint64 AnnouncedLength(QNetworkReply *reply)
{
    bool ok = false;
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok ? length : 0;
}

HeadOutcome HeadOnce(const QUrl &url, qint64 &size)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const std::unique_ptr<QNetworkReply> reply(SendHead(url));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(Timing::values().headAttemptMs);
    loop.exec();
    if (!reply->isFinished()) {
        reply->abort();
        qDebug() << "Request Timeout";
        return HeadOutcome::TimedOut;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << reply->errorString();
        return HeadOutcome::NetworkError;
    }
    size = AnnouncedLength(reply.get());
    return HeadOutcome::Size;
}

}

httpfile::httpfile(QObject *parent)
    : QObject(parent)
    , m_speedTimer(new QTimer(this))
{
    // A coarse timer lets the event loop serve the meters of a long list in
    // one wake-up instead of one per entry.
    m_speedTimer->setTimerType(Qt::CoarseTimer);
    connect(m_speedTimer, &QTimer::timeout, this, &httpfile::showSpeed);
    StartMeter();
}

void httpfile::StartMeter()
{
    m_samples = {Sample{QDateTime::currentMSecsSinceEpoch(), m_counted}};
    m_speed = -1;
    m_speedText.clear();
    m_speedTimer->start(Timing::values().speedTickMs);
}

void httpfile::StopMeter()
{
    m_speedTimer->stop();
    m_samples.clear();
}

bool httpfile::IsMetering() const
{
    return m_speedTimer->isActive();
}

qint64 httpfile::RemoteSize(const QString &url, int tries)
{
    const QUrl address(url, QUrl::TolerantMode);
    const int attempts = tries > 0 ? tries : 1;
    for (int attempt = 0; attempt <= attempts; ++attempt) {
        qint64 size = -1;
        if (HeadOnce(address, size) == HeadOutcome::Size)
            return size;
    }
    return -1;
}

QString httpfile::RemoteSizeText(const QString &url)
{
    const qint64 size = RemoteSize(url, 10);
    return size > 0 ? SizeText(size) : QString();
}

QString httpfile::SizeText(qint64 bytes)
{
    return ScaledText(bytes, " B", " K", " M", " G");
}

QString httpfile::FineSizeText(qint64 bytes)
{
    if (bytes <= KiB)
        return SizeText(bytes);
    const qint64 unit = bytes <= MiB ? KiB : bytes <= GiB ? MiB : GiB;
    const char *const name = unit == KiB ? " K" : unit == MiB ? " M" : " G";
    const qint64 tenths = bytes * 10 / unit;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10) + QLatin1String(name);
}

QString httpfile::SpeedText(qint64 bytesPerSecond)
{
    return ScaledText(bytesPerSecond, " B/S", " KB/S", " MB/S", " GB/S");
}

void httpfile::UpdateProgress(qint64 received, qint64 total)
{
    Q_UNUSED(total)
    m_counted += received >= m_received ? received - m_received : qMax<qint64>(0, received);
    m_received = received;
}

void httpfile::showSpeed()
{
    // Over the last few ticks only: an average since the start would show a
    // fraction of the speed after a slow start and lag behind every change.
    const qint64 windowMs = 3 * qint64(Timing::values().speedTickMs);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_samples.isEmpty())
        m_samples.append(Sample{now, m_counted});
    while (m_samples.size() > 1 && m_samples.at(1).ms <= now - windowMs)
        m_samples.removeFirst();
    const Sample oldest = m_samples.first();
    m_samples.append(Sample{now, m_counted});
    // Younger than half a tick: no wild first guess.
    const qint64 spanMs = now - oldest.ms;
    if (spanMs < Timing::values().speedTickMs / 2 || spanMs <= 0)
        return;
    m_speed = (m_counted - oldest.bytes) * 1000 / spanMs;
    m_speedText = SpeedText(m_speed);
}

SizeProbe::SizeProbe(QObject *parent)
    : QObject(parent)
    , m_limit(new QTimer(this))
{
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, &SizeProbe::OnTimeout);
}

SizeProbe::~SizeProbe()
{
    Cancel();
}

void SizeProbe::Start(const QString &url, int tries)
{
    Cancel();
    m_url = QUrl(url, QUrl::TolerantMode);
    m_attemptsLeft = (tries > 0 ? tries : 1) + 1;
    Attempt();
}

void SizeProbe::Cancel()
{
    m_limit->stop();
    m_attemptsLeft = 0;
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void SizeProbe::Attempt()
{
    --m_attemptsLeft;
    m_reply = SendHead(m_url);
    connect(m_reply, &QNetworkReply::finished, this, &SizeProbe::OnReply);
    m_limit->start(Timing::values().headAttemptMs);
}

void SizeProbe::OnReply()
{
    m_limit->stop();
    QNetworkReply *const reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << reply->errorString();
        Retry();
        return;
    }
    m_attemptsLeft = 0;
    emit Send2Size(AnnouncedLength(reply));
}

void SizeProbe::OnTimeout()
{
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    qDebug() << "Request Timeout";
    Retry();
}

void SizeProbe::Retry()
{
    if (m_attemptsLeft > 0)
        Attempt();
    else
        emit Send2Size(-1);
}
