#pragma once

#include "Comm.h"
#include "LocalService.h"
#include "UserSession.h"

#include <QJsonObject>

// Signs the demo member in against the local service the way the login
// window does, so member requests carry its phone, number and token.
inline bool SignInDemoMember(const LocalService &service)
{
    const Comm comm;
    const QJsonObject reply =
        comm.ParseReplyObject(comm.HttpGet(service.url(QStringLiteral("/user/login.php?username=13800138000&passwd=demo1234"))));
    const QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
    UserSession &session = UserSession::instance();
    session.phone = QStringLiteral("13800138000");
    session.vipNum = UserSession::ParseVipNum(datas.value(QStringLiteral("vipNum")).toVariant().toString());
    session.SetToken(datas.value(QStringLiteral("token")).toString());
    return reply.value(QStringLiteral("state")).toInt() == 1 && !session.Token().isEmpty();
}
