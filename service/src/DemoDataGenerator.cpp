/*
 * Writes authors, items, users and follows in one transaction, drawing its variety from one seeded
 * generator. Run drops the catalogue indexes, inserts authors, then items, then one oversized
 * video, rebuilds the indexes and adds the users. The order matters: the author step fills the
 * maps that the item steps pick from, and the user step queries the items for authors to follow. A
 * step that fails stops the chain and rolls the set back. Since the steps share one random
 * sequence, adding or moving a draw changes the content made after it.
 */
#include "DemoDataGenerator.h"

#include "Database.h"
#include "PasswordHash.h"
#include "Vocabulary.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QStringList>

#include <cmath>

// Goes into weixin_openid of user 2, whose phone stays null; the next id belongs to user 3, stored
// together with kWeixinPhone.
const char *const DemoDataGenerator::kWeixinNoPhone = "o_brindlex_demo_nophone";
const char *const DemoDataGenerator::kWeixinWithPhone = "o_brindlex_demo_phone";
const char *const DemoDataGenerator::kWeixinPhone = "13900139000";

namespace {

// These two are written to items.kind. The query in InsertUsers spells out kind = 2 in its SQL, so
// it has to change along with kVideo.
const int kArticle = 1;
const int kVideo = 2;

// Subjects per field key; unknown keys fall back to the generic list.
const QHash<QString, QStringList> &Subjects()
{
    // Built on the first call and shared from then on. Subject looks entries up by the key of a
    // Field, so a key spelled differently here silently gets the generic list.
    static const QHash<QString, QStringList> subjects{
        {"meishi", {"红烧肉", "家常豆腐", "手工饺子", "麻辣小龙虾", "酸菜鱼", "葱油拌面", "广式早茶"}},
        {"lvyou", {"川西自驾", "大理古城", "海南环岛", "新疆独库公路", "桂林山水", "西藏徒步"}},
        {"youxi", {"王者荣耀", "原神", "和平精英", "我的世界", "英雄联盟", "单机游戏"}},
        {"keji", {"国产手机", "5G基站", "折叠屏", "无人机", "智能家居", "芯片工艺"}},
        {"qiche", {"新能源车", "二手车", "家用SUV", "自动驾驶", "保养常识", "试驾体验"}},
        {"tiyu", {"CBA总决赛", "中国女排", "马拉松", "乒乓球", "世界杯", "广场健身"}},
        {"yule", {"综艺花絮", "明星街拍", "颁奖典礼", "选秀舞台", "幕后故事"}},
        {"gaoxiao", {"沙雕日常", "爆笑配音", "整蛊同事", "方言段子", "萌宠搞笑"}},
        {"sannong", {"农村生活", "插秧季", "果园丰收", "养鸡大户", "赶大集", "土灶柴火饭"}},
        {"yingshi", {"经典电影", "国产剧", "影视解说", "老港片", "悬疑片"}},
        {"yinyue", {"吉他弹唱", "古风翻唱", "钢琴曲", "街头演唱", "民谣"}},
        {"yuer", {"辅食添加", "宝宝睡眠", "亲子游戏", "早教启蒙", "二胎日常"}},
        {"shenghuo", {"收纳技巧", "租房改造", "省钱妙招", "独居日常", "上班族早餐"}},
        {"zhishi", {"冷知识", "历史谜团", "物理实验", "天文观测", "心理学效应"}},
        {"chongwu", {"橘猫", "柯基", "布偶猫", "金毛", "仓鼠"}},
        {"jiankang", {"颈椎保养", "减脂餐", "八段锦", "睡眠质量", "养胃食谱"}},
        {"shougong", {"木工雕刻", "手工皂", "旧物改造", "编织包", "微缩模型"}},
        {"dongman", {"国漫新番", "手办开箱", "动漫混剪", "声优幕后"}},
        {"shishang", {"秋冬穿搭", "平价彩妆", "发型改造", "通勤包包"}},
        {"junshi", {"国产航母", "歼20", "阅兵现场", "军事科普"}},
        {"caijing", {"基金定投", "房贷利率", "个人养老金", "消费趋势", "理财误区"}},
        {"qinggan", {"婆媳关系", "异地恋", "中年危机", "父母养老", "原生家庭"}},
        {"lishi", {"三国故事", "大明王朝", "丝绸之路", "宋朝生活", "古代科举"}},
        {"donghua", {"原创动画", "MMD", "定格动画", "动画短片"}},
        {"wudao", {"宅舞", "街舞battle", "古典舞", "爵士舞"}},
        {"guichu", {"鬼畜调教", "音MAD", "名场面混剪"}},
        {"guoji", {"国际局势", "海外见闻", "外交新闻"}},
        {"jiaoyu", {"高考志愿", "考研经验", "英语口语", "双减政策"}},
        {"fangchan", {"学区房", "楼市走势", "装修避坑", "公积金"}},
    };
    return subjects;
}

// Fills the %3 place of the title templates below.
const QStringList kPeople{"农村大妈", "00后小伙", "退休老师", "广州阿姨", "成都小哥", "北漂女孩", "东北大叔",
                          "上海奶奶", "宝妈", "程序员", "外卖小哥", "大学生"};

// Each template must do with %1 and %2 as subjects of the same field and %3 as a person; Title
// replaces no other places.
const QStringList kVideoTitles{
    "一分钟看懂%1，看完涨知识了",          "第一次尝试%1，结果太意外了",
    "%3带你体验%1，网友：太真实了",        "关于%1，很多人都不知道的小技巧",
    "%1到底怎么选？看完这期你就明白了",    "实拍%3的%1，现场画面太震撼",
    "%1和%2哪个好？一次讲清楚",            "坚持%1一百天，变化太大了",
    "这才是真正的%1，难怪大家都喜欢",      "%3分享%1日常，简单却很治愈",
    "%1新手必看：避开这几个坑",            "今天聊聊%1，说出了多少人的心声",
};

const QStringList kArticleTitles{
    "深度解读：%1背后的三个信号",   "%1最新消息，业内人士这样看",
    "从%1到%2，这一年变化有多大",   "%3谈%1：普通人该如何应对",
    "关于%1的五个误区，你中了几个", "%1全面盘点，建议收藏",
};

// An author name is nickname, field name and suffix joined. Twelve nicknames and eight suffixes
// give 96 names per field, so names can repeat in the bigger sets and only the id tells authors
// apart.
const QStringList kNicknames{"小李", "阿强", "老王", "大熊", "莉莉", "小鱼", "阿杰", "胖哥", "二丫", "糖糖", "阿峰", "小七"};
const QStringList kNameSuffixes{"日记", "小课堂", "频道", "说", "实验室", "记", "工作室", "的日常"};

// Distinct ids give distinct numbers for the same base: id 1000 on base 180000000 gives 180000000
// + 7919000 = 187919000. The largest bases leave ample room in 64 bits for the ids used here.
QString Digits(qint64 id, qint64 base)
{
    return QString::number(base + id * 7919);
}

// Links look like the platforms' own, so the programs recognise their icons.
QString VideoUrl(int platform, qint64 id)
{
    // A platform number without a case of its own takes the default form, so a newly added
    // platform gets links of that kind until it has a case.
    switch (platform) {
    case 1: return QStringLiteral("https://www.ixigua.com/%1").arg(Digits(id, 6940000000000000000LL));
    case 2: return QStringLiteral("https://haokan.baidu.com/v?vid=%1").arg(Digits(id, 4935000000000000000LL));
    case 3: return QStringLiteral("https://kuaibao.qq.com/s/VID%1").arg(Digits(id, 2021000000000LL));
    case 4: return QStringLiteral("https://mparticle.uc.cn/video.html?wm_aid=%1").arg(QString::number(id * 104729 + 0x5f3759df, 16));
    case 5: return QStringLiteral("https://html2.qktoutiao.com/detail/2021/05/06/%1.html").arg(Digits(id, 180000000LL));
    case 6: return QStringLiteral("https://www.bilibili.com/video/BV%1").arg(QString::number(id * 15485863 + 1000000000LL, 36));
    case 7: return QStringLiteral("https://www.douyin.com/video/%1").arg(Digits(id, 6950000000000000000LL));
    case 8: return QStringLiteral("https://www.kuaishou.com/short-video/3x%1").arg(QString::number(id * 104723 + 0x3ac5f1, 16));
    default: return QStringLiteral("https://post.mp.qq.com/kan/video/%1").arg(Digits(id, 201000000000LL));
    }
}

// Has fewer cases than VideoUrl because articles are made for catalogue platforms only; platform 6
// is served by the default.
QString ArticleUrl(int platform, qint64 id)
{
    switch (platform) {
    case 1: return QStringLiteral("https://www.toutiao.com/a%1/").arg(Digits(id, 6940000000000000000LL));
    case 2: return QStringLiteral("https://baijiahao.baidu.com/s?id=%1").arg(Digits(id, 1690000000000000000LL));
    case 3: return QStringLiteral("https://kuaibao.qq.com/s/ART%1").arg(Digits(id, 2021000000000LL));
    case 4: return QStringLiteral("https://mparticle.uc.cn/article.html?wm_aid=%1").arg(QString::number(id * 104729 + 0x2f3759df, 16));
    case 5: return QStringLiteral("https://html2.qktoutiao.com/detail/2021/04/18/%1.html").arg(Digits(id, 170000000LL));
    default: return QStringLiteral("https://www.bilibili.com/read/cv%1").arg(Digits(id, 10000000LL));
    }
}

// The id is an author id, counted from 1 by InsertAuthors, not an item id.
QString AuthorUrl(int platform, qint64 id)
{
    switch (platform) {
    case 1: return QStringLiteral("https://www.ixigua.com/home/%1/").arg(Digits(id, 50000000000LL));
    case 2: return QStringLiteral("https://haokan.baidu.com/author/%1").arg(Digits(id, 1600000000000000LL));
    case 3: return QStringLiteral("https://kuaibao.qq.com/m/author/%1").arg(Digits(id, 8000000LL));
    case 4: return QStringLiteral("https://mp.uc.cn/author/%1").arg(QString::number(id * 7907 + 0x1000000, 16));
    case 5: return QStringLiteral("https://html2.qktoutiao.com/detail/author/%1.html").arg(Digits(id, 30000000LL));
    case 6: return QStringLiteral("https://space.bilibili.com/%1").arg(Digits(id, 400000000LL));
    case 7: return QStringLiteral("https://www.douyin.com/user/MS4wLjABAAAA%1").arg(QString::number(id * 104711 + 0xabcdef, 36));
    case 8: return QStringLiteral("https://www.kuaishou.com/profile/3x%1").arg(QString::number(id * 7877 + 0x77777, 16));
    default: return QStringLiteral("https://post.mp.qq.com/kan/author/%1").arg(Digits(id, 900000000LL));
    }
}

// Good for a single Run: the counters, the next item id and the author maps build up from step to
// step and are not reset.
class Generator
{
public:
    // The small set has its own seed and the other two sizes share one. The clock is read once, so
    // the publish and follow times of a set refer to the same moment however long the inserts
    // take.
    explicit Generator(DemoDataGenerator::Size size)
        : small(size == DemoDataGenerator::Size::Small)
        , large(size == DemoDataGenerator::Size::Large)
        , random(small ? 20210508 : 1620403200)
        , now(QDateTime::currentSecsSinceEpoch())
    {
    }

