#pragma once

#include <QObject>
#include <QString>

// The end of a whole download run, the list's start-all run or a batch of a
// result page, with how many files arrived and how many did not. Whoever
// runs downloads reports here; the main window tells the user (in the tray).
class RunSummary : public QObject
{
    Q_OBJECT
public:
    static RunSummary &instance();
    // GUI thread. A run that neither downloaded nor failed anything (all of
    // it paused or removed) is not reported.
    static void Report(int downloaded, int failed);
    static QString Text(int downloaded, int failed);

signals:
    void Send2RunEnded(int downloaded, int failed);

private:
    RunSummary() = default;
};
