/*
 * Tests the main window as a user meets it: clipboard links, title bar, closing and tray, result
 * tables, phone binding, name and picture. init() builds a new sandbox, server and hidden window
 * for every test; most tests then fill UserSession and show the window through ShowMainAs(), or
 * show it directly, and work on child widgets found by object name. Static hooks decide whether a
 * tray exists, answer prompts and count quits. They outlive a single test, so the tests that set
 * them also put them back.
 */
#include "BatchDownload.h"
#include "BrindlexVideo.h"
#include "CheckPhoneCode.h"
#include "FixtureServer.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "RightWidget.h"
#include "RunSummary.h"
#include "SandboxDir.h"
#include "StartUp.h"
#include "SystemTray.h"
#include "Timing.h"
#include "UserLogin.h"
#include "UserSession.h"
#include "WebTestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <memory>

// Receives the addresses the program asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // Has to be a slot, because QDesktopServices calls its handler by method name.
    void open(const QUrl &url) { opened.append(url); }
};

class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void loginWindowOnScreenBeforeMainWindowIsBuilt();
    void clipboardHandOff_data();
    void clipboardHandOff();
    void clipboardHandOffWhileLoginWindowIsOpen();
    void titleBarPressBound_data();
    void titleBarPressBound();
    void closeHidesAndTrayDoubleClickShows();
    void closeWithoutTrayOffersToQuit_data();
    void closeWithoutTrayOffersToQuit();
    void quitAsksWhileVideosDownload();
    void trayMenuEntries();
    void runSummaryInTheTray();
    void maximiseTwiceRestoresNormalLook();
    void resultTablesShowTheDownloadColumns_data();
    void resultTablesShowTheDownloadColumns();
    void smallestWindowKeepsEveryPageWhole();
    void phoneBindingOnlyForWeChatWithoutPhone_data();
    void phoneBindingOnlyForWeChatWithoutPhone();
    void bindingResultUpdatesSessionAndHidesDialog();
    void nameShowsAsWritten();
    void avatarFromWebAddress();
    void supportButtonOpensConfiguredLink();

private:
    void ShowMainAs(const QString &phone, const QString &weixinAccount, const QString &image);
    CheckPhoneCode *VisiblePhoneBinding() const;
    static QList<QWidget *> VisibleLinkDialogs();
    // Ends the whole run when the child is missing. QVERIFY would leave only this helper, and the
    // test would go on with a null pointer.
    template <class T> T *child(const QString &name) const
    {
        T *found = window->findChild<T *>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }

    std::unique_ptr<SandboxDir> sandbox;
    std::unique_ptr<FixtureServer> server;
    std::unique_ptr<BrindlexVideo> window;
    // Set only by a test that needs the login window beside the main one; otherwise null.
    std::unique_ptr<UserLogin> login;
};

void TestMainWindow::initTestCase()
{
    Timing::set(Timing::scaled(20)); // clipboard tick 100 ms
}

// The window comes last: its pages ask the service while they are built, so the server's replies
// and its address in the settings must be ready by then.
void TestMainWindow::init()
{
    sandbox = std::make_unique<SandboxDir>();
    sandbox->copyShippedConfig();
    server = std::make_unique<FixtureServer>();
    ServeSite(*server, {"/toutiao/video.php"});
    sandbox->useService(server->url());
    // The clipboard outlives a test, and the new window's watch would otherwise see the text left
    // by the one before.
    QApplication::clipboard()->clear();
    UserSession::instance().Clear();
    window = std::make_unique<BrindlexVideo>();
}

// The windows go first, because they use the server and the sandbox. Runs after failed tests as
// well, so it has to cope with members that were already reset.
void TestMainWindow::cleanup()
{
    window.reset();
    login.reset();
    // These dialogs have no parent, so deleting the main window doesn't delete them, and they
    // would be counted in the next test.
    qDeleteAll(VisibleLinkDialogs());
    UserSession::instance().Clear();
    server.reset();
    sandbox.reset();
}

