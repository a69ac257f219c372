/*
 * Builds the frameless main window and ties its two panels, the tray icon, the clipboard and the
 * way out of the program together. Construction makes the widgets first and connects them
 * afterwards; on_ShowMain then marks the user as signed in, fills in name and avatar, shows the
 * window, restores the list and sets up the tray. A marked clipboard text and the tray's new-task
 * entry both end in Send2InsertVideoUrl, which the left panel answers. The tray's quit entry and
 * the close button without a tray both pass through ConfirmQuit before Quit.
 */
#include "BrindlexVideo.h"

#include "AddVideoUrl.h"
#include "BatchDownload.h"
#include "CheckPhoneCode.h"
#include "ClipboardHandOff.h"
#include "ExcelImportWdiegt.h"
#include "LeftWidget.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "RightWidget.h"
#include "RunSummary.h"
#include "ServiceConfig.h"
#include "SystemTray.h"
#include "Timing.h"
#include "UserSession.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString TitleHover = QStringLiteral("C6C4F7");
const QString Logo = QStringLiteral(":/images/logo.png");
const QString BuiltInPicturePrefix = QStringLiteral(":/images/");

MyLabel *iconButton(const QString &name, QWidget *parent)
{
    auto *button = new MyLabel(parent);
    button->setObjectName(name);
    button->setFixedSize(35, 35);
    return button;
}

// A spacer is no QObject and has no parent; the layout that receives it through addItem owns and
// deletes it.
QSpacerItem *expandingSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

}

BrindlexVideo::BrindlexVideo(QWidget *parent)
    : QWidget(parent)
{
    // Frameless also removes the system's title bar, so the labels connected below and the
    // dragging in eventFilter take over its work.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // Has to run before everything below, which uses titleBar, left, right and the icon labels
    // that it creates.
    BuildForm();

    auto *clipboardTimer = new QTimer(this);
    connect(clipboardTimer, &QTimer::timeout, this, &BrindlexVideo::CheckLinkDown);
    clipboardTimer->start(Timing::values().clipboardTickMs);

    connect(closeLabel, &MyLabel::clicked, this, &BrindlexVideo::BrindlexVideoExit);
    connect(maxLabel, &MyLabel::clicked, this, &BrindlexVideo::BrindlexVideoMaxMin);
    connect(minLabel, &MyLabel::clicked, this, &QWidget::showMinimized);
    connect(qqButton, &MyLabel::clicked, this, &BrindlexVideo::ClickQQCustomer);

    comm.SetLabelIcon(closeLabel, QStringLiteral(":/images/close.png"), TitleHover, QStringLiteral("关闭按钮"));
    comm.SetLabelIcon(qqButton, QStringLiteral(":/images/qq.png"), TitleHover, QStringLiteral("联系QQ客服"));
    comm.SetLabelIcon(minLabel, QStringLiteral(":/images/min.png"), TitleHover, QStringLiteral("缩小按钮"));
    comm.SetLabelIcon(maxLabel, QStringLiteral(":/images/kuang.png"), TitleHover, QStringLiteral("放大按钮"));
    comm.SetRoundImage(brindlexImage, Logo, 50, 50, 25);

    // RightWidget hides itself in its constructor, and Qt does not bring up an explicitly hidden
    // child when its parent is shown.
    left->show();
    right->show();
    connect(this, &BrindlexVideo::Send2InsertVideoUrl, left, &LeftWidget::AddVideoUrlSlots);
    connect(&RunSummary::instance(), &RunSummary::Send2RunEnded, this, &BrindlexVideo::ShowRunSummary);

    // The bar's mouse events arrive in eventFilter. With tracking on, moves arrive even while no
    // button is held, so drag.Move is also called outside a drag.
    titleBar->installEventFilter(this);
    titleBar->setMouseTracking(true);
}

// Defined here and not in the header, because unique_ptr needs the complete CheckPhoneCode type to
// delete it and the header only declares the name.
BrindlexVideo::~BrindlexVideo() = default;

void BrindlexVideo::BuildForm()
{
    setObjectName(QStringLiteral("BrindlexVideoClass"));
    resize(1280, 800);
    setMinimumSize(0, 0);
    setWindowIcon(QIcon(Logo));
    setStyleSheet(QStringLiteral("border-color: #90C3EC;"));
    setWindowTitle(QStringLiteral("Brindlex视频批量下载"));

    auto *gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(1);
    gridLayout->setContentsMargins(1, 1, 1, 1);
    auto *verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    // The stretch factors split the height about 1 to 9: of the 798 pixels inside the margins at
    // the initial size, some 80 go to the title bar.
    verticalLayout->addWidget(BuildTitleBar(), 1);
    verticalLayout->addWidget(BuildBody(), 9);
    gridLayout->addLayout(verticalLayout, 0, 0);
}

