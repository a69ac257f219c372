#include "DeleteAuthorUserinfoThread.h"

#include "AuthorRequests.h"
#include "Comm.h"

#include <QJsonObject>

DeleteAuthorUserinfoThread::DeleteAuthorUserinfoThread(QString authorId, QObject *parent)
    : QThread(parent)
    , authorId(std::move(authorId))
{
}

void DeleteAuthorUserinfoThread::run()
{
    const Comm comm;
    const QJsonObject reply = comm.ParseReplyObject(comm.HttpPost(AuthorRequests::UnfollowUrl(), AuthorRequests::UnfollowBody(authorId)));
    emit Send2Mess(reply.value(QStringLiteral("mess")).toVariant().toString());
}
