#pragma once

#include "BatchFiles.h"

#include <QString>

// Where a row of the followed-authors video table is saved and under which
// name: the page's naming boxes decide the per-author or per-platform folder
// and the prefixes (date, likes, plays, comments) before the title.
namespace FollowRowFiles {

struct Choices {
    bool byAuthor = false;
    bool byPlatform = false;
    bool addTime = false;
    bool addLike = false;
    bool addPlays = false;
    bool addComments = false;
};

struct Cells {
    QString title, plays, comments, likes, platform, author, time;
};

// fileCreateAuthor, fileCreateTag, fileAddTime, fileAddLike, fileAddbofang,
// fileAddComm: each its cell and "_" when chosen, else empty.
BatchFiles::Options PrefixParts(const Choices &choices, const Cells &cells);
// The save folder, or its safe sub-folder named after the author or platform.
QString Folder(const QString &saveFolder, const Choices &choices, const Cells &cells);

}
