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

void RequestParams::Fail(const QString &message)
{
    if (error.isEmpty())
        error = message;
}

QString RequestParams::Text(const char *key, int maxLength)
{
    const QString value = Raw(key);
    if (value.size() > maxLength) {
        Fail(QStringLiteral("参数%1过长").arg(QLatin1String(key)));
        return QString();
    }
    return value;
}

QString RequestParams::RequiredText(const char *key, int maxLength)
{
    const QString value = Text(key, maxLength);
    if (Ok() && value.trimmed().isEmpty())
        Fail(QStringLiteral("缺少参数%1").arg(QLatin1String(key)));
    return value;
}

qint64 RequestParams::Number(const char *key, qint64 min, qint64 max, qint64 fallback)
{
    const QString value = Raw(key).trimmed();
    if (value.isEmpty())
        return fallback;
    bool isNumber = false;
    const qint64 number = value.size() <= 20 ? value.toLongLong(&isNumber) : 0;
    if (!isNumber || number < min || number > max) {
        Fail(QStringLiteral("参数%1必须是%2到%3之间的整数").arg(QLatin1String(key)).arg(min).arg(max));
        return fallback;
    }
    return number;
}

qint64 RequestParams::RequiredNumber(const char *key, qint64 min, qint64 max)
{
    if (Raw(key).trimmed().isEmpty()) {
        Fail(QStringLiteral("缺少参数%1").arg(QLatin1String(key)));
        return min;
    }
    return Number(key, min, max, min);
}