    bool Run(const QString &account, const QString &password, DemoDataGenerator::Counts &counts)
    {
        QSqlDatabase db = Database::Connection();
        // Index pages of a large set are touched at random: a large cache
        // keeps them in memory until the commit instead of writing them again
        // and again.
        if (large)
            Database::SetCacheKib(512 * 1024);
        // One transaction spares a commit per row and lets a failure undo the rows of the earlier
        // steps.
        db.transaction();
        // The && chain stops at the first false. Dropping the indexes first means the mass inserts
        // need not update them row by row; they are built once over the finished items.
        bool ok = Database::DropCatalogueIndexes() && InsertAuthors() && InsertItems() && InsertHugeVideo()
                  && Database::BuildCatalogueIndexes() && InsertUsers(account, password);
        // A failed commit also turns the result false and leads to the rollback.
        ok = ok && db.commit();
        if (!ok)
            db.rollback();
        // Runs after success and failure alike, so the big cache does not outlast the generation.
        if (large)
            Database::SetCacheKib(Database::kCacheKib);
        // Filled in on failure too, and then it tells how far the steps got, not what the database
        // holds after the rollback.
        counts = {videoCount, articleCount, static_cast<int>(authorField.size()), userCount};
        return ok;
    }

private:
    // Gives 0 to n - 1. The PickFrom overloads index with it, so their lists must not be empty,
    // and the reference they return lives only as long as the list.
    int Pick(int n) { return static_cast<int>(random.bounded(n)); }
    template <typename T> const T &PickFrom(const QVector<T> &list) { return list.at(Pick(list.size())); }
    const QString &PickFrom(const QStringList &list) { return list.at(Pick(list.size())); }

