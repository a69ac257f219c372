#include "StartUp.h"

#include "BrindlexVideo.h"
#include "UserLogin.h"

#include <QTimer>

StartUp::StartUp(QObject *parent)
    : QObject(parent)
    , m_login(std::make_unique<UserLogin>())
{
    m_login->show();
    connect(m_login.get(), &UserLogin::Send2ShowVideo, this, &StartUp::ShowMain);
    QTimer::singleShot(0, this, &StartUp::MainWindow);
}

// The login window goes first: it may still be waiting in a nested event
// loop of a sign-in while the main window is torn down.
StartUp::~StartUp()
{
    m_login.reset();
    m_mainWindow.reset();
}

BrindlexVideo *StartUp::MainWindow()
{
    if (!m_mainWindow)
        m_mainWindow = std::make_unique<BrindlexVideo>();
    return m_mainWindow.get();
}

void StartUp::ShowMain()
{
    MainWindow()->on_ShowMain();
}
