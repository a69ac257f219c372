/*
 * Holds the platforms and field names read from JSON resources built into the program. The
 * constructor loads everything once through Instance; after that the lookups only read, so they
 * need no lock. Platforms are read first because their ids name the field files.
 */
#include "Vocabulary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// A file that is missing or not valid JSON gives an empty array, not an error.
QJsonArray ReadArticleArray(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("article").toArray();
}

QVector<Field> ReadFields(const QString &path)
{
    QVector<Field> fields;
    for (const QJsonValue &entry : ReadArticleArray(path))
        fields.append({entry["tag_c"].toString(), entry["tag_e"].toString()});
    return fields;
}

QVector<Platform> ReadPlatforms(const QString &path)
{
    QVector<Platform> platforms;
    // The id must be a JSON string: toString() turns a bare number into empty text, and the id
    // would become 0.
    for (const QJsonValue &entry : ReadArticleArray(path))
        platforms.append({entry["platform_id"].toString().toInt(), entry["platform_name"].toString()});
    return platforms;
}

// The first entry with a key wins and order is kept: adding keys b, c to a, b gives a, b, c with
// the old b.
void AppendNew(QVector<Field> &into, const QVector<Field> &from)
{
    for (const Field &field : from) {
        const bool known = std::any_of(into.cbegin(), into.cend(),
                                       [&](const Field &f) { return f.key == field.key; });
        if (!known)
            into.append(field);
    }
}

} // namespace

// Stands outside the unnamed namespace because Q_INIT_RESOURCE does not work inside one.
static void InitVocabularyResource()
{
    Q_INIT_RESOURCE(service_vocabulary);
}

const Vocabulary &Vocabulary::Instance()
{
    static const Vocabulary vocabulary;
    return vocabulary;
}

Vocabulary::Vocabulary()
{
    InitVocabularyResource();
    cataloguePlatforms = ReadPlatforms(QStringLiteral(":/config/platform.json"));
    authorPlatforms = ReadPlatforms(QStringLiteral(":/config/platform_author.json"));
    for (const Platform &platform : cataloguePlatforms) {
        QVector<Field> video = ReadFields(QStringLiteral(":/config/%1.json").arg(platform.id));
        AppendNew(video, ReadFields(QStringLiteral(":/config/brindlex/video/%1.json").arg(platform.id)));
        // Stored even when no field was found, so VideoFields then returns an empty list for this
        // platform and does not fall back.
        videoFields.insert(platform.id, video);
        articleFields.insert(platform.id, ReadFields(QStringLiteral(":/config/brindlex/article/%1.json").arg(platform.id)));
        AppendNew(allFields, video);
        AppendNew(allFields, articleFields.value(platform.id));
    }
}

// Searches the author platforms only; an id found just among the catalogue platforms gives an
// empty name.
QString Vocabulary::PlatformName(int platform) const
{
    for (const Platform &p : authorPlatforms)
        if (p.id == platform)
            return p.name;
    return QString();
}

QVector<Field> Vocabulary::VideoFields(int platform) const
{
    // Author-only platforms have no field file of their own: their videos use
    // the fields of every catalogue platform.
    return videoFields.contains(platform) ? videoFields.value(platform) : AllFields();
}

// An unknown platform gives an empty list; there is no fallback as in VideoFields.
QVector<Field> Vocabulary::ArticleFields(int platform) const
{
    return articleFields.value(platform);
}

QVector<Field> Vocabulary::AllFields() const
{
    return allFields;
}

// When platforms name the same key differently, the name loaded first is returned.
QString Vocabulary::FieldName(const QString &key) const
{
    for (const Field &field : allFields)
        if (field.key == key)
            return field.name;
    return QString();
}
