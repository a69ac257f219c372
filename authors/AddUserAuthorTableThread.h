#pragma once

#include "MemberIdentity.h"

#include <QJsonObject>
#include <QThread>

// Fetches one page of the member's followed authors and hands each author
// row to the page.
class AddUserAuthorTableThread : public QThread
{
    Q_OBJECT
public:
    explicit AddUserAuthorTableThread(int page, QObject *parent = nullptr);

Q_SIGNALS:
    void Send2TableAuthorVideo(QJsonObject row);
    // The service answered state 2: no authors on that page, with its text.
    void Send2Error(QString text);
    // No usable answer (service unreachable, not JSON, an unknown state, a
    // refusal other than "no data"): "网络错误" or the reply's text.
    void Send2Failed(QString text);

protected:
    void run() override;

private:
    const int pageNumber;
    // The member, taken from the session when the thread is made (GUI thread).
    const MemberIdentity member;
};
