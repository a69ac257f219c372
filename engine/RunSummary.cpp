/*
 * Turns a run's two counts into a signal of one shared object, made on first use, and words the
 * message.
 */
#include "RunSummary.h"

RunSummary &RunSummary::instance()
{
    static RunSummary summary;
    return summary;
}

void RunSummary::Report(int downloaded, int failed)
{
    if (downloaded > 0 || failed > 0)
        emit instance().Send2RunEnded(downloaded, failed);
}

QString RunSummary::Text(int downloaded, int failed)
{
    return QStringLiteral("下载完成：成功 %1 个，失败 %2 个").arg(downloaded).arg(failed);
}
