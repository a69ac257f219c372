#pragma once

#include "DownloadJob.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

// The download list on disk: one SQLite file beside the settings file, one
// row per entry of either section. Changes are collected and written
// together in one transaction a moment later (and at the end), so a burst of
// thousands of added links costs a few writes, not thousands.
class DownloadListStore : public QObject
{
    Q_OBJECT
public:
    // "DownloadList.sqlite" in the settings file's folder.
    static QString DefaultPath();

    explicit DownloadListStore(const QString &path, QObject *parent = nullptr);
    // Writes what is still pending.
    ~DownloadListStore() override;

    // Opens the file, creating it when missing. A file that is damaged or
    // not ours is renamed (see SetAsidePath()) and a fresh list begins.
    // False only when no list can be kept at all; the program then simply
    // does not save its list.
    bool Open();
    // Where a damaged or foreign file went at Open(); empty if none.
    QString SetAsidePath() const { return m_setAside; }
    // Every saved entry: "正在下载" by when it was added, then "已完成" in the
    // order the entries got there.
    QList<DownloadJob> Load();
    // A key no saved entry has.
    qint64 NewKey() { return m_nextKey++; }

    void Save(const DownloadJob &job);
    void Remove(qint64 key);
    // Writes everything pending now.
    void Flush();

private:
    bool Prepare();
    bool IsOurs();
    bool CreateTable();
    void SetAside();
    void Close();

    const QString m_path;
    const QString m_connection;
    bool m_open = false;
    QString m_setAside;
    qint64 m_nextKey = 1;
    QHash<qint64, DownloadJob> m_pending;
    QSet<qint64> m_removed;
    QTimer m_timer;
};
