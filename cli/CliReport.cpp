/*
 * Turns the run's events into JSON objects on stdout or into text split between stdout and stderr,
 * as chosen at construction. With JSON, methods leave after Emit(), except Qr(), which also draws
 * the code. The text methods share one state, whether a progress line stands unfinished on the
 * terminal: Progress() sets it, and the others reach ClearLine() before they write. Progress()
 * also keeps recent byte counts to work out speed and time left.
 */
#include "CliReport.h"

#include <QJsonDocument>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr qint64 PlainEveryMs = 5000; // a log file gets a line, not a flood
constexpr qint64 SpeedWindowMs = 3000;

// Flushed each time: stdout into a pipe is buffered in blocks, and a reader would otherwise get
// events late.
void Out(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}
}

// The terminal test looks at stderr, where the progress line goes, so stdout can be redirected
// without losing the redrawn line.
CliReport::CliReport(bool json)
    : m_json(json)
    , m_terminal(!json && isatty(STDERR_FILENO))
{
    m_clock.start();
}

void CliReport::Emit(const QJsonObject &event) const
{
    // The compact form holds no line breaks, so a reader can take the stream line by line.
    Out(stdout, QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
}

void CliReport::ClearLine()
{
    // Acts only after a redrawn line, so a pipe gets no escape codes. The carriage return goes to
    // the first column, ESC [K erases to the end of the line.
    if (m_lineShown) {
        Out(stderr, QStringLiteral("\r\033[K"));
        m_lineShown = false;
    }
}

void CliReport::Message(const QString &text)
{
    if (m_json)
        return Emit({{QStringLiteral("event"), QStringLiteral("message")}, {QStringLiteral("text"), text}});
    ClearLine();
    Out(stderr, text + QLatin1Char('\n'));
}

void CliReport::Error(const QString &text)
{
    if (m_json)
        return Emit({{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("text"), text}});
    ClearLine();
    Out(stderr, QStringLiteral("错误：") + text + QLatin1Char('\n'));
}

void CliReport::Qr(const QString &address, const QString &drawing)
{
    // No return here: with JSON the drawing still goes to stderr, where a person can scan it.
    if (m_json)
        Emit({{QStringLiteral("event"), QStringLiteral("qr")}, {QStringLiteral("address"), address}});
    ClearLine();
    Out(stderr, drawing + QStringLiteral("请用微信扫描上面的二维码登录（5 分钟内有效，Ctrl-C 取消）\n"));
}

void CliReport::Rows(int count)
{
    if (m_json)
        return Emit({{QStringLiteral("event"), QStringLiteral("rows")}, {QStringLiteral("count"), count}});
    Message(QStringLiteral("共 %1 个视频").arg(count));
}

QString CliReport::OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Finished: return QStringLiteral("finished");
    case Outcome::Skipped: return QStringLiteral("skipped");
    case Outcome::Failed: return QStringLiteral("failed");
    case Outcome::Interrupted: return QStringLiteral("interrupted");
    }
    return QString();
}

void CliReport::RowEnded(int row, const QString &title, Outcome outcome, const QString &reason, qint64 bytes)
{
    if (m_json) {
        return Emit({{QStringLiteral("event"), QStringLiteral("file")},
                     {QStringLiteral("row"), row + 1},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("state"), OutcomeName(outcome)},
                     {QStringLiteral("reason"), reason},
                     {QStringLiteral("bytes"), bytes}});
    }
    ClearLine();
    QString line;
    switch (outcome) {
    // Both values go into one arg() call, so a %2 inside a title is not replaced by the reason.
    case Outcome::Finished: line = QStringLiteral("完成 %1（%2）").arg(title, SizeText(bytes)); break;
    case Outcome::Skipped: line = QStringLiteral("跳过 %1：%2").arg(title, reason); break;
    case Outcome::Failed: line = QStringLiteral("失败 %1：%2").arg(title, reason); break;
    case Outcome::Interrupted: line = QStringLiteral("中断 %1：已下载的部分保留，再次运行继续").arg(title); break;
    }
    Out(stdout, line + QLatin1Char('\n'));
}

void CliReport::Progress(int done, int total, qint64 bytes, qint64 pendingBytes, int unstarted)
{
    const qint64 now = m_clock.elapsed();
    m_samples.append({now, bytes});
    // Keeps at least two samples, so a long gap between calls still leaves a span to measure.
    // Ticks at 0 to 5 s leave those from 2 s on.
    while (m_samples.size() > 2 && now - m_samples.first().first > SpeedWindowMs)
        m_samples.removeFirst();
    const qint64 spanMs = now - m_samples.first().first;
    const qint64 speed = spanMs > 0 ? (bytes - m_samples.first().second) * 1000 / spanMs : 0;
    // Files not begun yet are guessed at the average size of those begun.
    const int begun = total - unstarted;
    // With 4 of 10 files begun, 300 bytes received and 100 pending, the average is 100 and the
    // other 6 count 600; at 50 bytes/s that leaves 700 / 50 = 14 s.
    const qint64 guess = begun > 0 ? (bytes + pendingBytes) / begun * unstarted : 0;
    // -1 stands for unknown, when the speed is 0; JSON carries it unchanged, the text shows --:--.
    const qint64 eta = speed > 0 ? (pendingBytes + guess) / speed : -1;

    if (m_json) {
        return Emit({{QStringLiteral("event"), QStringLiteral("progress")},
                     {QStringLiteral("done"), done},
                     {QStringLiteral("total"), total},
                     {QStringLiteral("bytes"), bytes},
                     {QStringLiteral("speed"), speed},
                     {QStringLiteral("eta"), eta}});
    }
    const QString line = QStringLiteral("[%1/%2] %3  %4/s  剩余 %5")
                             .arg(done)
                             .arg(total)
                             .arg(SizeText(bytes), SizeText(speed), eta < 0 ? QStringLiteral("--:--") : DurationText(eta));
    if (m_terminal) {
        Out(stderr, QStringLiteral("\r\033[K") + line);
        m_lineShown = true;
    } else if (m_lastPlainMs < 0 || now - m_lastPlainMs >= PlainEveryMs) {
        // Set only when a line is written, so the interval counts from the last printed one; the
        // initial -1 lets the first out at once.
        m_lastPlainMs = now;
        Out(stderr, line + QLatin1Char('\n'));
    }
}

void CliReport::Summary(int finished, int skipped, int failed, int interrupted)
{
    if (m_json) {
        return Emit({{QStringLiteral("event"), QStringLiteral("done")},
                     {QStringLiteral("finished"), finished},
                     {QStringLiteral("skipped"), skipped},
                     {QStringLiteral("failed"), failed},
                     {QStringLiteral("interrupted"), interrupted}});
    }
    QString text = QStringLiteral("完成 %1 个，跳过 %2 个，失败 %3 个").arg(finished).arg(skipped).arg(failed);
    if (interrupted > 0)
        text += QStringLiteral("，中断 %1 个").arg(interrupted);
    Message(text);
}

QString CliReport::SizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1KiB").arg(bytes / 1024.0, 0, 'f', 1);
    if (bytes < 1024LL * 1024 * 1024)
        return QStringLiteral("%1MiB").arg(bytes / (1024.0 * 1024), 0, 'f', 1);
    return QStringLiteral("%1GiB").arg(bytes / (1024.0 * 1024 * 1024), 0, 'f', 2);
}

QString CliReport::DurationText(qint64 seconds)
{
    // 3725 gives 1:02:05 and 65 gives 01:05. Progress() keeps negative values out.
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
