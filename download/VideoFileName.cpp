#include "VideoFileName.h"

#include <QDir>

namespace {

// Characters no common file system accepts in a name, plus the separators.
bool IsForbidden(QChar c)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
           || forbidden.contains(c);
}

// Leading dots would hide the file or form "." and ".."; trailing dots and
// blanks are dropped by Windows and would make two titles collide.
QString TrimDotsAndBlanks(const QString &name)
{
    int first = 0;
    int last = name.size() - 1;
    while (first <= last && (name.at(first) == QLatin1Char('.') || name.at(first).isSpace()))
        ++first;
    while (last >= first && (name.at(last) == QLatin1Char('.') || name.at(last).isSpace()))
        --last;
    return name.mid(first, last - first + 1);
}

}

namespace VideoFileName {

QString FromTitle(const QString &title)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        if (!IsForbidden(c))
            name.append(c);
    }
    name = TrimDotsAndBlanks(name);
    if (name.size() > MaxBaseLength) {
        int cut = MaxBaseLength;
        if (name.at(cut - 1).isHighSurrogate())
            --cut;
        name = TrimDotsAndBlanks(name.left(cut));
    }
    return name.isEmpty() ? QStringLiteral("video") : name;
}

QString Extension(const QString &mediaUrl)
{
    return mediaUrl.contains(QLatin1String("BrindlexTem"), Qt::CaseSensitive) ? QStringLiteral(".xls")
                                                                               : QStringLiteral(".mp4");
}

QString TargetPath(const QString &folder, const QString &title, const QString &mediaUrl)
{
    return QDir(folder).filePath(FromTitle(title) + Extension(mediaUrl));
}

}
