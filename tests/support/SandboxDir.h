#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh working directory for one test: the programs read and write
// ./config relative to it. Restores the previous directory when destroyed.
class SandboxDir
{
public:
    SandboxDir();
    ~SandboxDir();
    SandboxDir(const SandboxDir &) = delete;
    SandboxDir &operator=(const SandboxDir &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString settingsFile() const;

    // Points all three service hosts at `baseUrl` (the local service or a fixture).
    void useService(const QString &baseUrl) const;
    // Copies the shipped config/*.json vocabulary files into the sandbox.
    void copyShippedConfig() const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
