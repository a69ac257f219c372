/*
 * Turns failure reasons into short texts and back, and system error numbers into reasons. Text and
 * FromText share one table, so a changed wording applies to both directions, but a text saved with
 * the old wording would then read back as Interrupted. FromText alone also consults a second
 * table, for wordings that Text does not produce.
 */
#include "FailureReason.h"

#include <cerrno>

namespace {

struct Entry {
    FailureReason reason;
    const char *text;
};

// Texts the batch rows already showed keep their wording.
const Entry Texts[] = {
    {FailureReason::Interrupted, "下载失败，文件未删除"},
    {FailureReason::DiskFull, "磁盘空间不足"},
    {FailureReason::NoPermission, "没有写入权限"},
    {FailureReason::WriteFailed, "写入文件失败"},
    {FailureReason::CannotCreate, "创建文件目录失败"},
    {FailureReason::HttpStatus, "服务器错误"},
    {FailureReason::Network, "网络错误"},
    {FailureReason::Stalled, "网络超时"},
    {FailureReason::NotMedia, "不是视频文件"},
    {FailureReason::SizeLimit, "超过大小限制"},
    {FailureReason::AnalysisFailed, "解析视频错误"},
    {FailureReason::Original, "原创过滤"},
    {FailureReason::AlreadyExists, "视频已存在"},
};

// The download list's own wordings of the same reasons (its entries show
// these texts, and a saved list keeps them).
const Entry ListTexts[] = {
    {FailureReason::AnalysisFailed, "视频地址为空"},
    {FailureReason::AnalysisFailed, "解析失败"},
    {FailureReason::CannotCreate, "请设置下载目录"},
    {FailureReason::CannotCreate, "创建文件打开错误"},
};

}

namespace Failure {

QString Text(FailureReason reason, int status)
{
    if (reason == FailureReason::None)
        return QString();
    for (const Entry &entry : Texts) {
        if (entry.reason != reason)
            continue;
        QString text = QString::fromUtf8(entry.text);
        // Status 404 gives "服务器错误 404"; 0 leaves the bare text.
        if (reason == FailureReason::HttpStatus && status > 0)
            text += QLatin1Char(' ') + QString::number(status);
        return text;
    }
    // A reason without a row falls back to the first entry, so Interrupted has to stay first in
    // the table.
    return QString::fromUtf8(Texts[0].text);
}

FailureReason FromText(const QString &text)
{
    if (text.isEmpty())
        return FailureReason::None;
    for (const Entry &entry : Texts) {
        const QString known = QString::fromUtf8(entry.text);
        // The number varies, so HttpStatus also matches by prefix; the number itself is not
        // returned. The blank in the prefix keeps a longer word with the same beginning from
        // matching.
        if (text == known || (entry.reason == FailureReason::HttpStatus && text.startsWith(known + QLatin1Char(' '))))
            return entry.reason;
    }
    // Going back through Text does not restore these wordings: "请设置下载目录" gives CannotCreate, whose
    // text is "创建文件目录失败".
    for (const Entry &entry : ListTexts) {
        if (text == QString::fromUtf8(entry.text))
            return entry.reason;
    }
    return FailureReason::Interrupted;
}

bool IsSkip(FailureReason reason)
{
    return reason == FailureReason::SizeLimit || reason == FailureReason::Original
           || reason == FailureReason::AlreadyExists;
}

FailureReason FromErrno(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return FailureReason::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return FailureReason::NoPermission;
    // Any other number, 0 included, counts as a failed write, so this is for use after a failure
    // only.
    default:
        return FailureReason::WriteFailed;
    }
}

}
