/*
 * Turns raw fuzzer bytes into input for the program's parsers and checks rules that must hold
 * whatever the bytes are. A target returns an empty string when the rules held, or a sentence
 * naming the one that broke. For file names and sheets the first input byte picks the variant and
 * the rest is the payload, so the layout of that byte is part of the format of saved inputs.
 * Targets pairs each function with the name it is found by.
 */
#include "FuzzEntries.h"

#include "AnalysisVideo.h"
#include "Comm.h"
#include "Redact.h"
#include "ReleaseInfo.h"
#include "SheetReader.h"
#include "XlsSheetReader.h"
#include "VideoFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

namespace {

QString TitleOf(const QByteArray &input)
{
    // The lowest bit of the first byte picks the reading: even means UTF-8, odd means raw units.
    // An empty input gives an empty title.
    if (input.isEmpty() || (input.at(0) & 1) == 0)
        return QString::fromUtf8(input.mid(1));
    // Raw UTF-16 units, lone surrogates and all, as a JSON reply can carry them.
    const QByteArray units = input.mid(1);
    // Halving the size drops an odd last byte: five payload bytes give two units.
    return QString(reinterpret_cast<const QChar *>(units.constData()), units.size() / 2);
}

// A name the folder holds as one plain entry.
QString CheckPlainName(const QString &name, int maxUnits, const QString &what)
{
    // An empty result means the name passed; callers return whatever else comes back as their own
    // failure.
    if (name.isEmpty())
        return what + QStringLiteral(" is empty");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return what + QStringLiteral(" is a dot entry: ") + name;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return what + QStringLiteral(" holds a separator or NUL: ") + name;
    // Measured with the program's own NameUnits, because the limit counts in those units and not
    // necessarily in characters.
    if (VideoFileName::NameUnits(name) > maxUnits)
        return what + QStringLiteral(" is %1 units long").arg(VideoFileName::NameUnits(name));
    return {};
}

// The target path must be the folder followed by one plain name.
QString CheckInFolder(const QString &folder, const QString &path, const QString &what)
{
    // The slash belongs to the prefix; without it "/downloads/videos2/x" would pass as lying
    // inside "/downloads/videos".
    const QString prefix = folder + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return what + QStringLiteral(" left the folder: ") + path;
    // The remainder must hold no separator, so "/downloads/videos/a/b.mp4" fails on "a/b.mp4", and
    // so does a path that climbs out again with "..".
    return CheckPlainName(path.mid(prefix.size()), VideoFileName::MaxNameUnits, what);
}

}

