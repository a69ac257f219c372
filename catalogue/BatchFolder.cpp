/*
 * Keeps the batch pages' save folder in the settings file and lets the user pick or open it.
 * Choose stores a folder only after Exists accepts it.
 */
#include "BatchFolder.h"

#include "Comm.h"
#include "Prompt.h"
#include "ServiceConfig.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace {

// The spelling is part of the saved setting; changing it would lose the folder already remembered.
const QString FolderKey = QStringLiteral("/addFile/BatchFielDir");

}

namespace BatchFolder {

QString Stored()
{
    return Comm().GetConfigValue(ServiceConfig::SettingsFile, FolderKey);
}

bool Exists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString Choose(QWidget *parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("choose src Directory"), QStringLiteral("/"),
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty path, so it ends in the same message and leaves the
    // stored folder unchanged.
    if (!Exists(folder)) {
        Prompt::Information(parent, QStringLiteral("错误"), QStringLiteral("选择的目录不存在"));
        return QString();
    }
    Comm().SetConfigValue(ServiceConfig::SettingsFile, FolderKey, folder);
    return folder;
}

void Open(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}
