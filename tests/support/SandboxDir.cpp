/*
 * Makes a temporary folder with a config subfolder the current directory, and goes back to the
 * former one on destruction. The other methods fill that subfolder with settings and JSON files.
 * The current directory belongs to the whole process, so nested sandboxes have to end in reverse
 * order.
 */
#include "SandboxDir.h"

#include "Comm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

SandboxDir::SandboxDir()
    : m_previous(QDir::currentPath())
{
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir::setCurrent(m_dir.path());
}

SandboxDir::~SandboxDir()
{
    // Leaves the folder before m_dir, destroyed after this body, removes it.
    QDir::setCurrent(m_previous);
}

QString SandboxDir::settingsFile() const
{
    return m_dir.filePath(QStringLiteral("config/BrindlexConfig.ini"));
}

void SandboxDir::useService(const QString &baseUrl) const
{
    const Comm comm;
    const QString ini = settingsFile();
    comm.SetConfigValue(ini, QStringLiteral("/Service/ApiHost"), baseUrl);
    comm.SetConfigValue(ini, QStringLiteral("/Service/AnalysisHost"), baseUrl);
    comm.SetConfigValue(ini, QStringLiteral("/Service/WebHost"), baseUrl);
}

void SandboxDir::copyShippedConfig() const
{
    const QString source = qEnvironmentVariable("BRINDLEX_SOURCE_DIR") + QStringLiteral("/config");
    QDirIterator it(source, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Keeps subfolders: a/b.json under the source becomes config/a/b.json.
        const QString target = m_dir.filePath(QStringLiteral("config/") + QDir(source).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy() does not overwrite, so an existing target keeps its content.
        QFile::copy(file, target);
    }
}
