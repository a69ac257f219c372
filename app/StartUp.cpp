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
    // Its pages may ask the service while they are built, in nested event
    // loops in which the login window works: a sign-in then must wait for
    // this window instead of building a second one.
    if (!m_mainWindow && !m_building) {
        m_building = true;
        auto window = std::make_unique<BrindlexVideo>();
        m_building = false;
        m_mainWindow = std::move(window);
        if (m_showWhenBuilt)
            m_mainWindow->on_ShowMain();
    }
    return m_mainWindow.get();
}

void StartUp::ShowMain()
{
    if (m_building) {
        m_showWhenBuilt = true;
        return;
    }
    MainWindow()->on_ShowMain();
}
