/*
 * Reads the whole sheet first, then emits its linked rows one by one with a pause between them. A
 * failed read emits one failure signal; a cancelled read, or an interruption noticed while
 * pausing, ends the run with no signal.
 */
#include "ImportThread.h"

#include "ImportRows.h"
#include "SheetReader.h"
#include "Timing.h"

#include <QDebug>
#include <QElapsedTimer>

ImportThread::ImportThread(QString path, QObject *parent)
    : QThread(parent)
    , m_path(std::move(path))
{
}

void ImportThread::run()
{
    const SheetContent content = SheetReader::Create()->Read(m_path);
    if (content.error != SheetError::None) {
        if (content.error != SheetError::Cancelled)
            emit Send2ImportFailed(ImportRows::FailureText(content.error, content.cell));
        return;
    }
    const QList<ImportRows::Row> rows = ImportRows::LinkRows(content.rows);
    const int total = rows.size();
    for (int i = 0; i < total; ++i) {
        qDebug() << rows.at(i).link;
        emit Send2ImportNum(i + 1, total, rows.at(i).link, rows.at(i).folder);
        // No wait follows the last row: three rows take two pauses.
        if (i + 1 < total && !Pause())
            return;
    }
}

bool ImportThread::Pause() const
{
    // In short steps, so closing the program never waits out a whole interval.
    QElapsedTimer clock;
    clock.start();
    const int interval = Timing::values().pacingMs;
    while (clock.elapsed() < interval) {
        if (isInterruptionRequested())
            return false;
        msleep(qMin<qint64>(50, interval - clock.elapsed()));
    }
    // Asked again because a request can arrive during the last sleep.
    return !isInterruptionRequested();
}
