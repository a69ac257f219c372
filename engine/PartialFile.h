#pragma once

#include "MediaValidator.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <set>

// A download in progress is never under its final name: it is written to
// "T.mp4.part" (or "T (2).mp4.part" when that is taken), and beside it
// "T.mp4.part.json" records what it is: the link it came from, the name it
// is meant to get and the server's validator and whole size. The record sits
// beside the file rather than in the download list because the batch keeps
// no list, and because it must travel with the file: a later batch, the list
// after a restart, or a copy of the folder all find it there. Only a file
// whose record names the same link is resumed; only a whole file gets its
// final name, the first free one ("T (2).mp4" when "T.mp4" is taken).
namespace PartialFile {

extern const QString Suffix;       // ".part"
extern const QString RecordSuffix; // ".json", after the partial file's name

struct Record {
    QString source; // the link (or video id) the data belongs to
    QString target; // the final name it is meant to get
    MediaValidator validator;
};

bool IsPartial(const QString &path);
// "T.mp4" → "T.mp4.part"; "T.mp4" with 2 → "T (2).mp4.part".
QString PartPath(const QString &target, int number = 1);
QString RecordPath(const QString &partPath);
// The target a partial file stands for: its record's, else its name
// without ".part".
QString TargetOf(const QString &partPath);

// Replaced in one step, so a crash leaves the old record or the new one.
bool WriteRecord(const QString &partPath, const Record &record);
// False when there is none or it cannot be read.
bool ReadRecord(const QString &partPath, Record *record);

// The names in the folders of one batch run, read once a folder and then
// kept current by the run's own downloads, so that the looks below need not
// ask the disk for each numbered name they try (a hundred a row: a 200-row
// batch made 20,000 stat calls for names that were not there). A file
// someone else adds to a listed folder during the run is not seen: a row then
// downloads beside it, never over it (every file is still created
// exclusively and renamed without replacing). Shared by the run's threads.
class FolderNames
{
public:
    // `path` is in its folder, as listed at this folder's first look or
    // added since.
    bool Exists(const QString &path);
    // Some name in `path`'s folder starts with `head`.
    bool AnyStartsWith(const QString &path, const QString &head);
    // A name this process has just given a file.
    void Add(const QString &path);

private:
    std::set<QString> &Listed(const QString &folder);

    QMutex m_mutex;
    QHash<QString, std::set<QString>> m_folders;
};

// The partial file of `source` among those of `target` ("T.mp4.part",
// "T (2).mp4.part" …), empty when none of them has a record naming it or
// another download of this process holds each that does (`held` then says so).
// With `names` the numbered names are looked up there, else on the disk.
QString FindResumable(const QString &target, const QString &source, bool *held = nullptr, FolderNames *names = nullptr);

// The whole file of `source` among the final names of `target` ("T.mp4",
// "T (2).mp4" …): the one whose origin (below) is that link. Empty when none
// is, so a file of another video with the same title is never taken for it.
QString FindComplete(const QString &target, const QString &source, FolderNames *names = nullptr);
// The link a whole file came from, as browsers and wget mark a download: the
// extended attribute "user.xdg.origin.url". Empty when it has none or the
// file system keeps no such attributes (a rerun then downloads a copy).
QString OriginOf(const QString &path);

// Gives a whole partial file the first free name of its target ("T.mp4",
// "T (2).mp4" …) without ever replacing a file, and drops its record; the
// file keeps its link as its origin.
// Returns the name it got, empty when no name could be taken.
QString Complete(const QString &partPath, const QString &target);

// Removes a partial file and its record.
void Remove(const QString &partPath);

// A partial file one transfer of this process writes (or keeps paused) is
// claimed, so that another download of the same link, in the same batch or
// the list, starts a file of its own instead of writing into it too.
// False when another holds it.
bool Claim(const QString &partPath);
bool IsClaimed(const QString &partPath);
void Unclaim(const QString &partPath);

}