    // Spreads values evenly by magnitude, so small numbers are common and large ones rare. Between
    // 100 and 5000000 a draw of 0.5 gives about 22360, the geometric mean, where an even spread
    // would give some 2.5 million. Low must be above zero for the logarithm.
    qint64 LogUniform(double low, double high)
    {
        return static_cast<qint64>(std::exp(std::log(low) + random.generateDouble() * (std::log(high) - std::log(low))));
    }

    QString Subject(const QString &fieldKey)
    {
        static const QStringList generic{"这件事", "新玩法", "隐藏技能", "小众爱好"};
        // The list is a local copy, which is why the subject is returned by value and not by
        // reference.
        const QStringList list = Subjects().value(fieldKey, generic);
        return PickFrom(list);
    }

    QString Title(const QStringList &templates, const QString &fieldKey)
    {
        // Templates use only some of the three places, so fill them by name.
        QString title = PickFrom(templates);
        // The two subjects are drawn separately and may be the same. All three replacements are
        // drawn even when the template lacks their place, so each title takes the same number of
        // picks.
        return title.replace(QLatin1String("%1"), Subject(fieldKey))
            .replace(QLatin1String("%2"), Subject(fieldKey))
            .replace(QLatin1String("%3"), PickFrom(kPeople));
    }

    // Most items are recent (the programs' default search covers the last
    // days); the rest spread over two years.
    qint64 PublishTime()
    {
        const qint64 day = 86400;
        // Four in ten items fall in the last 7 days. The others are spread evenly over 730 days,
        // which adds a few more to the last week: 0.4 + 0.6 * 7 / 730 is about 41 percent. 730
        // days are 63072000 seconds, which fits the int cast.
        const qint64 age = random.generateDouble() < 0.4 ? qint64(random.bounded(int(7 * day))) : qint64(random.bounded(int(730 * day)));
        return now - age;
    }

