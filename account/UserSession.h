#pragma once

#include "MemberIdentity.h"

#include <QString>

// The signed-in user of this process. Filled once at sign-in on the GUI
// thread; afterwards only `phone` changes (after a phone binding). Request
// builders of the other pages read it and send `vipNum` under "vipTime".
class UserSession
{
public:
    static UserSession &instance();

    QString phone;
    qint32 vipNum = 0;
    QString vipTime;
    QString username;
    QString w_image;
    QString weixin_account;

    // A WeChat sign-in that has no phone number bound yet: the main window
    // then offers the phone binding dialog.
    bool NeedsPhoneBinding() const;
    // Who member requests name (phone and VIP number), as a value the
    // engine's request builders take.
    MemberIdentity Member() const { return {phone, vipNum}; }
    // The service sends vipNum as text; anything that is not a base-10
    // number counts as 0.
    static qint32 ParseVipNum(const QString &text);
    // The member token of the sign-in reply, kept in memory only: never in
    // the settings file, never in a debug line. While one is known, every
    // request to the service carries it (Comm adds it). An empty token (a
    // service that issues none) leaves requests as they were.
    void SetToken(const QString &token);
    QString Token() const;

    // Back to the empty state (tests, and a process that signs in anew).
    void Clear();
};
