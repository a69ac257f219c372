/*
 * Derives the name prefixes and the target folder of a video from its table row. PrefixParts and
 * Folder read the same choices independently, so choosing by author affects both.
 */
#include "FollowRowFiles.h"

#include <QRegularExpression>

namespace FollowRowFiles {

BatchFiles::Options PrefixParts(const Choices &choices, const Cells &cells)
{
    // Drops the clock with the blank before it, as Windows file names cannot hold colons:
    // "2024-01-02 10:20:30" becomes "2024-01-02".
    static const QRegularExpression clock(QStringLiteral("\\s\\d+:\\d+:\\d+"));
    const QString date = QString(cells.time).remove(clock);
    // A chosen but empty cell still gives "_".
    const auto part = [](bool chosen, const QString &cell) { return chosen ? cell + QLatin1Char('_') : QString(); };
    return {
        {QStringLiteral("fileCreateAuthor"), part(choices.byAuthor, cells.author)},
        {QStringLiteral("fileCreateTag"), part(choices.byPlatform, cells.platform)},
        {QStringLiteral("fileAddTime"), part(choices.addTime, date)},
        {QStringLiteral("fileAddLike"), part(choices.addLike, cells.likes)},
        {QStringLiteral("fileAddbofang"), part(choices.addPlays, cells.plays)},
        {QStringLiteral("fileAddComm"), part(choices.addComments, cells.comments)},
    };
}

QString Folder(const QString &saveFolder, const Choices &choices, const Cells &cells)
{
    // Author wins over platform; an empty author cell falls through to the platform.
    if (choices.byAuthor && !cells.author.isEmpty())
        return BatchFiles::SubFolder(saveFolder, cells.author);
    if (choices.byPlatform && !cells.platform.isEmpty())
        return BatchFiles::SubFolder(saveFolder, cells.platform);
    return saveFolder;
}

}