QWidget *BrindlexVideo::BuildTitleBar()
{
    titleBar = new QWidget(this);
    // The style sheet below selects by this object name, which keeps the gradient on the bar
    // itself instead of on its child widgets. Renaming one without the other loses the background.
    titleBar->setObjectName(QStringLiteral("widget"));
    titleBar->setStyleSheet(QStringLiteral(
        "#widget{background-color: qlineargradient(spread:pad, x1:0.089, y1:0.08, x2:0.984, y2:0.932, "
        "stop:0 rgba(163, 191, 255, 255), stop:1 rgba(232, 213, 255, 255));}"));

    brindlexImage = new QLabel(titleBar);
    brindlexImage->setObjectName(QStringLiteral("brindlexImage"));
    brindlexImage->setFixedSize(50, 50);

    brindlexPhone = new QLabel(titleBar);
    brindlexPhone->setObjectName(QStringLiteral("brindlexPhone"));
    brindlexPhone->setFixedHeight(30);
    QFont nameFont = brindlexPhone->font();
    nameFont.setPointSize(12);
    brindlexPhone->setFont(nameFont);
    brindlexPhone->setStyleSheet(QStringLiteral("margin-left:5px;"));
    // The label reads its text as HTML, so whatever is set on it has to be escaped first, as
    // on_ShowMain does.
    brindlexPhone->setTextFormat(Qt::RichText);
    brindlexPhone->setWordWrap(true);

    auto *horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->addWidget(brindlexImage);
    horizontalLayout->addWidget(brindlexPhone);
    horizontalLayout->addItem(expandingSpacer());

    qqButton = iconButton(QStringLiteral("qqButton"), titleBar);
    minLabel = iconButton(QStringLiteral("minLabel"), titleBar);
    maxLabel = iconButton(QStringLiteral("maxLabel"), titleBar);
    closeLabel = iconButton(QStringLiteral("closeLabel"), titleBar);
    auto *horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    for (MyLabel *button : {qqButton, minLabel, maxLabel, closeLabel})
        horizontalLayout_2->addWidget(button);

    auto *horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->addLayout(horizontalLayout, 3);
    horizontalLayout_3->addItem(expandingSpacer());
    // addItem takes no stretch factor, so the spacer at index 1 gets its own here. Name, gap and
    // buttons then share the width 3 to 5 to 2.
    horizontalLayout_3->setStretch(1, 5);
    horizontalLayout_3->addLayout(horizontalLayout_2, 2);

    auto *gridLayout_2 = new QGridLayout(titleBar);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(6);
    gridLayout_2->setContentsMargins(11, 11, 11, 11);
    gridLayout_2->addLayout(horizontalLayout_3, 0, 0);
    return titleBar;
}

QWidget *BrindlexVideo::BuildBody()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget_2"));

    left = new LeftWidget(body);
    left->setObjectName(QStringLiteral("left"));
    left->setFixedWidth(400);
    left->setStyleSheet(QStringLiteral("#left{border:3px solid #CBD6D9;}\n"));
    // The import dialog is a parentless tool window that lives as long as
    // the list it fills.
    auto *import = new ExcelImportWdiegt;
    left->AttachImportDialog(import);
    // No parent deletes the dialog, so the end of the list does. `import` is also the context
    // object: should the dialog be gone first, the connection goes with it and nothing is deleted
    // twice.
    connect(left, &QObject::destroyed, import, [import] { delete import; });

    right = new RightWidget(body);
    right->setObjectName(QStringLiteral("right"));
    right->setStyleSheet(QString());

    auto *horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->addWidget(left, 3);
    horizontalLayout_4->addWidget(right, 7);

    auto *gridLayout_3 = new QGridLayout(body);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setSpacing(0);
    gridLayout_3->setContentsMargins(0, 0, 0, 0);
    gridLayout_3->addLayout(horizontalLayout_4, 0, 0);
    return body;
}

