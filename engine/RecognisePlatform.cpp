/*
 * Picks a platform picture by running a text through an ordered keyword table. Each rule is tested
 * by substring, and the last one that matches decides, so the order of the table is part of the
 * result. A text that matches no rule keeps the logo.
 */
#include "RecognisePlatform.h"

#include <QStringList>
#include <QVector>

namespace {

struct PlatformRule {
    QStringList keywords;
    QString picture;
};

// Later rules override earlier ones: a Douyin share link that also carries a
// Qutoutiao "detail" page shows the Qutoutiao picture.
const QVector<PlatformRule> &Rules()
{
    static const QVector<PlatformRule> rules = {
        {{QStringLiteral("douyin")}, QStringLiteral(":/images/douyin.png")},
        {{QStringLiteral("ixigua"), QStringLiteral("toutiao")}, QStringLiteral(":/images/xigua.png")},
        {{QStringLiteral("baidu")}, QStringLiteral(":/images/haokan.png")},
        {{QStringLiteral("uc")}, QStringLiteral(":/images/dayu.png")},
        {{QStringLiteral("kuaibao")}, QStringLiteral(":/images/qie.png")},
        {{QStringLiteral("detail")}, QStringLiteral(":/images/qutoutiao.png")},
        {{QStringLiteral("gifshow"), QStringLiteral("kuaishou")}, QStringLiteral(":/images/kuaishou.png")},
    };
    return rules;
}

bool Matches(const PlatformRule &rule, const QString &text)
{
    // One keyword is enough; case counts, so "Douyin" does not match "douyin".
    for (const QString &keyword : rule.keywords) {
        if (text.contains(keyword, Qt::CaseSensitive))
            return true;
    }
    return false;
}

}

QString RecognisePlatform(const QString &text)
{
    QString picture = QStringLiteral(":/images/logo.png");
    // The loop must not stop at the first match: a text with both "ixigua" and "baidu" ends with
    // haokan.png.
    for (const PlatformRule &rule : Rules()) {
        if (Matches(rule, text))
            picture = rule.picture;
    }
    return picture;
}
