#pragma once

#include <QString>
#include <QThread>

// Reads one spreadsheet file and hands its link rows to the import dialog,
// one row per pacing interval. Used for one file only.
class ImportThread : public QThread
{
    Q_OBJECT
public:
    explicit ImportThread(QString path, QObject *parent = nullptr);

signals:
    // Row number from 1, number of rows, link, save folder.
    void Send2ImportNum(int, int, QString, QString);
    // The file gave no rows because it could not be read; the text says why.
    void Send2ImportFailed(QString message);

protected:
    void run() override;

private:
    // Waits one pacing interval; false when the thread was asked to stop.
    bool Pause() const;

    QString m_path;
};
