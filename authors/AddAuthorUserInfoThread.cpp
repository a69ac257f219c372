/*
 * Posts one follow request on its own thread and turns the reply into one signal, either
 * Send2Error or Send2Wan.
 */
#include "AddAuthorUserInfoThread.h"

#include "AuthorRequests.h"
#include "Comm.h"
#include "UserSession.h"

#include <QJsonObject>

AddAuthorUserInfoThread::AddAuthorUserInfoThread(QString authorUrl, QString authorTag, QObject *parent)
    : QThread(parent)
    , authorUrl(std::move(authorUrl))
    , authorTag(std::move(authorTag))
    , member(UserSession::instance().Member())
{
}

void AddAuthorUserInfoThread::run()
{
    const Comm comm;
    const QJsonObject reply = comm.ParseReplyObject(
        comm.HttpPost(AuthorRequests::FollowUrl(), AuthorRequests::FollowBody(authorUrl, authorTag, member)));
    // Through QVariant a number in mess becomes text too; QJsonValue::toString would give an empty
    // string for it.
    const QString mess = reply.value(QStringLiteral("mess")).toVariant().toString();
    if (reply.value(QStringLiteral("state")).toInt() == 2)
        emit Send2Error(QStringLiteral("%1").arg(mess));
    else
        emit Send2Wan(mess);
}
