/*
 * Reads values out of a request, checks them and words the first problem for the user. The readers
 * go through Raw, report through Fail and still return some value, so a handler can read
 * everything and test Ok once before using any of it. The request is held by reference and must
 * outlive the object.
 */
#include "RequestParams.h"

#include <httplib.h>

RequestParams::RequestParams(const httplib::Request &req)
    : request(req)
{
}

bool RequestParams::Has(const char *key) const
{
    return request.has_param(key);
}

QString RequestParams::Raw(const char *key) const
{
    return QString::fromStdString(request.get_param_value(key));
}

namespace {

// The programs show `mess` as it comes, so values the user typed are named the
// way the windows name them; values the programs fill in keep their key.
const char *UserLabel(const char *key)
{
    static const struct { const char *key; const char *label; } labels[] = {
        {"username", "帐号"}, {"passwd", "密码"}, {"phone", "手机号"}, {"verification", "验证码"},
        {"url", "视频链接"}, {"authorUrl", "作者链接"}, {"authorTag", "标签"}, {"search", "搜索词"},
        {"count", "播放量"}, {"commentsCount", "评论量"}, {"linkNum", "点赞量"},
        {"str_time", "开始时间"}, {"end_time", "结束时间"},
    };
    for (const auto &entry : labels)
        if (qstrcmp(entry.key, key) == 0)
            return entry.label;
    return nullptr;
}

QString Name(const char *key)
{
    const char *label = UserLabel(key);
    return label ? QString::fromUtf8(label) : QStringLiteral("参数") + QLatin1String(key);
}

} // namespace

void RequestParams::Fail(const QString &message)
{
    // Later problems are dropped, so the order in which a handler reads decides which one the user
    // sees.
    if (error.isEmpty())
        error = message;
}

void RequestParams::Missing(const char *key)
{
    // Typed values are asked for by their window name; others are reported missing by key.
    Fail((UserLabel(key) ? QStringLiteral("请输入") : QStringLiteral("缺少")) + Name(key));
}

QString RequestParams::Text(const char *key, int maxLength)
{
    const QString value = Raw(key);
    // Counts UTF-16 units. A text that is too long comes back empty, not cut.
    if (value.size() > maxLength) {
        Fail(Name(key) + QStringLiteral("过长"));
        return QString();
    }
    return value;
}

QString RequestParams::RequiredText(const char *key, int maxLength)
{
    const QString value = Text(key, maxLength);
    if (Ok() && value.trimmed().isEmpty())
        Missing(key);
    return value;
}

qint64 RequestParams::Number(const char *key, qint64 min, qint64 max, qint64 fallback)
{
    const QString value = Raw(key).trimmed();
    if (value.isEmpty())
        return fallback;
    bool isNumber = false;
    // The longest qint64, -9223372036854775808, has 20 characters; longer input stays no number,
    // and toLongLong refuses what overflows.
    const qint64 number = value.size() <= 20 ? value.toLongLong(&isNumber) : 0;
    if (!isNumber || number < min || number > max) {
        Fail(Name(key) + QStringLiteral("必须是%1到%2之间的整数").arg(min).arg(max));
        return fallback;
    }
    return number;
}

qint64 RequestParams::RequiredNumber(const char *key, qint64 min, qint64 max)
{
    if (Raw(key).trimmed().isEmpty()) {
        Missing(key);
        // Within the range but no real input: Ok is false by now.
        return min;
    }
    return Number(key, min, max, min);
}