// Fills the session before on_ShowMain(), which takes the name, the picture and the need for phone
// binding from it. An empty phone together with a WeChat account brings up the binding dialog.
void TestMainWindow::ShowMainAs(const QString &phone, const QString &weixinAccount, const QString &image)
{
    UserSession &session = UserSession::instance();
    session.phone = phone;
    session.weixin_account = weixinAccount;
    session.username = QStringLiteral("测试用户");
    session.w_image = image;
    window->on_ShowMain();
}

// Looks through the top-level windows, as the main window is not asked for its dialog. A hidden
// dialog counts as none.
CheckPhoneCode *TestMainWindow::VisiblePhoneBinding() const
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<CheckPhoneCode *>(top); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The download list's link entry dialogs are parentless windows.
QList<QWidget *> TestMainWindow::VisibleLinkDialogs()
{
    QList<QWidget *> dialogs;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("AddVideoUrl") && top->isVisible())
            dialogs.append(top);
    }
    return dialogs;
}

namespace {

// Notes what was there when a window first came on screen.
class FirstExpose : public QObject
{
public:
    explicit FirstExpose(std::function<void()> then)
        : m_then(std::move(then))
    {
    }
    // Watches a QWindow, since expose events go to the native window and not to the widget.
    // Returns false so that the event still reaches the window.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *window = qobject_cast<QWindow *>(watched);
        // An expose event is also sent when a window stops being exposed, so isExposed() is
        // checked as well.
        if (!m_seen && event->type() == QEvent::Expose && window && window->isExposed()) {
            // Set before the callback runs, so a further expose event during it can't call it
            // twice.
            m_seen = true;
            m_then();
        }
        return false;
    }
    bool m_seen = false;

private:
    std::function<void()> m_then;
};

}

// The main window's pages ask the service while they are built; the login
// window must not wait for that to appear.
void TestMainWindow::loginWindowOnScreenBeforeMainWindowIsBuilt()
{
    // init() has already built a main window, and the search below would find that one.
    window.reset();
    StartUp startUp;
    QVERIFY(startUp.Login()->isVisible());
    // Built or still being built: either way it would exist as a widget.
    bool builtBeforeShown = true;
    // The flag starts as true and is worked out anew at the first expose, so the test can't pass
    // if this function is not called.
    FirstExpose watch([&] {
        builtBeforeShown = false;
        for (QWidget *widget : QApplication::topLevelWidgets())
            builtBeforeShown = builtBeforeShown || qobject_cast<BrindlexVideo *>(widget);
    });
    // windowHandle() is null until the native window has been created, so the filter can only be
    // installed on a login window that was already shown.
    startUp.Login()->windowHandle()->installEventFilter(&watch);
    QTRY_VERIFY(watch.m_seen);
    QVERIFY(!builtBeforeShown);
    // The main window is built later from the event loop, which this wait keeps running. It must
    // then exist but stay hidden until sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(startUp.HasMainWindow(), 10000);
    QVERIFY(!startUp.MainWindow()->isVisible());
}

// The marker counts only in upper case. Two marked links lead to one dialog with both, and text
// without the marker stays in the clipboard unchanged.
void TestMainWindow::clipboardHandOff_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::newRow("two marked links")
            << "BRINDLEX_VIDEO:https://www.ixigua.com/6950\nBRINDLEX_VIDEO:https://v.douyin.com/e8Yd" << 1
            << "https://www.ixigua.com/6950\nhttps://v.douyin.com/e8Yd";
    QTest::newRow("lower case marker")
            << "brindlex_video:https://www.ixigua.com/6950" << 0 << "brindlex_video:https://www.ixigua.com/6950";
    QTest::newRow("plain link") << "https://www.ixigua.com/6950" << 0 << "https://www.ixigua.com/6950";
}

