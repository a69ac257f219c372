/*
 * Maps a job's state to the texts and tone of its table cells. The states with fixed texts return
 * from the switch; a transfer without a retry falls through to the percentage at the end.
 */
#include "BatchJob.h"

#include "RetryRule.h"
#include "httpfile.h"

// The division drops the fraction, so 999 of 1000 bytes shows 99% and 100% appears only once the
// counts meet. A total of 0 or less, as with an unknown size, must not reach the division.
QString BatchJob::PercentText(qint64 bytesRead, qint64 totalBytes)
{
    if (totalBytes <= 0)
        return QStringLiteral("0%");
    return QString::number(bytesRead * 100 / totalBytes) + QLatin1Char('%');
}

BatchJob::View BatchJob::view(const QString &speedText) const
{
    switch (state()) {
    case State::Waiting:
        return {QStringLiteral("未开始"), QStringLiteral("0B"), QStringLiteral("0kb/s"), Tone::Plain};
    case State::Preparing:
        return {QStringLiteral("开始解析"), QStringLiteral("0B"), QStringLiteral("0kb/s"), Tone::Plain};
    case State::Failed:
        return {error(), bytes() > 0 ? httpfile::SizeText(bytes()) : QStringLiteral("0B"), QStringLiteral("0kb/s"),
                Tone::Failed};
    case State::Finished:
        return {PercentText(bytes(), total()), httpfile::SizeText(bytes()), QStringLiteral("0kb/s"), Tone::Finished};
    case State::Downloading:
        // During a retry the try text takes the place of the percentage.
        if (retryTry() > 0)
            return {RetryRule::TryText(retryTry()), httpfile::SizeText(bytes()), speedText, Tone::Plain};
        break;
    case State::Paused:
        // Nothing moves while paused: no page speed on this row.
        return {QStringLiteral("已暂停"), httpfile::SizeText(bytes()), QStringLiteral("0kb/s"), Tone::Plain};
    }
    return {PercentText(bytes(), total()), httpfile::SizeText(bytes()), speedText, Tone::Plain};
}
