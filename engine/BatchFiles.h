#pragma once

#include <QMap>
#include <QString>

// Rules of a batch download that need no widget and no network: reading the
// option and name-prefix maps, and where a row's files go. Everything that
// comes from the service (titles, prefixes, folder names) is reduced to a
// safe name first, so a file never lands outside the chosen save folder.
namespace BatchFiles {

using Options = QMap<QString, QString>;

// Decimal value of one option; missing, empty or unreadable counts as 0.
int OptionValue(const Options &options, const QString &key);

// The name-prefix parts fileAddTime, fileAddLike, fileAddbofang, fileAddComm
// in this order, then the title, with nothing added between them.
QString PrefixedTitle(const Options &namePrefixParts, const QString &title);

struct Target {
    QString folder; // to be created if missing
    QString path;   // the file itself
};

// The file of one row: with filterImage on, video and cover share a folder
// named after the title (folder/T/T.mp4, folder/T/T.png); else folder/T.mp4.
Target FileTarget(const QString &saveFolder, const QString &title, const Options &downloadOptions, bool isCover);

// The size limit of the option `FileSize` in bytes, 0 for none: a number of
// megabytes ("20", "20M", "1.5"), or with the unit K, M or G; anything
// unreadable or not above 0 sets no limit.
qint64 SizeLimitBytes(const Options &downloadOptions);

// `base` + "/" + a safe form of `name` (for per-author or per-platform
// folders built from service data).
QString SubFolder(const QString &base, const QString &name);

}
