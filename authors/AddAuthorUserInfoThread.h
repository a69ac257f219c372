#pragma once

#include "MemberIdentity.h"

#include <QThread>

// Sends one follow request (author link and chip text) and reports the
// service's message: Send2Error when it refused (state 2), else Send2Wan.
class AddAuthorUserInfoThread : public QThread
{
    Q_OBJECT
public:
    AddAuthorUserInfoThread(QString authorUrl, QString authorTag, QObject *parent = nullptr);

Q_SIGNALS:
    void Send2Error(QString text);
    void Send2Wan(QString mess);

protected:
    void run() override;

private:
    const QString authorUrl;
    const QString authorTag;
    // The member, taken from the session when the thread is made (GUI thread).
    const MemberIdentity member;
};
