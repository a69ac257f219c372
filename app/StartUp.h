#pragma once

#include <QObject>
#include <memory>

class BrindlexVideo;
class UserLogin;

// The program's first moments: the login window is shown at once, and the
// hidden main window (download list, pages, embedded web view) is built once
// the login window is on screen, so building it does not hold the login
// window back. A sign-in that somehow comes first builds it on the spot.
class StartUp : public QObject
{
    Q_OBJECT
public:
    explicit StartUp(QObject *parent = nullptr);
    ~StartUp() override;

    UserLogin *Login() const { return m_login.get(); }
    // Built on the first turn of the event loop (or by a sign-in); null
    // while it is being built.
    BrindlexVideo *MainWindow();
    bool HasMainWindow() const { return m_mainWindow != nullptr; }
    // A later start of the program asked for the window: the main window once
    // signed in, the login window before.
    void ShowForSecondStart();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowMain();
    void BuildSoon();

    std::unique_ptr<BrindlexVideo> m_mainWindow;
    std::unique_ptr<UserLogin> m_login;
    bool m_building = false;
    bool m_showWhenBuilt = false;
    bool m_buildQueued = false;
};
