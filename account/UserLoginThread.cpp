/*
 * Asks the service at intervals whether one QR code has been scanned, and emits the user data once
 * on success. The owner ends it early with requestInterruption(), which is checked during the
 * pauses.
 */
#include "UserLoginThread.h"

#include "AccountRequests.h"
#include "Comm.h"
#include "Redact.h"
#include "Timing.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QJsonObject>

UserLoginThread::UserLoginThread(int uuid, QObject *parent)
    : QThread(parent)
    , uuid(uuid)
{
}

void UserLoginThread::run()
{
    const Comm comm;
    const QString url = AccountRequests::CheckLoginUrl(uuid);
    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
        qDebug() << "newUrl:" << url;
        const QByteArray body = comm.HttpGet(url);
        qDebug() << "UserContent:" << Redact::reply(body);
        const QJsonObject reply = comm.ParseReplyObject(body);
        if (reply.value(QStringLiteral("state")).toInt() == 1) {
            const QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
            // QVariant lets a field arrive as number or text; a missing one becomes an empty
            // string.
            const auto text = [&datas](const char *key) { return datas.value(QLatin1String(key)).toVariant().toString(); };
            Q_EMIT Send2UserLoginOK(text("phone"), text("vipNum"), text("vipTime"), text("w_name"), text("w_image"),
                                    text("w_opid"), text("token"));
            return;
        }
        // No pause follows the last attempt.
        if (attempt < MaxAttempts && !PauseBetweenAttempts())
            return;
    }
}

// Sleeps one poll interval; false when the owner asked the poller to stop.
bool UserLoginThread::PauseBetweenAttempts()
{
    QDeadlineTimer deadline(Timing::values().qrPollIntervalMs);
    while (!deadline.hasExpired()) {
        if (isInterruptionRequested())
            return false;
        // Short slices keep a stop request from waiting out the interval: 120 ms left sleeps 50,
        // 50, then about 20.
        msleep(static_cast<unsigned long>(qBound<qint64>(1, deadline.remainingTime(), 50)));
    }
    return !isInterruptionRequested();
}
