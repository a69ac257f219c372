/*
 * Fetches one page of followed authors on its own thread and sorts the reply into an empty page, a
 * failure, or one signal per row.
 */
#include "AddUserAuthorTableThread.h"

#include "AuthorRequests.h"
#include "Comm.h"
#include "UserSession.h"

#include <QDebug>
#include <QJsonArray>

AddUserAuthorTableThread::AddUserAuthorTableThread(int page, QObject *parent)
    : QThread(parent)
    , pageNumber(page)
    , member(UserSession::instance().Member())
{
}

void AddUserAuthorTableThread::run()
{
    const Comm comm;
    const QJsonObject reply =
        comm.ParseReplyObject(comm.HttpPost(AuthorRequests::AuthorPageUrl(), AuthorRequests::AuthorPageBody(pageNumber, member)));
    const QJsonValue mess = reply.value(QStringLiteral("mess"));
    qDebug() << "jsonobject:" << mess;
    const int state = reply.value(QStringLiteral("state")).toInt();
    const QString refusal = reply.value(QStringLiteral("error")).toString();
    const QString text = QStringLiteral("%1").arg(mess.toVariant().toString());
    // State 2 with error no_data, or with none, means an empty page; state 2 with another error
    // falls through to the check for state 1 and is reported as failed.
    if (state == 2 && (refusal.isEmpty() || refusal == QLatin1String("no_data"))) {
        emit Send2Error(text);
        return;
    }
    // An empty list must never stand for a service that did not answer.
    if (state != 1 || !mess.isArray()) {
        // A missing mess or an array has no text to show, so the general message is used.
        emit Send2Failed(mess.isString() && !text.isEmpty() ? text : QStringLiteral("网络错误"));
        return;
    }
    for (const QJsonValue &row : mess.toArray()) {
        qDebug() << "rowItem:" << row;
        emit Send2TableAuthorVideo(row.toObject());
    }
}