void TestMainWindow::clipboardHandOff()
{
    QFETCH(QString, text);
    QFETCH(int, requests);
    QFETCH(QString, clipboardAfter);
    QSignalSpy dialogRequests(window.get(), &BrindlexVideo::Send2InsertVideoUrl);
    // The clipboard watch's ticks, counted after the window's own look at the clipboard.
    int ticks = 0;
    // Finds the clipboard timer by what sets it apart: a direct child of the window, repeating,
    // active and with the configured interval. Slots run in the order they were connected, so this
    // count goes up after the window's own slot has run.
    for (QTimer *timer : window->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!timer->isSingleShot() && timer->isActive() && timer->interval() == Timing::values().clipboardTickMs)
            connect(timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    }

    QApplication::clipboard()->setText(text);
    // For the rows that expect no dialog this succeeds at once; the wait for further ticks below
    // is what gives a wrong request time to appear.
    QTRY_COMPARE_WITH_TIMEOUT(dialogRequests.count(), requests, 5000);
    // A tick that saw the text and one after it, which must not open another.
    const int seen = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= seen + 2, 5000);

    QCOMPARE(dialogRequests.count(), requests);
    // The marker has been removed from the clipboard text, so the next tick finds plain links and
    // opens nothing.
    QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
    const QList<QWidget *> dialogs = VisibleLinkDialogs();
    QCOMPARE(dialogs.size(), requests);
    if (requests == 1)
        QCOMPARE(dialogs.first()->findChild<QTextEdit *>(QStringLiteral("videoFileUrl"))->toPlainText(), clipboardAfter);
}

// Links have to be picked up before anyone has signed in, and doing so must not bring up the main
// window.
void TestMainWindow::clipboardHandOffWhileLoginWindowIsOpen()
{
    // As at program start: main window built but hidden, login window showing.
    login = std::make_unique<UserLogin>();
    login->show();
    QSignalSpy dialogRequests(window.get(), &BrindlexVideo::Send2InsertVideoUrl);

    QApplication::clipboard()->setText(QStringLiteral("BRINDLEX_VIDEO:https://www.ixigua.com/6950"));

    QTRY_COMPARE_WITH_TIMEOUT(dialogRequests.count(), 1, 2000);
    QVERIFY(!window->isVisible());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("https://www.ixigua.com/6950"));
}

// The two sides of the limit: a press at x = 1000 starts a drag, one at 1001 does not.
void TestMainWindow::titleBarPressBound_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("drags");
    QTest::newRow("x = 1000") << 1000 << true;
    QTest::newRow("x = 1001") << 1001 << false;
}

void TestMainWindow::titleBarPressBound()
{
    QFETCH(int, x);
    QFETCH(bool, drags);
    window->move(100, 100);
    window->show();
    auto *titleBar = child<QWidget>(QStringLiteral("widget"));
    // A narrower bar would put x = 1001 outside it, and the second row would prove nothing.
    QVERIFY(titleBar->width() > 1001);

    const QPoint local(x, 10);
    const QPoint global = titleBar->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(titleBar, &press);

    // The local point goes from (x, 10) to (x - 30, 30), the same shift of (-30, 20) as in the
    // global position, so both describe one movement.
    const QPoint movedLocal(x - 30, 30);
    QMouseEvent moveEvent(QEvent::MouseMove, movedLocal, global + QPoint(-30, 20), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(titleBar, &moveEvent);

    // A drag takes the window from (100, 100) by (-30, 20) to (70, 120).
    QCOMPARE(window->pos(), drags ? QPoint(70, 120) : QPoint(100, 100));
}

void TestMainWindow::closeHidesAndTrayDoubleClickShows()
{
    // Fixes the answer for the test, so it doesn't depend on whether the desktop has a tray.
    SystemTray::SetAvailableForTests(true);
    ShowMainAs(QStringLiteral("13800138000"), QString(), QStringLiteral(":/images/logo.png"));
    QVERIFY(window->isVisible());

    QTest::mouseClick(child<MyLabel>(QStringLiteral("closeLabel")), Qt::LeftButton);
    QVERIFY(!window->isVisible());

    // A single click and a click for the context menu must leave the window hidden; only the
    // double click below shows it.
    window->on_activatedSysTrayIcon(QSystemTrayIcon::Trigger);
    window->on_activatedSysTrayIcon(QSystemTrayIcon::Context);
    QVERIFY(!window->isVisible());

    window->on_activatedSysTrayIcon(QSystemTrayIcon::DoubleClick);
    QVERIFY(window->isVisible());
    SystemTray::SetAvailableForTests(std::nullopt);
}

// Without a tray a hidden window could never come back: the close button
// asks whether to quit, and minimises when the answer is no.
void TestMainWindow::closeWithoutTrayOffersToQuit_data()
{
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("yes quits") << true;
    QTest::newRow("no minimises") << false;
}

void TestMainWindow::closeWithoutTrayOffersToQuit()
{
    QFETCH(bool, answerYes);
    SystemTray::SetAvailableForTests(false);
    int quits = 0;
    // Counts the quit instead of carrying it out, which would end the test program.
    BrindlexVideo::SetQuitForTests([&quits] { ++quits; });
    Prompt::ClearHistory();
    Prompt::SetAnswerer([answerYes](const Prompt::Shown &) { return answerYes ? QMessageBox::Yes : QMessageBox::No; });
    ShowMainAs(QStringLiteral("13800138000"), QString(), QStringLiteral(":/images/logo.png"));

    QTest::mouseClick(child<MyLabel>(QStringLiteral("closeLabel")), Qt::LeftButton);

    const QList<Prompt::Shown> shown = Prompt::History();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, QStringLiteral("提醒"));
    QCOMPARE(shown.first().text, QStringLiteral("确定退出程序吗？"));
    QCOMPARE(quits, answerYes ? 1 : 0);
    // True for both answers: the counted quit ends nothing, and a minimised window still counts as
    // visible in Qt.
    QVERIFY(window->isVisible());
    QCOMPARE(window->isMinimized(), !answerYes);

    Prompt::SetAnswerer(nullptr);
    // The function set above refers to the local quits, so it must be gone before this test
    // returns.
    BrindlexVideo::SetQuitForTests({});
    SystemTray::SetAvailableForTests(std::nullopt);
}

