#pragma once
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// Everything the program tells its user. Results (one line per file) go to
// standard output, messages and the progress line to standard error. On a
// terminal the progress line is redrawn in place; in a pipe it is a plain
// line now and then; with --json every event is one JSON object on stdout.
class CliReport
{
public:
    enum class Outcome { Finished, Skipped, Failed, Interrupted };

    explicit CliReport(bool json);
    // Tests and pipes: the progress line as plain lines whatever stderr is.
    void SetTerminal(bool terminal) { m_terminal = terminal; }

    void Message(const QString &text);
    void Error(const QString &text);
    // The QR code to scan: its drawing on the terminal (stderr), and with
    // --json an event with the address it holds.
    void Qr(const QString &address, const QString &drawing);
    void Rows(int count);
    void RowEnded(int row, const QString &title, Outcome outcome, const QString &reason, qint64 bytes);
    // `bytes` is every byte received so far; `pendingBytes` what the started
    // files still miss, `unstarted` the files not begun yet.
    void Progress(int done, int total, qint64 bytes, qint64 pendingBytes, int unstarted);
    void Summary(int finished, int skipped, int failed, int interrupted);

    static QString SizeText(qint64 bytes);
    static QString DurationText(qint64 seconds);
    static QString OutcomeName(Outcome outcome);

private:
    void Emit(const QJsonObject &event) const;
    void ClearLine();
    bool m_json;
    bool m_terminal;
    bool m_lineShown = false;
    QElapsedTimer m_clock;
    qint64 m_lastPlainMs = -1;
    // (ms, bytes) of the last few ticks for the speed.
    QList<QPair<qint64, qint64>> m_samples;
};
