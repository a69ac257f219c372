#pragma once

#include <QDir>
#include <QString>

// Spreadsheet files made by real spreadsheet programs; see
// fixtures/make_fixtures.py for how each was made.
namespace ImportFixtures {

inline QString Path(const QString &name)
{
    return QDir(QString::fromLocal8Bit(qgetenv("BRINDLEX_SOURCE_DIR"))).filePath(QStringLiteral("tests/import/fixtures/") + name);
}

// The five links of the "links5" files, as the list must receive them.
struct Link {
    const char *link;
    const char *folder;
};
inline const Link Links5[5] = {
    {"https://www.douyin.com/video/7001?a=1&b=2#top", "/tmp/下载/抖音 视频"},
    {"https://www.kuaishou.com/short-video/3x8k", "2021"},
    {"https://www.ixigua.com/6990", ""},
    {"http://example.com/v?id=4&x=%E4%B8%AD#frag", "D:\\视频\\四"},
    {"https://haokan.baidu.com/v?vid=5", "文件夹五"},
};

}
