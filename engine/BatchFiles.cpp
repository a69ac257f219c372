/*
 * Turns option maps and titles into numbers, names and paths by text work alone; no folder or file
 * is created here. FileTarget and SubFolder both pass titles through VideoFileName::FromTitle, so
 * a row's folder and file name agree.
 */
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
    // One arg() call fills all five places, so a title containing "%1" stays as it is. A missing
    // part adds nothing.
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

qint64 SizeLimitBytes(const Options &downloadOptions)
{
    // "20MB" loses its "B", then "M" sets the unit, giving 20971520 bytes; "500K" gives 512000,
    // and a bare "1.5" counts as megabytes and gives 1572864.
    QString text = downloadOptions.value(QStringLiteral("FileSize")).trimmed().toUpper();
    if (text.endsWith(QLatin1Char('B')))
        text.chop(1);
    double unit = 1024.0 * 1024.0;
    if (text.endsWith(QLatin1Char('K')) || text.endsWith(QLatin1Char('M')) || text.endsWith(QLatin1Char('G'))) {
        const QChar letter = text.back();
        unit = letter == QLatin1Char('K') ? 1024.0 : letter == QLatin1Char('M') ? 1024.0 * 1024.0 : 1024.0 * 1024.0 * 1024.0;
        text.chop(1);
    }
    bool ok = false;
    // Written as !(value > 0) so that NaN is refused along with zero and negatives. Exactly 1024G
    // still passes.
    const double value = text.trimmed().toDouble(&ok);
    // Beyond a terabyte is no limit anyone means; it would only overflow.
    if (!ok || !(value > 0) || value * unit > 1099511627776.0)
        return 0;
    return qint64(value * unit);
}

QString SubFolder(const QString &base, const QString &name)
{
    return QDir(QDir::cleanPath(base)).filePath(VideoFileName::FromTitle(name));
}

}