// Quitting stops the downloads on their way; a user who quits from the tray
// is told how many there are first. Rows of a batch whose analysis never
// answers stay on their way for as long as the test needs.
void TestMainWindow::quitAsksWhileVideosDownload()
{
    FixtureServer::Reply silent;
    silent.neverAnswer = true;
    server->setReply(QStringLiteral("/get_jiexi.php"), silent);
    int quits = 0;
    BrindlexVideo::SetQuitForTests([&quits] { ++quits; });
    bool answerYes = false;
    Prompt::ClearHistory();
    // Holds answerYes by reference, unlike the answerer in closeWithoutTrayOffersToQuit(), because
    // the answer changes during this test.
    Prompt::SetAnswerer([&answerYes](const Prompt::Shown &) { return answerYes ? QMessageBox::Yes : QMessageBox::No; });
    ShowMainAs(QStringLiteral("13800138000"), QString(), QStringLiteral(":/images/logo.png"));

    // Nothing on its way: quitting asks nothing.
    window->on_exitAppAction();
    QCOMPARE(quits, 1);
    QVERIFY(Prompt::History().isEmpty());

    // The right widget becomes the parent and deletes the batch together with the window.
    auto *batch = new BatchDownload(window->findChild<RightWidget *>());
    BatchDownload::Settings settings;
    settings.saveFolder = sandbox->filePath(QStringLiteral("videos"));
    settings.threads = 3;
    // Three rows and three threads: all of them are under way at once, which gives the 3 in the
    // count and in the question.
    batch->Start({{QStringLiteral("一"), QStringLiteral("http://share/a"), {}, {}},
                  {QStringLiteral("二"), QStringLiteral("http://share/b"), {}, {}},
                  {QStringLiteral("三"), QStringLiteral("http://share/c"), {}, {}}},
                 settings);
    QCOMPARE(window->RunningDownloads(), 3);

    // The answer is still no, so the question appears but the number of quits stays at 1.
    window->on_exitAppAction();
    QCOMPARE(quits, 1);
    answerYes = true;
    window->on_exitAppAction();
    QCOMPARE(quits, 2);
    const QList<Prompt::Shown> shown = Prompt::History();
    // Two questions for three calls, since the first call found nothing on its way.
    QCOMPARE(shown.size(), 2);
    for (const Prompt::Shown &box : shown) {
        QCOMPARE(box.title, QStringLiteral("提醒"));
        QCOMPARE(box.text, QStringLiteral("有3个视频正在下载，确定退出吗？"));
    }

    // The held requests end with the server, so the tasks end too.
    batch->StopAll();
    QCOMPARE(window->RunningDownloads(), 0);
    // Ends the requests that are still held. cleanup() resets the pointer again, which does
    // nothing on an empty one.
    server.reset();
    // Waits for the pool's tasks, so none of them is left running when the window and the sandbox
    // are taken down.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    Prompt::SetAnswerer(nullptr);
    BrindlexVideo::SetQuitForTests({});
}

