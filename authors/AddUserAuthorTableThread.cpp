#include "AddUserAuthorTableThread.h"

#include "AuthorRequests.h"
#include "Comm.h"

#include <QDebug>
#include <QJsonArray>

AddUserAuthorTableThread::AddUserAuthorTableThread(int page, QObject *parent)
    : QThread(parent)
    , pageNumber(page)
{
}

void AddUserAuthorTableThread::run()
{
    const Comm comm;
    const QJsonObject reply =
        comm.ParseReplyObject(comm.HttpPost(AuthorRequests::AuthorPageUrl(), AuthorRequests::AuthorPageBody(pageNumber)));
    const QJsonValue mess = reply.value(QStringLiteral("mess"));
    qDebug() << "jsonobject:" << mess;
    if (reply.value(QStringLiteral("state")).toInt() == 2) {
        emit Send2Error(QStringLiteral("%1").arg(mess.toVariant().toString()));
        return;
    }
    for (const QJsonValue &row : mess.toArray()) {
        qDebug() << "rowItem:" << row;
        emit Send2TableAuthorVideo(row.toObject());
    }
}
