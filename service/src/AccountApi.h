#pragma once

#include <QString>

namespace httplib {
class Server;
}
struct ServiceContext;

// Account login, WeChat QR login (with the scan page that stands in for the
// phone app) and phone binding with codes sent to a developer outbox.
class AccountApi
{
public:
    explicit AccountApi(const ServiceContext &context);
    void Register(httplib::Server &server);

    // The member identified by the values every per-user request carries
    // (`phone` and the number sent as `vipTime`), or -1.
    static qint64 MemberId(const QString &phone, const QString &vipNumber);
    // The member with this phone number, or -1.
    static qint64 MemberIdByPhone(const QString &phone);

private:
    const ServiceContext &context;
};
