#include "PartialFile.h"

#include "VideoFileName.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

namespace {

// Numbered partial files of one title that FindResumable looks at; a folder
// with more stopped downloads of one title than this starts a new one.
constexpr int MaxLookedAt = 100;
// Final names tried before Complete() gives up.
constexpr int MaxFinalNames = 9999;
// A record is a few hundred bytes; anything far larger is not ours.
constexpr qint64 MaxRecordBytes = 64 << 10;
// The freedesktop.org attribute of a downloaded file's address.
constexpr char OriginAttribute[] = "user.xdg.origin.url";
constexpr int MaxOriginBytes = 8 << 10;

void SetOrigin(const QString &path, const QString &source)
{
#ifdef Q_OS_LINUX
    const QByteArray name = QFile::encodeName(path);
    const QByteArray value = source.toUtf8();
    if (value.isEmpty() || value.size() > MaxOriginBytes)
        return;
    // A file system without user attributes (FAT, some network shares)
    // refuses; the file stays as good, only a rerun cannot recognise it.
    if (setxattr(name.constData(), OriginAttribute, value.constData(), static_cast<size_t>(value.size()), 0) != 0)
        qDebug() << "no origin kept for" << path;
#else
    Q_UNUSED(path)
    Q_UNUSED(source)
#endif
}

// Every numbered name of a title starts with this much of it: a name is cut
// to fit " (n)" only when it is far longer (VideoFileName::NumberedPath).
constexpr int SharedHeadChars = 16;

QString FileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FolderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : path.left(slash);
}

// Nothing in the folder can be one of `target`'s numbered names.
bool NoneLike(PartialFile::FolderNames *names, const QString &target)
{
    return names && !names->AnyStartsWith(target, QFileInfo(target).completeBaseName().left(SharedHeadChars));
}

QMutex claimMutex;
QSet<QString> &Claimed()
{
    static QSet<QString> claimed;
    return claimed;
}

}

namespace PartialFile {

const QString Suffix = QStringLiteral(".part");
const QString RecordSuffix = QStringLiteral(".json");

bool IsPartial(const QString &path)
{
    return path.endsWith(Suffix);
}

QString PartPath(const QString &target, int number)
{
    return VideoFileName::NumberedPath(target, number) + Suffix;
}

QString RecordPath(const QString &partPath)
{
    return partPath + RecordSuffix;
}

QString TargetOf(const QString &partPath)
{
    Record record;
    if (ReadRecord(partPath, &record) && !record.target.isEmpty())
        return record.target;
    return IsPartial(partPath) ? partPath.left(partPath.size() - Suffix.size()) : partPath;
}

bool WriteRecord(const QString &partPath, const Record &record)
{
    const QJsonObject json{
        {QStringLiteral("source"), record.source},
        {QStringLiteral("target"), QFileInfo(record.target).fileName()},
        {QStringLiteral("etag"), QString::fromLatin1(record.validator.etag)},
        {QStringLiteral("lastModified"), QString::fromLatin1(record.validator.lastModified)},
        {QStringLiteral("size"), double(record.validator.size)},
    };
    // Written beside and renamed over the old record: one step, so a killed
    // process leaves the old record or the new one. Not synced to the disk
    // (QSaveFile's fdatasync): two records a file cost a 200-file batch about
    // a second; a record lost to a power cut only means that partial file is
    // not resumed, a new one is started beside it.
    const QString path = RecordPath(partPath);
    const QString fresh = path + QStringLiteral(".new");
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        qDebug() << "cannot write the record of" << partPath << file.errorString();
        file.close();
        QFile::remove(fresh);
        return false;
    }
    file.close();
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
        qDebug() << "cannot put the record of" << partPath << "in place";
        QFile::remove(fresh);
        return false;
    }
    return true;
}

bool ReadRecord(const QString &partPath, Record *record)
{
    QFile file(RecordPath(partPath));
    if (file.size() > MaxRecordBytes || !file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    if (json.isEmpty())
        return false;
    // The record names its target inside its own folder only: a record
    // copied or crafted elsewhere cannot send the file out of the folder.
    const QString targetName = VideoFileName::FromTitle(json.value(QStringLiteral("target")).toString());
    const QString folder = QFileInfo(partPath).path();
    record->source = json.value(QStringLiteral("source")).toString();
    record->target = json.value(QStringLiteral("target")).toString().isEmpty()
                         ? QString()
                         : folder + QLatin1Char('/') + targetName;
    record->validator.etag = json.value(QStringLiteral("etag")).toString().toLatin1();
    record->validator.lastModified = json.value(QStringLiteral("lastModified")).toString().toLatin1();
    record->validator.size = qint64(json.value(QStringLiteral("size")).toDouble(-1));
    return true;
}

std::set<QString> &FolderNames::Listed(const QString &folder)
{
    auto found = m_folders.find(folder);
    if (found != m_folders.end())
        return found.value();
    // One pass over the folder, names only (no stat of each entry).
    std::set<QString> names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names.insert(it.fileName());
    }
    return m_folders.insert(folder, std::move(names)).value();
}