void TestMainWindow::trayMenuEntries()
{
    ShowMainAs(QStringLiteral("13800138000"), QString(), QStringLiteral(":/images/logo.png"));
    // Shown a second time on purpose: the icon and its menu must not be created twice.
    ShowMainAs(QStringLiteral("13800138000"), QString(), QStringLiteral(":/images/logo.png"));
    const QList<QSystemTrayIcon *> trays = window->findChildren<QSystemTrayIcon *>();
    QCOMPARE(trays.size(), 1);
    QCOMPARE(trays.first()->toolTip(), QStringLiteral("Brindlex视频下载"));

    const QList<QAction *> actions = trays.first()->contextMenu()->actions();
    QStringList texts;
    // A separator has no text of its own, so it is written as "-" and its place in the menu is
    // checked too.
    for (const QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, QStringList({"显示主界面", "创建新任务", "-", "退出程序"}));

    QSignalSpy dialogRequests(window.get(), &BrindlexVideo::Send2InsertVideoUrl);
    // The entries are addressed by position, 1 for a new task and 0 for showing the window, in the
    // order just checked.
    actions.at(1)->trigger();
    QCOMPARE(dialogRequests.count(), 1);
    window->hide();
    actions.at(0)->trigger();
    QVERIFY(window->isVisible());
}

// A summary appears only when the main window has been shown, a tray is available and at least one
// download finished or failed. Each of these is taken away once, and the number of recorded
// messages must not change.
void TestMainWindow::runSummaryInTheTray()
{
    QList<QStringList> shown;
    SystemTray::SetMessageRecorderForTests(
        [&shown](const QString &title, const QString &text) { shown.append({title, text}); });
    SystemTray::SetAvailableForTests(true);
    // Before sign-in there is no tray icon to speak through.
    RunSummary::Report(1, 0);
    QVERIFY(shown.isEmpty());

    ShowMainAs(QStringLiteral("13800138000"), QString(), QStringLiteral(":/images/logo.png"));
    RunSummary::Report(3, 1);
    QCOMPARE(shown, QList<QStringList>({{"Brindlex视频下载", "下载完成：成功 3 个，失败 1 个"}}));
    // No successes and no failures means there is nothing to tell, so the count stays at 1.
    RunSummary::Report(0, 0);
    QCOMPARE(shown.size(), 1);

    SystemTray::SetAvailableForTests(false);
    RunSummary::Report(2, 0);
    QCOMPARE(shown.size(), 1);
    SystemTray::SetAvailableForTests(std::nullopt);
    // The recorder refers to the local list, so it is removed before the list goes away.
    SystemTray::SetMessageRecorderForTests({});
}

void TestMainWindow::maximiseTwiceRestoresNormalLook()
{
    window->show();
    auto *maxLabel = child<MyLabel>(QStringLiteral("maxLabel"));
    QCOMPARE(maxLabel->toolTip(), QStringLiteral("放大按钮"));

    QTest::mouseClick(maxLabel, Qt::LeftButton);
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QTest::mouseClick(maxLabel, Qt::LeftButton);
    QVERIFY(!(window->windowState() & Qt::WindowMaximized));

    // Builds the expected picture with the same size and smoothing, because the images are
    // compared pixel by pixel.
    const QImage kuang = QPixmap(QStringLiteral(":/images/kuang.png"))
                                 .scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .toImage();
    QCOMPARE(maxLabel->pixmap(Qt::ReturnByValue).toImage(), kuang);
    QVERIFY(maxLabel->toolTip().isEmpty());
}

void TestMainWindow::resultTablesShowTheDownloadColumns_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("table");
    QTest::newRow("catalogue") << 1 << "tableWidget";
    QTest::newRow("author") << 2 << "tableWidget";
    QTest::newRow("follow") << 4 << "VideoListTableWidget";
}