namespace FuzzEntries {

QString ReplyReader(const QByteArray &input)
{
    const Comm comm;
    const QJsonObject reply = comm.ParseReplyObject(input);

    const AnalysisVideo::Result analysis = AnalysisVideo::ReadReply(reply);
    const QString media = analysis.value(QStringLiteral("newFileUrl"));
    // No media address is a valid outcome for arbitrary bytes; only an address that is present
    // must be http or https.
    if (!media.isEmpty()) {
        const QString scheme = QUrl(media, QUrl::TolerantMode).scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return QStringLiteral("a media address that is no web address: ") + media;
    }
    const QString folder = QStringLiteral("/downloads/videos");
    // Built even when the media address is empty, so that each title reaches the path check.
    const QString path = VideoFileName::TargetPath(folder, analysis.value(QStringLiteral("newFileTitle")), media);
    if (const QString failure = CheckInFolder(folder, path, QStringLiteral("target of the reply's title")); !failure.isEmpty())
        return failure;

    const ReleaseInfo release = ReleaseInfo::FromReply(reply);
    // The results from here on are ignored: these calls are run only to show that they get through
    // arbitrary input without crashing.
    release.IsNewerThanThisProgram();
    Redact::reply(input);
    Redact::reply(reply);
    return {};
}

QString FileName(const QByteArray &input)
{
    const QString title = TitleOf(input);
    const QString name = VideoFileName::FromTitle(title);
    // The bare name gets a tighter limit than the full target below, leaving ReservedUnits for the
    // ending and a number.
    if (const QString failure = CheckPlainName(name, VideoFileName::MaxNameUnits - VideoFileName::ReservedUnits,
                                               QStringLiteral("name"));
        !failure.isEmpty())
        return failure;
    if (name.size() > VideoFileName::MaxBaseLength)
        return QStringLiteral("name has %1 characters").arg(name.size());
    // Cleaning a clean name must change nothing, otherwise a title that was saved and read back
    // would point to another file.
    if (name != VideoFileName::FromTitle(name))
        return QStringLiteral("a second pass changes the name: ") + name;

    const QString folder = QStringLiteral("/home/user/视频");
    // The second-lowest bit picks the media address, independently of the bit TitleOf reads, so
    // both kinds of title meet both endings.
    const QString media = input.size() > 1 && (input.at(0) & 2) ? QStringLiteral("http://x/BrindlexTem.xls")
                                                                 : QStringLiteral("http://x/v.mp4");
    const QString path = VideoFileName::TargetPath(folder, title, media);
    if (const QString failure = CheckInFolder(folder, path, QStringLiteral("target")); !failure.isEmpty())
        return failure;
    // One, two and four digits, because a longer number leaves less room for the name within the
    // same limit.
    for (const int number : {2, 10, 9999}) {
        const QString numbered = VideoFileName::NumberedPath(path, number);
        if (const QString failure = CheckInFolder(folder, numbered, QStringLiteral("numbered target")); !failure.isEmpty())
            return failure;
        // An unchanged path would still collide with the file that made numbering necessary.
        if (numbered == path)
            return QStringLiteral("numbering kept the name: ") + path;
    }
    return {};
}

// The reply of the old-workbook helper: read within the bounds, or refused.
QString HelperReply(const QByteArray &reply, const SheetLimits &limits)
{
    const SheetContent content = XlsSheetReader::DecodeReply(reply, limits);
    // Error and rows exclude each other, so a caller cannot take half a table for a whole one.
    if (content.error != SheetError::None && !content.rows.isEmpty())
        return QStringLiteral("a refused reply kept rows");
    if (content.rows.size() > limits.maxRows)
        return QStringLiteral("a reply of %1 rows past the bound").arg(content.rows.size());
    for (const QStringList &row : content.rows) {
        if (row.size() > limits.maxColumns)
            return QStringLiteral("a reply row of %1 cells past the bound").arg(row.size());
    }
    // What the helper writes, the program reads back unchanged.
    if (content.error == SheetError::None) {
        // Compares rows and error only, and only for accepted replies; a refused one has no rows
        // to write back.
        const SheetContent again = XlsSheetReader::DecodeReply(XlsSheetReader::EncodeReply(content), limits);
        if (again.error != SheetError::None || again.rows != content.rows)
            return QStringLiteral("a reply does not survive writing and reading");
    }
    return {};
}

QString SheetFile(const QByteArray &input)
{
    // The order fixes what a first byte means: 7 % 5 = 2 selects .csv, and 9 % 5 = 4 selects the
    // helper reply instead of a file. Reordering changes the meaning of saved inputs.
    static const char *const endings[] = {".xlsx", ".xls", ".csv", ".txt"};
    // Static, so one folder serves all runs in the process instead of being created and removed
    // for each input.
    static QTemporaryDir folder;
    // The cast to uchar keeps bytes above 127 from giving a negative index where char is signed.
    const int kind = input.isEmpty() ? 0 : uchar(input.at(0)) % 5;
    SheetLimits limits;
    // Low bounds let small inputs reach them and keep each run short.
    limits.maxRows = 500;
    limits.maxColumns = 64;
    limits.maxCells = 5000;
    limits.maxPartBytes = 4 << 20;
    if (kind == 4)
        return HelperReply(input.mid(1), limits);
    const QString path = folder.filePath(QStringLiteral("input") + QLatin1String(endings[kind]));
    {
        // The block closes the file before the reader opens it, so buffered bytes are on disk by
        // then.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write ") + path;
        file.write(input.mid(1));
    }
    // Our own reading, in this process; freexl stays in the helper.
    XlsSheetReader::SetOwnReadingOnly(true);
    const SheetContent content = SheetReader::Create(limits)->Read(path);
    // Removed before the checks, since each of them may return early.
    QFile::remove(path);
    if (content.error != SheetError::None && !content.rows.isEmpty())
        return QStringLiteral("a failed reading kept rows");
    if (content.rows.size() > limits.maxRows)
        return QStringLiteral("%1 rows past the bound").arg(content.rows.size());
    qint64 cells = 0;
    for (const QStringList &row : content.rows) {
        if (row.size() > limits.maxColumns)
            return QStringLiteral("a row of %1 cells past the bound").arg(row.size());
        cells += row.size();
    }
    if (cells > qint64(limits.maxRows) * limits.maxColumns)
        return QStringLiteral("more cells than rows times columns");
    return {};
}

const QList<Target> &Targets()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<Target> targets = {
        {"reply", ReplyReader},
        {"filename", FileName},
        {"service", ServiceRequest},
        {"catalogue", CatalogueQuery},
        {"sheet", SheetFile},
    };
    return targets;
}

}
