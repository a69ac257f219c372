#pragma once

#include "Comm.h"
#include "TitleBarDrag.h"

#include <QSystemTrayIcon>
#include <QWidget>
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
    void ShowAvatar(const QString &picture);

    TitleBarDrag drag;
    int maxState = 0;   // flips only through maxLabel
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
