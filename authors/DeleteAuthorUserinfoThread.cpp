#include "DeleteAuthorUserinfoThread.h"

#include "AuthorRequests.h"
#include "Comm.h"
#include "UserSession.h"

#include <QJsonObject>

DeleteAuthorUserinfoThread::DeleteAuthorUserinfoThread(QString authorId, QObject *parent)
    : QThread(parent)
    , authorId(std::move(authorId))
    , member(UserSession::instance().Member())
{
}

void DeleteAuthorUserinfoThread::run()
{
    const Comm comm;
    const QJsonObject reply = comm.ParseReplyObject(comm.HttpPost(AuthorRequests::UnfollowUrl(), AuthorRequests::UnfollowBody(authorId, member)));
    emit Send2Mess(reply.value(QStringLiteral("mess")).toVariant().toString());
}
