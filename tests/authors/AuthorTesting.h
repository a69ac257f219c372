#pragma once

#include "Comm.h"
#include "Loading.h"
#include "LocalService.h"
#include "SandboxDir.h"
#include "UserSession.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

// Set-up the author tests share: the member every author request names, and
// the windows the pages open without a parent.
namespace AuthorTesting {

// The member whose phone and VIP number the requests carry.
inline void UseMember()
{
    UserSession::instance().Clear();
    UserSession::instance().phone = QStringLiteral("13800138000");
    UserSession::instance().vipNum = 12;
}

// The first top-level window of type T (dialogs are made without a parent).
template <typename T>
T *TopLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<T *>(widget))
            return window;
    return nullptr;
}

// What the message overlays on screen show now.
inline QStringList OverlayTexts()
{
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *overlay = qobject_cast<Loading *>(widget); overlay && overlay->isVisible())
            texts << overlay->Message();
    return texts;
}

// A working directory with the shipped vocabularies, on the local service,
// with the demo member signed in.
struct MemberSandbox : SandboxDir {
    explicit MemberSandbox(const LocalService &service)
    {
        copyShippedConfig();
        useService(service.baseUrl());
        signedIn = !service.signInDemoMember().isEmpty();
    }
    bool signedIn = false;
};

// The first video of a catalogue listing of the local service.
inline QJsonObject FirstListedVideo(const LocalService &service, const QString &listing)
{
    const Comm comm;
    const QJsonObject reply = comm.ParseReplyObject(comm.HttpGet(service.url(listing)));
    return reply.value("mess").toObject().value("article").toArray().first().toObject();
}

}