bool BrindlexVideo::eventFilter(QObject *obj, QEvent *e)
{
    if (obj != titleBar)
        return QWidget::eventFilter(obj, e);

    bool consumed = false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(e);
        // Other buttons never start a drag; their presses go on to the base class.
        if (mouse->button() == Qt::LeftButton)
            consumed = drag.Press(mouse->pos(), mouse->globalPos());
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(e);
        QPoint offset;
        // The shift to apply comes back through `offset`, which starts as (0, 0). A window at
        // (100, 80) that gets (5, -3) moves to (105, 77), and a null offset leaves it where it is.
        consumed = drag.Move(mouse->pos(), mouse->globalPos(), &offset);
        if (!offset.isNull())
            move(pos() + offset);
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(e);
        // Called for the release of any button; the first argument tells whether it was the left
        // one.
        consumed = drag.Release(mouse->button() == Qt::LeftButton, mouse->pos());
        break;
    }
    default:
        break;
    }
    // True stops the event here, so the title bar does not see it; anything not consumed is left
    // to the base class.
    return consumed || QWidget::eventFilter(obj, e);
}

void BrindlexVideo::on_showMainAction()
{
    show();
}

namespace {

std::function<void()> &QuitForTests()
{
    // Created on the first call and empty until a test sets it.
    static std::function<void()> quit;
    return quit;
}

}

void BrindlexVideo::SetQuitForTests(std::function<void()> quit)
{
    QuitForTests() = std::move(quit);
}

void BrindlexVideo::on_exitAppAction()
{
    if (ConfirmQuit())
        Quit();
}

void BrindlexVideo::Quit()
{
    // An empty function counts as false, so without a test's replacement the event loop ends with
    // exit code 0.
    if (QuitForTests())
        QuitForTests()();
    else
        QApplication::exit(0);
}

int BrindlexVideo::RunningDownloads() const
{
    int running = left->ActiveCount();
    // Every result page owns its batch; counting them here keeps the pages
    // free of any knowledge of quitting.
    for (const BatchDownload *batch : right->findChildren<BatchDownload *>()) {
        // A batch that is not running adds nothing, whatever rows it still holds. With 2 active
        // list entries and one running batch of 10 rows, 4 of them finished, the result is 2 + 6 =
        // 8.
        if (batch->IsRunning())
            running += batch->Progress()->RowCount() - batch->Progress()->FinishedRows();
    }
    return running;
}

// Quitting stops what runs; the partial files stay and resume later, but a
// user who quits from the tray may not know a batch is still on its way.
bool BrindlexVideo::ConfirmQuit(bool alwaysAsk)
{
    const int running = RunningDownloads();
    // The question with the count comes first and returns, so `alwaysAsk` never leads to a second
    // question.
    if (running > 0)
        return Prompt::Question(this, QStringLiteral("提醒"),
                                QStringLiteral("有%1个视频正在下载，确定退出吗？").arg(running));
    if (alwaysAsk)
        return Prompt::Question(this, QStringLiteral("提醒"), QStringLiteral("确定退出程序吗？"));
    return true;
}

void BrindlexVideo::ShowForSecondStart()
{
    if (!signedIn)
        return;
    // show() alone leaves a minimised window minimised, so that state has to be cleared first.
    if (isMinimized())
        showNormal();
    show();
    // raise() only changes the stacking order; the keyboard focus has to be requested separately.
    raise();
    activateWindow();
}

void BrindlexVideo::on_showAddVideoUrl()
{
    emit Send2InsertVideoUrl();
}

void BrindlexVideo::on_ShowMain()
{
    // From now on ShowForSecondStart may bring this window up.
    signedIn = true;
    const UserSession &session = UserSession::instance();
    // The name comes from the service; escaped so it shows as written.
    brindlexPhone->setText(session.username.toHtmlEscaped());
    ShowAvatar(session.w_image);

    // The dialog is kept once created, so a repeated call neither builds a second one nor connects
    // its signal twice.
    if (session.NeedsPhoneBinding() && !phoneCode) {
        phoneCode = std::make_unique<CheckPhoneCode>();
        connect(phoneCode.get(), &CheckPhoneCode::Send2PhoneCodeHide, this, &BrindlexVideo::PhoneCodeHide);
        phoneCode->show();
    }
    show();
    left->RestoreList();
    // The dialog went up first, so the main window now covers it; the window
    // manager does not place or restack it either.
    if (phoneCode && phoneCode->isVisible()) {
        // The dialog has no parent, so move() takes screen coordinates, as frameGeometry() gives
        // them. With the window's centre at (700, 450) and a dialog of 400 by 200, whose own
        // centre is (199, 99), its corner goes to (501, 351).
        phoneCode->move(frameGeometry().center() - phoneCode->rect().center());
        phoneCode->raise();
    }
    SetUpTray();
}

