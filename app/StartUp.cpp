#include "StartUp.h"

#include "BrindlexVideo.h"
#include "UserLogin.h"

#include <QTimer>
#include <QWindow>

namespace {

// A desktop that never reports the login window on screen still gets its
// main window (tray, clipboard watch) this long after the start.
constexpr int LatestBuildMs = 1000;

}

StartUp::StartUp(QObject *parent)
    : QObject(parent)
    , m_login(std::make_unique<UserLogin>())
{
    m_login->show();
    connect(m_login.get(), &UserLogin::Send2ShowVideo, this, &StartUp::ShowMain);
    // The main window's pages wait for the service in nested event loops
    // while they are built; the login window, were it not on screen yet,
    // would come up somewhere in the middle of that. So the build waits for
    // the login window's first expose, or at most a moment for a desktop
    // that never reports one.
    if (QWindow *window = m_login->windowHandle())
        window->installEventFilter(this);
    QTimer::singleShot(LatestBuildMs, this, &StartUp::BuildSoon);
}

bool StartUp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose) {
        const auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->isExposed()) {
            watched->removeEventFilter(this);
            BuildSoon();
        }
    }
    return QObject::eventFilter(watched, event);
}

// On the next turn: the expose is still being handed out, and the window is
// painted right after it.
void StartUp::BuildSoon()
{
    if (m_buildQueued)
        return;
    m_buildQueued = true;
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

void StartUp::ShowForSecondStart()
{
    if (m_mainWindow && m_mainWindow->isVisible()) {
        m_mainWindow->ShowForSecondStart();
        return;
    }
    if (m_login && m_login->isVisible()) {
        m_login->raise();
        m_login->activateWindow();
        return;
    }
    // Signed in, main window hidden in the tray.
    if (m_mainWindow)
        m_mainWindow->ShowForSecondStart();
}
