#pragma once

#include "Comm.h"
#include "TitleBarDrag.h"

#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>

class CheckPhoneCode;
class LeftWidget;
class MyLabel;
class QLabel;
class QTimer;
class RightWidget;

// The main window: a frameless shell with its own title bar (avatar, name,
// support/minimise/maximise/close buttons), the download list on the left and
// the work pages on the right. It also owns the tray icon and watches the
// clipboard for links handed over by other programs.
class BrindlexVideo : public QWidget
{
    Q_OBJECT
public:
    explicit BrindlexVideo(QWidget *parent = nullptr);
    ~BrindlexVideo() override;

    bool eventFilter(QObject *obj, QEvent *e) override;

    // Videos on their way now: entries of the download list that prepare or
    // download, and rows of every result page's running batch that have not
    // ended.
    int RunningDownloads() const;
    // Asks first when videos are on their way ("有N个视频正在下载，确定退出吗？");
    // `alwaysAsk` asks even when none are (the close button without a tray).
    bool ConfirmQuit(bool alwaysAsk = false);
    // Brings the window up for a later start of the program: the main window
    // once signed in, otherwise nothing here (the login window is in front).
    void ShowForSecondStart();
    // Tests see the end of the program instead of it happening; an empty
    // function ends it again.
    static void SetQuitForTests(std::function<void()> quit);

Q_SIGNALS:
    void Send2InsertVideoUrl();

public Q_SLOTS:
    void on_showMainAction();
    void on_exitAppAction();
    void on_showAddVideoUrl();
    void on_ShowMain();
    void BrindlexVideoExit();
    void BrindlexVideoMaxMin();
    void CheckLinkDown();
    void on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
    void ClickQQCustomer();
    void PhoneCodeHide(const QString &phone);
    void ShowRunSummary(int downloaded, int failed);

private:
    void BuildForm();
    QWidget *BuildTitleBar();
    QWidget *BuildBody();
    void SetUpTray();
    void Quit();
    void ShowAvatar(const QString &picture);

    TitleBarDrag drag;
    int maxState = 0;   // flips only through maxLabel
    bool signedIn = false;
    const Comm comm{};
    std::unique_ptr<CheckPhoneCode> phoneCode;
    QSystemTrayIcon *trayIcon = nullptr;

    QWidget *titleBar = nullptr;
    QLabel *brindlexImage = nullptr;
    QLabel *brindlexPhone = nullptr;
    MyLabel *qqButton = nullptr;
    MyLabel *minLabel = nullptr;
    MyLabel *maxLabel = nullptr;
    MyLabel *closeLabel = nullptr;
    LeftWidget *left = nullptr;
    RightWidget *right = nullptr;
};