bool FolderNames::Exists(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    const std::set<QString> &names = Listed(FolderOf(path));
    return names.find(FileName(path)) != names.end();
}

bool FolderNames::AnyStartsWith(const QString &path, const QString &head)
{
    QMutexLocker lock(&m_mutex);
    const std::set<QString> &names = Listed(FolderOf(path));
    const auto first = names.lower_bound(head);
    return first != names.end() && first->startsWith(head);
}

void FolderNames::Add(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_folders.find(FolderOf(path));
    if (found != m_folders.end())
        found.value().insert(FileName(path));
}

QString FindResumable(const QString &target, const QString &source, bool *held, FolderNames *names)
{
    if (held)
        *held = false;
    if (source.isEmpty() || NoneLike(names, target))
        return QString();
    for (int number = 1; number <= MaxLookedAt; ++number) {
        const QString part = PartPath(target, number);
        if ((names && !names->Exists(part)) || !QFileInfo(part).isFile())
            continue;
        Record record;
        if (!ReadRecord(part, &record) || record.source != source)
            continue;
        if (!IsClaimed(part))
            return part;
        if (held)
            *held = true;
    }
    return QString();
}

QString OriginOf(const QString &path)
{
#ifdef Q_OS_LINUX
    QByteArray value(MaxOriginBytes, Qt::Uninitialized);
    const ssize_t size = getxattr(QFile::encodeName(path).constData(), OriginAttribute, value.data(),
                                  static_cast<size_t>(value.size()));
    return size > 0 ? QString::fromUtf8(value.constData(), static_cast<int>(size)) : QString();
#else
    Q_UNUSED(path)
    return QString();
#endif
}

QString FindComplete(const QString &target, const QString &source, FolderNames *names)
{
    if (source.isEmpty() || NoneLike(names, target))
        return QString();
    // Every number is looked at: a user may have deleted "T.mp4" and kept
    // "T (2).mp4" of this link.
    for (int number = 1; number <= MaxLookedAt; ++number) {
        const QString candidate = VideoFileName::NumberedPath(target, number);
        if (names && !names->Exists(candidate))
            continue;
        if (QFileInfo(candidate).isFile() && OriginOf(candidate) == source)
            return candidate;
    }
    return QString();
}

QString Complete(const QString &partPath, const QString &target)
{
    // Set on the partial file: the rename keeps it, and a whole file never
    // appears under its final name without it.
    Record record;
    if (ReadRecord(partPath, &record))
        SetOrigin(partPath, record.source);
    for (int number = 1; number <= MaxFinalNames; ++number) {
        const QString candidate = VideoFileName::NumberedPath(target, number);
        if (QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink())
            continue;
        // QFile::rename never replaces a file: should one appear between the
        // look and the rename, the next number is tried.
        if (QFile::rename(partPath, candidate)) {
            QFile::remove(RecordPath(partPath));
            return candidate;
        }
        if (!QFileInfo::exists(partPath))
            break;
    }
    qDebug() << "cannot give" << partPath << "a final name";
    return QString();
}

bool IsClaimed(const QString &partPath)
{
    QMutexLocker lock(&claimMutex);
    return Claimed().contains(QFileInfo(partPath).absoluteFilePath());
}

bool Claim(const QString &partPath)
{
    QMutexLocker lock(&claimMutex);
    const QString key = QFileInfo(partPath).absoluteFilePath();
    if (Claimed().contains(key))
        return false;
    Claimed().insert(key);
    return true;
}

void Unclaim(const QString &partPath)
{
    QMutexLocker lock(&claimMutex);
    Claimed().remove(QFileInfo(partPath).absoluteFilePath());
}

void Remove(const QString &partPath)
{
    QFile::remove(partPath);
    QFile::remove(RecordPath(partPath));
}

}