    int Duration()
    {
        static const int bands[][2] = {{8, 60}, {60, 180}, {180, 240}, {240, 300}, {300, 600}, {600, 1500}};
        // The band is picked first, so each gets about a sixth of the videos however wide it is.
        // The upper end is excluded: {180, 240} gives 180 to 239 seconds, and 240 belongs to the
        // next band.
        const auto &band = bands[Pick(6)];
        return band[0] + Pick(band[1] - band[0]);
    }

    // About one video in 40 on platform 6 gets 50 to 300 MiB. The other platforms skip that extra
    // draw, because the platform is tested first.
    qint64 MediaSize(int platform)
    {
        // Platform 6 also carries a few medium-sized files; the rest stay small
        // so end-to-end downloads are quick.
        if (platform == 6 && Pick(40) == 0)
            return LogUniform(50.0 * (1 << 20), 300.0 * (1 << 20));
        // From 16 KiB to 2 MiB, with half of the files below about 181 KiB.
        return LogUniform(16 * 1024, 2 * (1 << 20));
    }

    bool InsertAuthors()
    {
        // Authors per platform, not in total.
        const int perPlatform = small ? 6 : large ? 2000 : 30;
        QSqlQuery insert(Database::Connection());
        insert.prepare(QStringLiteral("INSERT INTO authors (id, platform, name, introduction, tags, home_url) VALUES (?, ?, ?, ?, ?, ?)"));
        // Runs on across platforms: in the small set the first platform gets authors 1 to 6 and
        // the second 7 to 12.
        qint64 id = 1;
        for (const Platform &platform : Vocabulary::Instance().AuthorPlatforms()) {
            const QVector<Field> fields = Vocabulary::Instance().VideoFields(platform.id);
            for (int i = 0; i < perPlatform; ++i, ++id) {
                const Field &field = PickFrom(fields);
                // Values are bound by position in the order of the column list. Executing the
                // query starts the positions over, so the prepared statement serves the next
                // author.
                insert.addBindValue(id);
                insert.addBindValue(platform.id);
                insert.addBindValue(PickFrom(kNicknames) + field.name + PickFrom(kNameSuffixes));
                insert.addBindValue(QStringLiteral("专注%1内容创作，每周更新，欢迎关注").arg(field.name));
                insert.addBindValue(field.name);
                insert.addBindValue(AuthorUrl(platform.id, id));
                if (!insert.exec())
                    return false;
                // InsertItems picks the authors of a platform from this list, and the field beside
                // it decides what they mostly publish.
                authorIds[platform.id].append(id);
                authorField.insert(id, field);
            }
        }
        return true;
    }

