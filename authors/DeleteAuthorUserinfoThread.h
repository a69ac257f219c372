#pragma once

#include "MemberIdentity.h"

#include <QThread>

// Sends one unfollow request and reports the service's message, whatever it says.
class DeleteAuthorUserinfoThread : public QThread
{
    Q_OBJECT
public:
    explicit DeleteAuthorUserinfoThread(QString authorId, QObject *parent = nullptr);

Q_SIGNALS:
    void Send2Mess(QString text);

protected:
    void run() override;

private:
    const QString authorId;
    // The member, taken from the session when the thread is made (GUI thread).
    const MemberIdentity member;
};