void TestMainWindow::resultTablesShowTheDownloadColumns()
{
    QFETCH(int, tab);
    QFETCH(QString, table);
    window->resize(1280, 800);
    window->show();
    // Several pages use the same object names, so the search starts at the right widget and then
    // continues inside the current page only.
    auto *tabs = child<RightWidget>(QStringLiteral("right"))->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(tab);
    QWidget *page = tabs->currentWidget();
    // Some pages have a tab widget of their own, with the results on its second tab. Pages without
    // one are left as they are.
    if (auto *inner = page->findChild<QTabWidget *>(QStringLiteral("tabWidget")))
        inner->setCurrentIndex(1);
    auto *results = page->findChild<QTableWidget *>(table);
    QVERIFY(results);
    QTRY_VERIFY(results->isVisible());
    // Handles pending layout events first, so the sizes checked next are the final ones.
    QCoreApplication::processEvents();
    // A page that needed more room would have forced the window to grow, and the column check
    // would then no longer be about this width.
    QCOMPARE(window->size(), QSize(1280, 800));
    // Nothing to scroll sideways, and the three columns inside the view.
    QTRY_VERIFY2(results->horizontalScrollBar()->maximum() == 0,
             qPrintable(QStringLiteral("viewport %1, title %2, columns scrolled %3").arg(results->viewport()->width())
                            .arg(results->horizontalHeader()->sectionSize(0)).arg(results->horizontalScrollBar()->maximum())));
    const QHeaderView *header = results->horizontalHeader();
    // Finds the column by its heading, so the test holds if the order changes. A heading that is
    // missing leaves column equal to columnCount(), which the check after the loop catches.
    for (const QString heading : {QStringLiteral("下载状态"), QStringLiteral("大小"), QStringLiteral("速度")}) {
        int column = 0;
        while (column < results->columnCount() && results->horizontalHeaderItem(column)->text() != heading)
            ++column;
        QVERIFY(column < results->columnCount());
        const int left = header->sectionViewportPosition(column);
        // A column is fully in view when it starts at 0 or later and ends within the viewport: one
        // at 900 with a width of 80 needs a viewport of at least 980.
        QVERIFY2(left >= 0 && left + header->sectionSize(column) <= results->viewport()->width(),
                 qPrintable(QStringLiteral("%1 at %2+%3 in %4").arg(heading).arg(left).arg(header->sectionSize(column))
                                .arg(results->viewport()->width())));
    }
    // The title takes what is left, and is still readable.
    QVERIFY2(header->sectionSize(0) >= 80, qPrintable(QString::number(header->sectionSize(0))));
}

void TestMainWindow::smallestWindowKeepsEveryPageWhole()
{
    window->show();
    // The window's smallest width comes from what its pages need, and fits a
    // 1280 pixel screen (it was 1710 pixels wide).
    const QSize smallest = window->minimumSize();
    QVERIFY2(smallest.width() <= 1280, qPrintable(QString::number(smallest.width())));
    auto *tabs = child<RightWidget>(QStringLiteral("right"))->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    // At the smallest width, and at the usual size, every page has the room
    // its layout needs: no widget is squeezed below its own minimum, so none
    // covers another.
    for (const QSize size : {QSize(smallest.width(), 800), QSize(1280, 800)}) {
        window->resize(size);
        // Starts at tab 1, so the page at index 0 is not measured.
        for (int tab = 1; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QWidget *page = tabs->currentWidget();
            // The layout follows a resize or a tab change through the event loop, so the sizes are
            // checked repeatedly until they fit or time runs out.
            QTRY_VERIFY2(page->width() >= page->minimumSizeHint().width() && page->height() >= page->minimumSizeHint().height(),
                         qPrintable(QStringLiteral("tab %1: %2x%3 < %4x%5").arg(tab).arg(page->width()).arg(page->height())
                                        .arg(page->minimumSizeHint().width()).arg(page->minimumSizeHint().height())));
        }
    }
}