    // Expects a query prepared with InsertSql and binds its sixteen values in that column order; a
    // column added there needs a value at the same position here.
    bool InsertItem(QSqlQuery &insert, int kind, int platform, const Field &field, qint64 authorId)
    {
        // Leaves the id of the oversized video free. The large set counts past it, going from
        // 900000 to 900002, and without the skip InsertHugeVideo would meet a taken id.
        if (nextItemId == DemoDataGenerator::kHugeVideoId)
            ++nextItemId;
        const qint64 id = nextItemId++;
        const bool video = kind == kVideo;
        const qint64 plays = LogUniform(100, 5000000);
        insert.addBindValue(id);
        insert.addBindValue(kind);
        insert.addBindValue(platform);
        insert.addBindValue(field.key);
        insert.addBindValue(field.name);
        insert.addBindValue(Title(video ? kVideoTitles : kArticleTitles, field.key));
        // Three labels joined by commas: the field name and two subjects, which can be equal.
        insert.addBindValue(QStringList{field.name, Subject(field.key), Subject(field.key)}.join(','));
        insert.addBindValue(authorId);
        insert.addBindValue(plays);
        // Comments are 1 to 50 per thousand plays and likes, below, 5 to 104. Multiplying before
        // dividing keeps the integer result exact enough: 5000 plays at 20 per thousand give 100
        // comments, while 100 plays at 1 per thousand give 0.
        insert.addBindValue(plays * (1 + Pick(50)) / 1000);
        insert.addBindValue(plays * (5 + Pick(100)) / 1000);
        // Articles store 0 for both duration and media size.
        insert.addBindValue(video ? Duration() : 0);
        insert.addBindValue(PublishTime());
        // About two items in three are marked original.
        insert.addBindValue(Pick(3) == 0 ? 0 : 1);
        insert.addBindValue(video ? MediaSize(platform) : 0);
        insert.addBindValue(video ? VideoUrl(platform, id) : ArticleUrl(platform, id));
        if (video)
            ++videoCount;
        else
            ++articleCount;
        return insert.exec();
    }

