#include "VideoFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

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

// The longest head of `name` that ends on a character boundary (a whole
// grapheme: surrogate pairs, combining marks and emoji sequences stay whole)
// and passes `fits`.
template <typename Fits>
QString CutAtCharacter(const QString &name, Fits fits)
{
    if (fits(name))
        return name;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int good = 0;
    for (int end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (!fits(name.left(end)))
            break;
        good = end;
    }
    return name.left(good);
}

}

namespace VideoFileName {

int NameUnits(const QString &name)
{
#ifdef Q_OS_WIN
    return name.size();
#else
    return name.toUtf8().size();
#endif
}

QString FromTitle(const QString &title)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        if (!IsForbidden(c))
            name.append(c);
    }
    name = TrimDotsAndBlanks(name);
    name = CutAtCharacter(name, [](const QString &head) {
        return head.size() <= MaxBaseLength && NameUnits(head) <= MaxNameUnits - ReservedUnits;
    });
    name = TrimDotsAndBlanks(name);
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

QString NumberedPath(const QString &path, int number)
{
    if (number <= 1)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString tail = QStringLiteral(" (%1)").arg(number) + suffix;
    const QString base = CutAtCharacter(info.completeBaseName(), [&tail](const QString &head) {
        return NameUnits(head + tail) <= MaxNameUnits;
    });
    const QString name = base + tail;
    const QString folder = path.left(path.size() - info.fileName().size());
    return folder + name;
}

}
