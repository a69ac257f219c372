#pragma once

#include <QMap>
#include <QString>
#include <QVector>

struct Field
{
    QString name; // tag_c, shown to the user
    QString key;  // tag_e, sent by the programs
};

struct Platform
{
    int id = 0;
    QString name;
};

// Platforms and fields as listed by the config/ files the programs read; the
// files are compiled into the service so both always use the same keys.
class Vocabulary
{
public:
    static const Vocabulary &Instance();

    // Platforms of the catalogue search and export (platform.json).
    const QVector<Platform> &CataloguePlatforms() const { return cataloguePlatforms; }
    // Every platform authors can live on (platform_author.json).
    const QVector<Platform> &AuthorPlatforms() const { return authorPlatforms; }
    QString PlatformName(int platform) const;

    // Video fields of a platform (N.json and brindlex/video/N.json).
    QVector<Field> VideoFields(int platform) const;
    // Article fields of a platform (brindlex/article/N.json).
    QVector<Field> ArticleFields(int platform) const;
    // Every field of every list, once per key, in first-seen order.
    QVector<Field> AllFields() const;
    // Display name of a field key, or empty when the key is unknown.
    QString FieldName(const QString &key) const;

private:
    Vocabulary();

    QVector<Platform> cataloguePlatforms;
    QVector<Platform> authorPlatforms;
    QMap<int, QVector<Field>> videoFields;
    QMap<int, QVector<Field>> articleFields;
    QVector<Field> allFields;
};