    bool InsertItems()
    {
        QSqlQuery insert(Database::Connection());
        insert.prepare(InsertSql());
        const Vocabulary &vocabulary = Vocabulary::Instance();
        const int cataloguePlatforms = vocabulary.CataloguePlatforms().size();
        // The subtraction relies on every catalogue platform also being an author platform; the
        // loop below visits author platforms only.
        const int authorOnlyPlatforms = vocabulary.AuthorPlatforms().size() - cataloguePlatforms;
        // The large set is exactly 1,000,000 videos (with the huge one) and
        // 200,000 articles, spread as evenly as the platforms allow.
        const int authorOnlyTotal = small ? 20 * authorOnlyPlatforms : large ? 29997 : 100 * authorOnlyPlatforms;
        // For the large set this is 1000000 - 1 - 29997 = 970002. The one taken off is the video
        // InsertHugeVideo adds.
        const int videoTotal = small ? 50 * cataloguePlatforms : large ? 1000000 - 1 - authorOnlyTotal : 800 * cataloguePlatforms;
        const int articleTotal = small ? 15 * cataloguePlatforms : large ? 200000 : 100 * cataloguePlatforms;
        // Hands the remainder out one each to the first parts, so the shares add up to the total:
        // 10 over 3 parts gives 4, 3 and 3.
        const auto share = [](int total, int parts, int index) { return total / parts + (index < total % parts ? 1 : 0); };
        int catalogueIndex = 0;
        int authorOnlyIndex = 0;
        for (const Platform &platform : vocabulary.AuthorPlatforms()) {
            const bool catalogue = std::any_of(vocabulary.CataloguePlatforms().cbegin(), vocabulary.CataloguePlatforms().cend(),
                                               [&](const Platform &p) { return p.id == platform.id; });
            const QVector<qint64> &authors = authorIds.value(platform.id);
            const QVector<Field> fields = vocabulary.VideoFields(platform.id);
            // Every field gets videos; authors stick mostly to their own field.
            const int videos = catalogue ? share(videoTotal, cataloguePlatforms, catalogueIndex)
                                         : share(authorOnlyTotal, authorOnlyPlatforms, authorOnlyIndex++);
            // The index moves on here, after the video share above has used it, so both shares of
            // a platform are computed for the same position.
            const int articlesPerPlatform = catalogue ? share(articleTotal, cataloguePlatforms, catalogueIndex++) : 0;
            for (int i = 0; i < videos; ++i) {
                const qint64 author = authors.at(Pick(authors.size()));
                // The first videos go through the fields once, so each field has one if there are
                // enough videos. After that a quarter keep rotating and the others take their
                // author's field.
                const Field &field = i < fields.size() || Pick(4) == 0 ? fields.at(i % fields.size()) : authorField.value(author);
                if (!InsertItem(insert, kVideo, platform.id, field, author))
                    return false;
            }
            const QVector<Field> articleFields = vocabulary.ArticleFields(platform.id);
            for (int i = 0; catalogue && i < articlesPerPlatform; ++i) {
                // Articles rotate through the fields evenly and take any author of the platform,
                // whatever that author's own field.
                if (!InsertItem(insert, kArticle, platform.id, articleFields.at(i % articleFields.size()), PickFrom(authors)))
                    return false;
            }
        }
        return true;
    }