// Binding needs both conditions, a WeChat account and an empty phone number. The other two rows
// drop one of them each.
void TestMainWindow::phoneBindingOnlyForWeChatWithoutPhone_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("weixinAccount");
    QTest::addColumn<bool>("binding");
    QTest::newRow("wechat without phone") << QString() << QStringLiteral("wx_3f9a") << true;
    QTest::newRow("wechat with phone") << QStringLiteral("13800138000") << QStringLiteral("wx_3f9a") << false;
    QTest::newRow("account login") << QStringLiteral("13800138000") << QString() << false;
}

void TestMainWindow::phoneBindingOnlyForWeChatWithoutPhone()
{
    QFETCH(QString, phone);
    QFETCH(QString, weixinAccount);
    QFETCH(bool, binding);

    ShowMainAs(phone, weixinAccount, QStringLiteral(":/images/logo.png"));

    QVERIFY(window->isVisible());
    CheckPhoneCode *dialog = VisiblePhoneBinding();
    // Compares existence in both directions, so a dialog that should not be there fails just like
    // one that is missing.
    QCOMPARE(dialog != nullptr, binding);
    // It bypasses the window manager, so only we can put it over the main window.
    if (dialog)
        QCOMPARE(dialog->frameGeometry().center(), window->frameGeometry().center());
    QCOMPARE(child<QLabel>(QStringLiteral("brindlexPhone"))->text(), QStringLiteral("测试用户"));
}

void TestMainWindow::bindingResultUpdatesSessionAndHidesDialog()
{
    ShowMainAs(QString(), QStringLiteral("wx_3f9a"), QStringLiteral(":/images/logo.png"));
    CheckPhoneCode *dialog = VisiblePhoneBinding();
    QVERIFY(dialog);

    // Emits the dialog's own signal, which skips the SMS code and tests only what the main window
    // does with the result.
    emit dialog->Send2PhoneCodeHide(QStringLiteral("13900139000"));

    QCOMPARE(UserSession::instance().phone, QStringLiteral("13900139000"));
    QVERIFY(!dialog->isVisible());
}

void TestMainWindow::nameShowsAsWritten()
{
    // The name comes from the service and the label renders rich text.
    UserSession::instance().username = QStringLiteral("小<b>明</b> & 朋友");
    UserSession::instance().w_image = QStringLiteral(":/images/logo.png");
    window->on_ShowMain();

    // Turns the label's text into what a user would read. If the name were not escaped, the tags
    // would disappear here and the result would be 小明 & 朋友.
    QTextDocument shown;
    shown.setHtml(child<QLabel>(QStringLiteral("brindlexPhone"))->text());
    QCOMPARE(shown.toPlainText(), QStringLiteral("小<b>明</b> & 朋友"));
}

void TestMainWindow::avatarFromWebAddress()
{
    // At 80 x 60 the picture is neither square nor 50 pixels wide, so the 50 x 50 expected below
    // can only come from scaling.
    QImage square(80, 60, QImage::Format_RGB32);
    square.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "PNG");
    FixtureServer::Reply avatar;
    avatar.body = png;
    avatar.contentType = "image/png";
    server->setReply(QStringLiteral("/avatar/7.png"), avatar);

    ShowMainAs(QStringLiteral("13800138000"), QString(), server->url(QStringLiteral("/avatar/7.png")));

    // Checked without waiting, so the download has to be finished when on_ShowMain() returns, and
    // it may happen only once.
    QCOMPARE(server->requests(QStringLiteral("/avatar/7.png")).size(), 1);
    QCOMPARE(child<QLabel>(QStringLiteral("brindlexImage"))->pixmap(Qt::ReturnByValue).size(), QSize(50, 50));
}

void TestMainWindow::supportButtonOpensConfiguredLink()
{
    const QString link = QStringLiteral("https://support.example.com/chat?uin=42");
    Comm().SetConfigValue(sandbox->settingsFile(), QStringLiteral("/Service/SupportLink"), link);
    UrlCatcher catcher;
    // From here on, https addresses go to the catcher instead of a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");

    QTest::mouseClick(child<MyLabel>(QStringLiteral("qqButton")), Qt::LeftButton);

    // Removed before the comparison, which returns from the test when it fails and would leave the
    // handler pointing at a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.opened, QList<QUrl>({QUrl(link)}));
}

BRINDLEX_WEB_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