void BrindlexVideo::ShowAvatar(const QString &picture)
{
    // Only paths under the built-in prefix are handled as program resources. Every other text, an
    // empty one included, goes to the network variant.
    if (picture.startsWith(BuiltInPicturePrefix, Qt::CaseSensitive))
        comm.SetRoundImage(brindlexImage, picture, 50, 50, 25);
    else
        comm.SetRoundNetImage(brindlexImage, picture, 50, 50, 25);
}

void BrindlexVideo::SetUpTray()
{
    // on_ShowMain calls this every time it runs; the check keeps it at one icon and one menu.
    if (trayIcon)
        return;
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(QIcon(Logo));
    trayIcon->setToolTip(QStringLiteral("Brindlex视频下载"));
    connect(trayIcon, &QSystemTrayIcon::activated, this, &BrindlexVideo::on_activatedSysTrayIcon);

    // setContextMenu does not take ownership, so the window is made the menu's parent and deletes
    // it.
    auto *trayMenu = new QMenu(this);
    trayMenu->addAction(QStringLiteral("显示主界面"), this, &BrindlexVideo::on_showMainAction);
    trayMenu->addAction(QStringLiteral("创建新任务"), this, &BrindlexVideo::on_showAddVideoUrl);
    trayMenu->addSeparator();
    trayMenu->addAction(QStringLiteral("退出程序"), this, &BrindlexVideo::on_exitAppAction);
    trayIcon->setContextMenu(trayMenu);
    trayIcon->show();
}

// Without a tray there is nowhere to show it; the list and the tables show
// each file's outcome anyway.
void BrindlexVideo::ShowRunSummary(int downloaded, int failed)
{
    // trayIcon is null until on_ShowMain has run, and having the icon object does not mean that
    // the desktop offers a tray.
    if (!trayIcon || !SystemTray::Available())
        return;
    SystemTray::ShowMessage(trayIcon, QStringLiteral("Brindlex视频下载"), RunSummary::Text(downloaded, failed));
}

void BrindlexVideo::BrindlexVideoExit()
{
    // With a tray, closing only hides the window: the program and its downloads go on, and the
    // tray menu or a double click on the icon shows it again.
    if (SystemTray::Available()) {
        hide();
        return;
    }
    // Without a tray a hidden window could not come back, and a minimised one
    // is no way to end the program: the close button offers to quit, and
    // minimises when the user says no.
    if (ConfirmQuit(true))
        Quit();
    else
        showMinimized();
}

void BrindlexVideo::BrindlexVideoMaxMin()
{
    // Each click switches between the two states and swaps the icon to match; 0 stands for normal
    // and 1 for maximised.
    if (maxState == 0) {
        maxState = 1;
        showMaximized();
        comm.SetLabelIcon(maxLabel, QStringLiteral(":/images/shuangmin.png"), TitleHover, QString());
    } else {
        maxState = 0;
        showNormal();
        comm.SetLabelIcon(maxLabel, QStringLiteral(":/images/kuang.png"), TitleHover, QString());
    }
}

void BrindlexVideo::CheckLinkDown()
{
    QClipboard *clipboard = QApplication::clipboard();
    const QString text = clipboard->text();
    if (!ClipboardHandOff::HasMarker(text))
        return;
    // Written back before the signal goes out, so the next tick finds no marker even if the slot
    // runs an event loop of its own. "BRINDLEX_VIDEO:abc" leaves "abc" on the clipboard for
    // whoever reads it next.
    clipboard->setText(ClipboardHandOff::StripMarker(text));
    emit Send2InsertVideoUrl();
}

void BrindlexVideo::on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    // Other kinds of activation are ignored here; the context menu opens through setContextMenu
    // without this slot.
    if (reason == QSystemTrayIcon::DoubleClick)
        show();
}

void BrindlexVideo::ClickQQCustomer()
{
    QDesktopServices::openUrl(QUrl(ServiceConfig::supportLink()));
}

void BrindlexVideo::PhoneCodeHide(const QString &phone)
{
    UserSession::instance().phone = phone;
    // Hidden and not destroyed, because the dialog is the sender of the signal being handled. It
    // also stays non-null, which keeps on_ShowMain from creating another.
    if (phoneCode)
        phoneCode->hide();
}