    // Shared by InsertItem and InsertHugeVideo, which both supply values by position, so a change
    // to the columns concerns both.
    static QString InsertSql()
    {
        return QStringLiteral("INSERT INTO items (id, kind, platform, tag_e, tag_c, title, labels, author_id, plays, comments,"
                              " likes, duration, published, is_original, media_size, url)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    }

    // Uses fixed numbers, a fixed date, the platform's first field and its first author. It draws
    // nothing at random, so it does not shift the content of other steps.
    bool InsertHugeVideo()
    {
        const int platform = 6;
        const Field field = Vocabulary::Instance().VideoFields(platform).value(0);
        bool ok = false;
        Database::Run(InsertSql(),
                      {DemoDataGenerator::kHugeVideoId, kVideo, platform, field.key, field.name,
                       QStringLiteral("【4K超清】%1纪录片全集，一次看个够").arg(field.name), field.name,
                       authorIds.value(platform).value(0), 321, 4, 18, 7260,
                       QDateTime(QDate(2019, 3, 1), QTime(20, 0), Qt::OffsetFromUTC, 8 * 3600).toSecsSinceEpoch(), 1,
                       DemoDataGenerator::kHugeVideoSize, VideoUrl(platform, DemoDataGenerator::kHugeVideoId)},
                      &ok);
        // Counted with the ordinary videos, which brings the large set to its full million.
        videoCount += ok ? 1 : 0;
        return ok;
    }

    bool InsertUsers(const QString &account, const QString &password)
    {
        const QString sql = QStringLiteral("INSERT INTO users (id, account, password_hash, vip_num, vip_time, phone,"
                                           " weixin_openid, weixin_name, weixin_image) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // WeChat-only users have no password: an unusable hash keeps the
        // column uniform without allowing an account login.
        const QString noPassword = QStringLiteral("!");
        // The typed null variants store NULL, not an empty text, for a missing account or phone.
        // The member with a password has the account name as phone too.
        const QList<QVariantList> users{
            {1, account, PasswordHash::Make(password), 12, "2027-12-31", account, QVariant(QVariant::String),
             QStringLiteral("Brindlex演示会员"), ""},
            {2, QVariant(QVariant::String), noPassword, 3, "2027-06-30", QVariant(QVariant::String),
             DemoDataGenerator::kWeixinNoPhone, QStringLiteral("微信用户小林"), ""},
            {3, QVariant(QVariant::String), noPassword, 8, "2027-09-30", DemoDataGenerator::kWeixinPhone,
             DemoDataGenerator::kWeixinWithPhone, QStringLiteral("微信用户阿杰"), ""},
        };
        for (const QVariantList &user : users) {
            bool ok = false;
            Database::Run(sql, user, &ok);
            if (!ok)
                return false;
            ++userCount;
        }
        // The demo member already follows the busiest author of a few
        // platforms (two of them behind a platform login), so the
        // followed-authors page has content at once.
        for (int platform : {1, 2, 8, 9}) {
            // Ties go to the lowest author id, so the choice does not depend on the order in which
            // the database returns groups.
            QSqlQuery busiest = Database::Run(
                QStringLiteral("SELECT author_id FROM items WHERE platform = ? AND kind = 2"
                               " GROUP BY author_id ORDER BY COUNT(*) DESC, author_id LIMIT 1"),
                {platform});
            // A platform in this list without any video makes the whole generation fail, so the
            // listed numbers must be ones InsertItems fills.
            if (!busiest.next())
                return false;
            const qint64 author = busiest.value(0).toLongLong();
            bool ok = false;
            // Follows belong to user 1 and are dated as many days back as the platform number, 1
            // to 9 days, which gives them distinct times.
            Database::Run(QStringLiteral("INSERT INTO follows (user_id, author_id, tags, created) VALUES (?, ?, ?, ?)"),
                          {1, author, authorField.value(author).name, now - 86400 * platform}, &ok);
            if (!ok)
                return false;
        }
        return true;
    }

    // Must stay declared before the random generator: members are initialised in declaration
    // order, and the seed is chosen from this flag.
    const bool small;
    const bool large;
    QRandomGenerator random;
    const qint64 now;
    // Item ids start here and go up by one, apart from the skipped one.
    qint64 nextItemId = 1000;
    // Author ids by platform id. Filled by InsertAuthors and only read afterwards.
    QHash<int, QVector<qint64>> authorIds;
    // The field each author was created with, by author id; its size is also the reported author
    // count.
    QHash<qint64, Field> authorField;
    int videoCount = 0;
    int articleCount = 0;
    int userCount = 0;
};

} // namespace

bool DemoDataGenerator::Generate(Size size, const QString &demoAccount, const QString &demoPassword, Counts &counts)
{
    return Generator(size).Run(demoAccount, demoPassword, counts);
}
