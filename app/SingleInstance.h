#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// One running copy of the program per settings folder: two copies on one
// folder would each hold the saved download list in memory and write it back
// over the other's entries. The first start holds a lock file in that folder
// (QLockFile takes over the lock of a process that was killed); a later start
// finds it taken, asks the running copy over a local socket to bring its
// window up, and ends without building a window or watching the clipboard.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `folder` holds the settings file and the saved list.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process now holds the folder; false when another live
    // process does (or the lock cannot be written, which is treated alike:
    // a second copy on a folder nobody can lock must not start either).
    bool Acquire();
    // The running copy's answer arrives within `timeoutMs`; false when none
    // answered (it may be starting or stuck).
    bool AskRunningCopyToShow(int timeoutMs);
    // From now on a later start's request emits Send2ShowWindow.
    bool Listen();

    QString LockPath() const { return m_lockPath; }
    QString ServerName() const { return m_serverName; }
    // The socket name of a folder: per folder, so copies on other settings
    // folders (tests, a second user profile) do not meet.
    static QString ServerNameFor(const QString &folder);

signals:
    void Send2ShowWindow();

private:
    void Serve();

    const QString m_lockPath;
    const QString m_serverName;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
