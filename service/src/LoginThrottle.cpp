#include "LoginThrottle.h"

#include "Database.h"

#include <QDateTime>

namespace {

qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

int Failures(const char *column, const QString &value)
{
    QSqlQuery query = Database::Run(QStringLiteral("SELECT COUNT(*) FROM login_failures WHERE %1 = ? AND at > ?").arg(QLatin1String(column)),
                                    {value, Now() - LoginThrottle::kWindow});
    return query.next() ? query.value(0).toInt() : 0;
}

} // namespace

namespace LoginThrottle {

QString Refusal(const QString &account, const QString &address)
{
    Database::Run(QStringLiteral("DELETE FROM login_failures WHERE at <= ?"), {Now() - kWindow});
    if (Failures("account", account) >= kPerAccount)
        return QStringLiteral("密码错误次数过多，请15分钟后再试");
    if (Failures("address", address) >= kPerAddress)
        return QStringLiteral("登录失败次数过多，请稍后再试");
    return QString();
}

void RecordFailure(const QString &account, const QString &address)
{
    Database::Run(QStringLiteral("INSERT INTO login_failures (account, address, at) VALUES (?, ?, ?)"), {account, address, Now()});
}

void RecordSuccess(const QString &account)
{
    Database::Run(QStringLiteral("DELETE FROM login_failures WHERE account = ?"), {account});
}

} // namespace LoginThrottle
