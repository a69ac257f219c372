#pragma once

#include "AddAuthorVideoTableThread.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <functional>

// Records what a crawl thread reports, in order, as "row:TITLE",
// "error:TEXT", "wan" and "weblogin:ADDRESS", and when each row arrived.
// Connected directly, so the order and the times are the thread's own.
class CrawlRecorder
{
public:
    explicit CrawlRecorder(AddAuthorVideoTableThread &thread)
    {
        m_clock.start();
        QObject::connect(&thread, &AddAuthorVideoTableThread::Send2TableAuthorVideo, &thread, [this](const QJsonObject &row) {
            const QMutexLocker lock(&m_mutex);
            m_events << QStringLiteral("row:") + row.value(QStringLiteral("title")).toString();
            m_rowTimes << m_clock.elapsed();
            const int rows = m_rowTimes.size();
            if (onRow)
                onRow(rows);
        }, Qt::DirectConnection);
        QObject::connect(&thread, &AddAuthorVideoTableThread::Send2Error, &thread, [this](const QString &text) {
            record(QStringLiteral("error:") + text);
        }, Qt::DirectConnection);
        QObject::connect(&thread, &AddAuthorVideoTableThread::Send2Wan, &thread, [this] { record(QStringLiteral("wan")); },
                         Qt::DirectConnection);
        QObject::connect(&thread, &AddAuthorVideoTableThread::Send2Weblogin, &thread, [this](const QString &address) {
            record(QStringLiteral("weblogin:") + address);
        }, Qt::DirectConnection);
    }

    QStringList events() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_events;
    }
    QList<qint64> rowTimes() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_rowTimes;
    }

    // Called in the crawl thread after each row with the number of rows so far.
    std::function<void(int)> onRow;

private:
    void record(const QString &event)
    {
        const QMutexLocker lock(&m_mutex);
        m_events << event;
    }

    mutable QMutex m_mutex;
    QElapsedTimer m_clock;
    QStringList m_events;
    QList<qint64> m_rowTimes;
};
