#include "BatchFiles.h"

#include "VideoFileName.h"

#include <QDir>

namespace BatchFiles {

int OptionValue(const Options &options, const QString &key)
{
    return options.value(key).trimmed().toInt();
}

QString PrefixedTitle(const Options &namePrefixParts, const QString &title)
{
    return QStringLiteral("%1%2%3%4%5")
        .arg(namePrefixParts.value(QStringLiteral("fileAddTime")), namePrefixParts.value(QStringLiteral("fileAddLike")),
             namePrefixParts.value(QStringLiteral("fileAddbofang")), namePrefixParts.value(QStringLiteral("fileAddComm")),
             title);
}

Target FileTarget(const QString &saveFolder, const QString &title, const Options &downloadOptions, bool isCover)
{
    const QString name = VideoFileName::FromTitle(title);
    const QString extension = isCover ? QStringLiteral(".png") : QStringLiteral(".mp4");
    Target target;
    target.folder = OptionValue(downloadOptions, QStringLiteral("filterImage")) != 0 ? SubFolder(saveFolder, title)
                                                                                      : QDir::cleanPath(saveFolder);
    target.path = QDir(target.folder).filePath(name + extension);
    return target;
}

QString SubFolder(const QString &base, const QString &name)
{
    return QDir(QDir::cleanPath(base)).filePath(VideoFileName::FromTitle(name));
}

}
