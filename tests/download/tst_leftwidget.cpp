/*
 * Exercises the download list of LeftWidget: adding, showing, starting, pausing, deleting and
 * finishing entries, singly and as a start-all run. Each test gets a new fixture server, sandbox
 * folder and panel from init, and cleanup takes them down again, while the timings and the prompt
 * answerer are set once for the process. A test scripts replies under "/m/<name>", adds entries by
 * the same name and lets the panel work through the event loop. Results are read from the two list
 * widgets, the saved files, the prompt history and the server's request log, which shows the
 * entries that had a turn and in what order.
 */
#include "AddVideoUrl.h"
#include "DownloadFixture.h"
#include "LeftWidget.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "VideoEndItem.h"
#include "VideoItem.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

using namespace DownloadFixture;

// Speaks the signals of the spreadsheet import dialog, which lives in a
// library of its own and is handed to the panel from outside.
class ImportDialogStandIn : public QWidget
{
    Q_OBJECT
signals:
    // Link, save folder and picture path, in the order InsertVideoItem takes them.
    void Send2VideoUrl(QString, QString, QString);
    void Send2InsertVideoUrl();
    void Send2ZiDongStart();
    void Send2ExcelClearWan(bool);
    void Send2ExcelAutoWanDown(bool);
};

// The download list and its start-all run, against a real analysis service
// and media server.
class TestLeftWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void buttonsOnAnEmptyList_data();
    void buttonsOnAnEmptyList();
    void importDialogDrivesTheList();
    void newEntriesGoOnTop();
    void pastedLinksOnScreenAreLaidOutInOrder();
    void longPasteBuildsEntriesAsTheyComeIntoView();
    void runBuildsAnUnseenEntryWhenItsTurnComes();
    void dialogLinksBecomeEntries();
    void startAllNeedsEntriesAndOneRunAtATime();
    void runDownloadsTopFirst();
    void failedEntryStaysAndRunGoesOn();
    void stopAllThenStartAllResumes();
    void deleteAllDuringRun();
    void deletingAwaitedEntryLetsRunGoOn();
    void clearFinishedKeepsFinishedListAsItWas();
    void entryStartedByHandMovesItself();
    void entryPausedByHandDoesNotHoldTheRun();
    void stopBetweenEntriesStartsNothing();
    void stoppedRunsLateStopPausesNothing();
    void entryAddedOnTopDuringRunGetsOneTurn();

private:
    // Null while a row holds just its link and its entry is not built yet. Row numbers shift when
    // an entry is added on top or leaves the list, so look an entry up again after either.
    VideoItem *Entry(int row) const
    {
        return qobject_cast<VideoItem *>(m_list->itemWidget(m_list->item(row)));
    }
    // Row 0 is the entry that arrived last in the finished list.
    VideoEndItem *Finished(int row) const
    {
        return qobject_cast<VideoEndItem *>(m_done->itemWidget(m_done->item(row)));
    }
    void Add(const QString &name) { m_panel->InsertVideoItem(Link(name), m_sandbox->path(), ":/images/logo.png"); }
    QStringList AnalysedNames() const;
    QList<Prompt::Shown> Boxes() const { return Prompt::History(); }

    // Made in init and deleted in cleanup for each test. The two lists are children of the panel
    // and go with it, so they must not be deleted separately.
    FixtureServer *m_server = nullptr;
    SandboxDir *m_sandbox = nullptr;
    LeftWidget *m_panel = nullptr;
    QListWidget *m_list = nullptr;
    QListWidget *m_done = nullptr;
};

void TestLeftWidget::initTestCase()
{
    // Size probes answer at once here; only a silent server would wait out the limit.
        TimingValues quick = Timing::scaled(100);
        quick.headAttemptMs = 2000;
        Timing::set(quick);
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
}

void TestLeftWidget::init()
{
    // The prompt history outlives a test; without this the tests that count boxes would also count
    // those of earlier ones.
    Prompt::ClearHistory();
    m_server = new FixtureServer;
    ServeAnalysis(*m_server);
    m_sandbox = new SandboxDir;
    // The service address is set before the panel is built, so nothing in the panel can start out
    // with another one.
    m_sandbox->useService(m_server->url());
    m_panel = new LeftWidget;
    m_list = m_panel->findChild<QListWidget *>("VideoList");
    m_done = m_panel->findChild<QListWidget *>("VideoWanList");
}

void TestLeftWidget::cleanup()
{
    // The panel goes first, so that entries still downloading are gone before the folder and the
    // server they use.
    delete m_panel;
    delete m_sandbox;
    delete m_server;
}

QStringList TestLeftWidget::AnalysedNames() const
{
    QStringList names;
    for (const FixtureServer::Request &request : m_server->requests("/get_jiexi.php"))
        names.append(request.query.queryItemValue("url", QUrl::FullyDecoded).section('/', -1));
    return names;
}

// QtTest calls init and cleanup around each data row, so every button meets a new empty panel and
// a cleared prompt history.
void TestLeftWidget::buttonsOnAnEmptyList_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("start all") << "downLink" << "全部下载";
    QTest::newRow("stop all") << "zaiLink" << "全部暂停";
    QTest::newRow("delete all") << "delLink" << "全部删除";
}

void TestLeftWidget::buttonsOnAnEmptyList()
{
    QFETCH(QString, button);
    QFETCH(QString, toolTip);
    auto *label = m_panel->findChild<MyLabel *>(button);
    QCOMPARE(label->toolTip(), toolTip);
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(Boxes().size(), 1);
    QCOMPARE(Boxes().first().title, QString("错误"));
    QCOMPARE(Boxes().first().text, QString("你还没有添加视频哦！！！"));

    auto *tabs = m_panel->findChild<QToolBox *>("toolBox");
    QCOMPARE(tabs->itemText(0), QString("正在下载"));
    QCOMPARE(tabs->itemText(1), QString("已完成"));
    QTest::mouseClick(m_panel->findChild<MyLabel *>("addLink"), Qt::LeftButton);
    QVERIFY(m_panel->LinkDialog() && m_panel->LinkDialog()->isVisible());
    delete m_panel->LinkDialog();
}

void TestLeftWidget::importDialogDrivesTheList()
{
    ImportDialogStandIn import;
    m_panel->AttachImportDialog(&import);
    QTest::mouseClick(m_panel->findChild<MyLabel *>("button1"), Qt::LeftButton);
    QVERIFY(import.isVisible());

    m_server->setReply("/m/a", MediaReply("aaaa"));
    // Switched on before the run starts, so that it already applies when "a" finishes.
    emit import.Send2ExcelClearWan(true);
    emit import.Send2VideoUrl(Link("a"), m_sandbox->path(), ":/images/logo.png");
    QCOMPARE(m_list->count(), 1);
    emit import.Send2ExcelAutoWanDown(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_list->count(), 0, 10000);
    QCOMPARE(m_done->count(), 0); // cleared, not listed
    // Clearing takes away the row, not the downloaded file.
    QVERIFY(QFile::exists(m_sandbox->filePath("a.mp4")));

    emit import.Send2InsertVideoUrl();
    QVERIFY(m_panel->LinkDialog());
    delete m_panel->LinkDialog();
}

void TestLeftWidget::newEntriesGoOnTop()
{
    Add("a");
    Add("b");
    Add("c");
    QCOMPARE(m_list->count(), 3);
    QCOMPARE(Entry(0)->GetVideoUrl(), Link("c"));
    QCOMPARE(Entry(2)->GetVideoUrl(), Link("a"));
    // The fixed row height of 100 is what later tests use to work out which rows are in view.
    QCOMPARE(m_list->item(0)->sizeHint(), QSize(380, 100));
    const QString title = Entry(0)->findChild<QLabel *>("videoTitle")->text();
    QVERIFY(title.endsWith("未开始"));
    // The label is a time followed by the state. Cutting the three characters of "未开始" leaves the
    // time, and the double colon in the format is how the label writes it.
    QVERIFY(QDateTime::fromString(title.chopped(3), "yyyy-MM-dd hh:mm::ss").isValid());
    QVERIFY(m_server->requests().isEmpty()); // nothing starts by itself
}

// A paste arrives as one burst while the list is on screen: every entry is
// there at once, and on the next turn each sits in its own row, newest on top.
void TestLeftWidget::pastedLinksOnScreenAreLaidOutInOrder()
{
    m_panel->resize(400, 700);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    Add("old");
    // Waits until the first entry is laid out, so that the 40 links after it form a burst of their
    // own.
    QTRY_VERIFY(m_list->isVisible());
    for (int i = 0; i < 40; ++i)
        Add(QString("burst%1").arg(i));
    // Checked before the event loop turns again: 40 new rows and the old one exist at once, though
    // not yet in their final places.
    QCOMPARE(m_list->count(), 41);
    QCOMPARE(Entry(0)->GetVideoUrl(), Link("burst39"));
    QCOMPARE(Entry(40)->GetVideoUrl(), Link("old"));

    QTRY_VERIFY(m_list->isVisible() && Entry(0)->isVisible());
    for (int row = 0; row < m_list->count(); ++row) {
        QVERIFY(Entry(row)->findChild<QLabel *>("videoTitle"));
        // Compares the widget's place with the rectangle of its row. An entry left at a stale
        // position would cover a neighbour although the list order is right.
        QCOMPARE(Entry(row)->geometry().topLeft(), m_list->visualItemRect(m_list->item(row)).topLeft());
        QCOMPARE(Entry(row)->height(), 100);
    }
    // A link added later, one at a time, lands on top as before.
    QTest::qWait(10);
    Add("later");
    QTRY_VERIFY(m_list->isVisible());
    QCOMPARE(Entry(0)->GetVideoUrl(), Link("later"));
    QTRY_COMPARE(Entry(1)->geometry().top(), m_list->visualItemRect(m_list->item(1)).top());
}

// Only the entries a user can see are made: rows further down hold their
// link until they are scrolled into view, then show it in their place.
void TestLeftWidget::longPasteBuildsEntriesAsTheyComeIntoView()
{
    m_panel->resize(400, 700);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    // 300 links more than are built straight away. The 300 newest are on top, in rows 0 to 299,
    // and get an entry only when needed.
    const int count = LeftWidget::BuiltAtOnce + 300;
    for (int i = 0; i < count; ++i)
        Add(QString("p%1").arg(i));
    QCOMPARE(m_list->count(), count);
    QTRY_VERIFY(m_list->isVisible() && Entry(0) && Entry(0)->isVisible());
    // Allows for the few rows in view. With fewer than 20 entries above the limit, at least 281 of
    // the rows still hold nothing but their link.
    QVERIFY(m_panel->findChildren<VideoItem *>().size() < LeftWidget::BuiltAtOnce + 20);

    const auto rowsInViewShowTheirLinks = [this, count] {
        const int top = m_list->indexAt(QPoint(1, 1)).row();
        // A row is 100 pixels high, so the viewport height divided by 100 gives the rows below the
        // top one; the minimum keeps the index inside the list at its end.
        const int bottom = qMin(count - 1, top + m_list->viewport()->height() / 100);
        QVERIFY(top >= 0);
        for (int row = top; row <= bottom; ++row) {
            QVERIFY2(Entry(row), qPrintable(QString("row %1 has no entry").arg(row)));
            // Newest on top turns the order round: row 0 holds the link numbered count - 1 and the
            // last row holds p0.
            QCOMPARE(Entry(row)->GetVideoUrl(), Link(QString("p%1").arg(count - 1 - row)));
            QCOMPARE(Entry(row)->geometry().topLeft(), m_list->visualItemRect(m_list->item(row)).topLeft());
        }
    };
    rowsInViewShowTheirLinks();
    // Row 150 holds link number BuiltAtOnce + 149, past those built at once, so its entry can come
    // only from the scrolling.
    m_list->scrollToItem(m_list->item(150));
    QTRY_VERIFY(Entry(150));
    rowsInViewShowTheirLinks();
    m_list->scrollToBottom();
    QTRY_VERIFY(Entry(count - 1));
    rowsInViewShowTheirLinks();
    QCOMPARE(Entry(count - 1)->GetVideoUrl(), Link("p0"));

    // Deleting has to take the rows without an entry too, and a link added afterwards must be
    // built as in a new list.
    m_panel->AllVideoDel();
    QCOMPARE(m_list->count(), 0);
    Add("after");
    QTRY_VERIFY(Entry(0));
    QCOMPARE(Entry(0)->GetVideoUrl(), Link("after"));
}

// A run walks the list top first, the rows nobody has looked at included.
void TestLeftWidget::runBuildsAnUnseenEntryWhenItsTurnComes()
{
    // The walk rests between entries long enough to be stopped after the first.
    const TimingValues quick = Timing::values();
    TimingValues slowPacing = quick;
    slowPacing.pacingMs = 3000;
    Timing::set(slowPacing);
    // Uses up the whole allowance of entries built at once, so the next link gets none. The panel
    // is not shown in this test, so coming into view cannot build it either.
    for (int i = 0; i < LeftWidget::BuiltAtOnce; ++i)
        Add(QString("old%1").arg(i));
    const QByteArray body = Media(5000, 3);
    m_server->setReply("/m/new", MediaReply(body));
    Add("new");
    QVERIFY(!Entry(0)); // not on screen, past the first links of the burst
    QVERIFY(Entry(1));

    m_panel->AllVideoDwon();
    QTRY_COMPARE_WITH_TIMEOUT(m_done->count(), 1, 10000);
    // Falls into the three-second rest after the first entry, before the walk reaches the old
    // ones.
    m_panel->AllVideoStop();
    // The timing values are global, so the quick ones are put back for the tests that follow.
    Timing::set(quick);
    QCOMPARE(Finished(0)->GetVideoUrl(), Link("new"));
    QCOMPARE(FileSha(m_sandbox->filePath("new.mp4")), Sha(body));
    QCOMPARE(AnalysedNames(), QStringList{"new"});
    QCOMPARE(m_list->count(), LeftWidget::BuiltAtOnce);
}

void TestLeftWidget::dialogLinksBecomeEntries()
{
    m_panel->AddVideoUrlSlots();
    AddVideoUrl *dialog = m_panel->LinkDialog();
    QVERIFY(dialog && dialog->isVisible());
    dialog->findChild<QTextEdit *>("videoFileUrl")->setPlainText(Link("a") + "\n" + Link("b"));
    dialog->findChild<QLineEdit *>("fileCode")->setText(m_sandbox->path());
    dialog->insertButton();
    QCOMPARE(m_list->count(), 2);
    QCOMPARE(Entry(0)->GetVideoUrl(), Link("b"));
    // The folder was typed without a closing slash; the entry keeps it with one.
    QCOMPARE(Entry(0)->GetSaveDir(), m_sandbox->path() + "/");
    delete dialog;
}

void TestLeftWidget::startAllNeedsEntriesAndOneRunAtATime()
{
    m_panel->AllVideoDwon();
    QCOMPARE(Boxes().size(), 1);
    QCOMPARE(Boxes().last().text, QString("你还没有添加视频哦！！！"));

    FixtureServer::Reply stalled = MediaReply("x");
    // With no answer the entry can neither finish nor fail, so the run is surely still on when the
    // second start comes.
    stalled.neverAnswer = true;
    m_server->setReply("/m/a", stalled);
    Add("a");
    m_panel->AllVideoDwon();
    m_panel->AllVideoDwon();
    // One box from the empty list and one from the second start; the start in between shows none.
    QCOMPARE(Boxes().size(), 2);
    QCOMPARE(Boxes().last().text, QString("视频正在下载哦，请暂停后在重新下载"));
    m_panel->AllVideoStop();
    QVERIFY(!m_panel->IsRunning());
}

void TestLeftWidget::runDownloadsTopFirst()
{
    QMap<QString, QByteArray> bodies;
    for (const QString name : {"a", "b", "c"}) {
        // The character code changes both length and content: "a" is 97, which gives 300097 bytes.
        // Files saved under each other's names would therefore not match.
        bodies[name] = Media(300000 + name.at(0).unicode(), name.at(0).unicode());
        m_server->setReply("/m/" + name, MediaReply(bodies[name]));
        Add(name);
    }
    m_panel->AllVideoDwon();
    QTRY_COMPARE_WITH_TIMEOUT(m_done->count(), 3, 15000);
    QCOMPARE(m_list->count(), 0);
    // Added as a, b, c with the newest on top, so the walk from the top meets c first.
    QCOMPARE(AnalysedNames(), (QStringList{"c", "b", "a"}));
    for (const QString &name : bodies.keys())
        QCOMPARE(FileSha(m_sandbox->filePath(name + ".mp4")), Sha(bodies[name]));
    // Finished entries go on top of "已完成" too.
    QCOMPARE(Finished(0)->GetVideoUrl(), Link("a"));
    QCOMPARE(Finished(0)->findChild<QLabel *>("videoTitle")->text(), QString("a"));
    QTRY_VERIFY(!m_panel->IsRunning());
}

void TestLeftWidget::failedEntryStaysAndRunGoesOn()
{
    const QByteArray good = Media(200000, 1);
    m_server->setReply("/m/good", MediaReply(good));
    FixtureServer::Reply missing = MediaReply("gone");
    missing.status = 404;
    m_server->setReply("/m/bad", missing);
    Add("good");
    Add("bad");
    // The server has no analysis for this link. It is on top, followed by "bad" and then "good",
    // so "good" can finish only if the run got past two different failures.
    m_panel->InsertVideoItem("http://unknown/1", m_sandbox->path(), ":/images/logo.png");

    m_panel->AllVideoDwon();
    QTRY_VERIFY_WITH_TIMEOUT(!m_panel->IsRunning(), 15000);
    QCOMPARE(m_done->count(), 1);
    QCOMPARE(Finished(0)->GetVideoUrl(), Link("good"));
    QCOMPARE(FileSha(m_sandbox->filePath("good.mp4")), Sha(good));
    QCOMPARE(m_list->count(), 2);
    // "good" has left the list, so the two failed entries are now rows 0 and 1, each with its own
    // reason.
    QCOMPARE(Entry(0)->findChild<QLabel *>("VideoState")->text(), QString("解析失败"));
    QCOMPARE(Entry(1)->findChild<QLabel *>("VideoState")->text(), QString("服务器错误 404"));
    QVERIFY(Entry(1)->IsFailed());
}

void TestLeftWidget::stopAllThenStartAllResumes()
{
    // Every try of "b" in the first run drops at the same byte (the server
    // ignores Range then): a failed entry with a partial file that the next
    // run resumes. "a" hangs until the run is stopped.
    const QByteArray a = Media(250000, 1);
    const QByteArray b = Media(900000, 2);
    std::atomic_bool stall{true};
    m_server->setHandler("/m/a", [&](const FixtureServer::Request &request) {
        FixtureServer::Reply reply = MediaReply(a);
        // Only the GET hangs. The size probe is still answered, so the entry gets as far as
        // downloading.
        reply.neverAnswer = stall && request.method == "GET";
        return reply;
    });
    m_server->setHandler("/m/b", [&](const FixtureServer::Request &request) {
        FixtureServer::Reply reply = MediaReply(b);
        if (request.method == "GET" && stall) {
            reply.dropAfter = 400000;
            // A try that gained ground would not count against the entry. Sending from byte 0
            // again makes each try end at 400000, so the tries run out and the entry fails.
            reply.ignoreRange = true;
        }
        return reply;
    });
    Add("a");
    Add("b");

    m_panel->AllVideoDwon();
    // "b" was added last and is row 0, which makes "a" row 1.
    QTRY_VERIFY_WITH_TIMEOUT(Entry(1)->IsDownloading(), 10000); // "b" failed, the run reached "a"
    QCOMPARE(Entry(0)->GetVideoUrl(), Link("b"));
    QVERIFY(Entry(0)->IsFailed());
    QCOMPARE(QFileInfo(m_sandbox->filePath("b.mp4.part")).size(), qint64(400000));

    m_panel->AllVideoStop();
    QTRY_VERIFY(!Entry(1)->IsDownloading());
    QCOMPARE(Entry(1)->findChild<QLabel *>("VideoState")->text(), QString("已暂停"));
    QVERIFY(!m_panel->IsRunning());

    stall = false;
    m_panel->AllVideoDwon();
    QTRY_COMPARE_WITH_TIMEOUT(m_done->count(), 2, 15000);
    // The new run asks from the 400000 bytes in the partial file onwards, so 500000 of the 900000
    // are left to fetch.
    QCOMPARE(m_server->requests("/m/b").last().headers.value("range"), QByteArray("bytes=400000-"));
    QCOMPARE(FileSha(m_sandbox->filePath("a.mp4")), Sha(a));
    QCOMPARE(FileSha(m_sandbox->filePath("b.mp4")), Sha(b));
}

void TestLeftWidget::deleteAllDuringRun()
{
    FixtureServer::Reply stalled = MediaReply("x");
    stalled.neverAnswer = true;
    m_server->setHandler("/m/a", [stalled](const FixtureServer::Request &r) {
        return r.method == "HEAD" ? MediaReply("x") : stalled;
    });
    m_server->setReply("/m/done", MediaReply("finished before"));
    Add("done");
    // Puts a row into the finished list beforehand, to show that deleting all leaves that list
    // alone.
    Entry(0)->click_video();
    QTRY_COMPARE_WITH_TIMEOUT(m_done->count(), 1, 10000);
    Add("b");
    Add("a");

    m_panel->AllVideoDwon();
    QTRY_VERIFY_WITH_TIMEOUT(Entry(0)->IsDownloading(), 10000);
    m_panel->AllVideoDel();
    QCOMPARE(m_list->count(), 0);
    QCOMPARE(m_done->count(), 1);
    QVERIFY(!m_panel->IsRunning());
    // Gives a run that had not really ended the time to move on to "b"; the request log below
    // would then name it.
    QTest::qWait(100);
    QCOMPARE(AnalysedNames(), (QStringList{"done", "a"}));
    QVERIFY(Boxes().isEmpty());
}

void TestLeftWidget::deletingAwaitedEntryLetsRunGoOn()
{
    FixtureServer::Reply stalled = MediaReply("x");
    stalled.neverAnswer = true;
    m_server->setHandler("/m/a", [stalled](const FixtureServer::Request &r) {
        return r.method == "HEAD" ? MediaReply("x") : stalled;
    });
    const QByteArray b = Media(100000, 3);
    m_server->setReply("/m/b", MediaReply(b));
    Add("b");
    Add("a");

    m_panel->AllVideoDwon();
    QTRY_VERIFY_WITH_TIMEOUT(Entry(0)->IsDownloading(), 10000);
    // "a" would never end by itself, so the run can go on only if it notices that the entry it
    // waits for is gone.
    Entry(0)->onDelTaskBoxContextMenuEvent();
    // The deleted entry shows in "已完成"; the run goes on with "b".
    QTRY_COMPARE_WITH_TIMEOUT(m_done->count(), 2, 10000);
    QCOMPARE(m_list->count(), 0);
    QCOMPARE(Finished(1)->GetVideoUrl(), Link("a"));
    QCOMPARE(Finished(0)->GetVideoUrl(), Link("b"));
    QCOMPARE(FileSha(m_sandbox->filePath("b.mp4")), Sha(b));
    QTRY_VERIFY(!m_panel->IsRunning());
}

void TestLeftWidget::clearFinishedKeepsFinishedListAsItWas()
{
    m_server->setReply("/m/a", MediaReply("aaaa"));
    m_server->setReply("/m/b", MediaReply("bbbb"));
    Add("a");
    Entry(0)->click_video();
    QTRY_COMPARE_WITH_TIMEOUT(m_done->count(), 1, 10000);

    // Switched on after "a" is already listed: the setting concerns entries that finish from now
    // on and does not empty the list.
    m_panel->ExecClearWan(true);
    Add("b");
    m_panel->AllVideoDwon();
    QTRY_COMPARE_WITH_TIMEOUT(m_list->count(), 0, 10000);
    QCOMPARE(m_done->count(), 1);
    QCOMPARE(Finished(0)->GetVideoUrl(), Link("a"));
    QVERIFY(QFile::exists(m_sandbox->filePath("b.mp4")));
}

void TestLeftWidget::entryStartedByHandMovesItself()
{
    const QByteArray a = Media(123456, 9);
    m_server->setReply("/m/a", MediaReply(a));
    Add("a");
    Add("b");
    Entry(1)->click_video();
    QTRY_COMPARE_WITH_TIMEOUT(m_done->count(), 1, 10000);
    QCOMPARE(m_list->count(), 1);
    QCOMPARE(Entry(0)->GetVideoUrl(), Link("b"));
    VideoEndItem *done = Finished(0);
    QCOMPARE(done->GetSaveDir(), m_sandbox->path() + "/");
    // 123456 / 1024 is 120.56, and the label shows it cut to 120, not rounded to 121.
    QCOMPARE(done->findChild<QLabel *>("FileSize")->text(), QString("120 K"));
    QVERIFY(QDateTime::fromString(done->findChild<QLabel *>("DownTime")->text(), "yyyy-MM-dd hh:mm::ss").isValid());
}

namespace {

// The "a" media answers its GET only after a while, so a run waits on it.
void ServeSlowly(FixtureServer &server, const QString &path, const QByteArray &body, int delayMs)
{
    // Body and delay are captured by value, because the server calls the handler after this
    // function has returned. The size probe is not delayed.
    server.setHandler(path, [body, delayMs](const FixtureServer::Request &request) {
        FixtureServer::Reply reply = MediaReply(body);
        if (request.method == "GET")
            reply.delayMs = delayMs;
        return reply;
    });
}

}

void TestLeftWidget::entryPausedByHandDoesNotHoldTheRun()
{
    FixtureServer::Reply stalled = MediaReply("x");
    stalled.neverAnswer = true;
    m_server->setHandler("/m/a", [stalled](const FixtureServer::Request &r) {
        return r.method == "HEAD" ? MediaReply("x") : stalled;
    });
    const QByteArray b = Media(100000, 4);
    m_server->setReply("/m/b", MediaReply(b));
    Add("b");
    Add("a");

    m_panel->AllVideoDwon();
    QTRY_VERIFY_WITH_TIMEOUT(Entry(0)->IsDownloading(), 10000);
    // The reply to "a" never comes, so the run must take the pause as the end of this turn;
    // otherwise "b" would never start.
    Entry(0)->click_video(); // the user pauses "a" with its own button
    QTRY_COMPARE_WITH_TIMEOUT(m_done->count(), 1, 10000);
    QCOMPARE(Finished(0)->GetVideoUrl(), Link("b"));
    QTRY_VERIFY(!m_panel->IsRunning());
    // Unlike a deleted entry, a paused one stays in the list.
    QCOMPARE(m_list->count(), 1);
    QVERIFY(!Entry(0)->IsDownloading());
}

void TestLeftWidget::stopBetweenEntriesStartsNothing()
{
    const TimingValues quick = Timing::values();
    TimingValues slowPacing = quick;
    slowPacing.pacingMs = 1500;
    Timing::set(slowPacing);
    m_server->setReply("/m/a", MediaReply("aaaa"));
    m_server->setReply("/m/b", MediaReply("bbbb"));
    Add("b");
    Add("a");

    m_panel->AllVideoDwon();
    QTRY_COMPARE_WITH_TIMEOUT(m_done->count(), 1, 10000); // "a" is done; the walk pauses
    m_panel->AllVideoStop();
    // Longer than the 1500 ms rest, so a next step still pending after the stop would have started
    // "b" by now.
    QTest::qWait(2000);
    Timing::set(quick);
    QCOMPARE(AnalysedNames(), QStringList{"a"});
    QCOMPARE(Entry(0)->findChild<QLabel *>("VideoState")->text(), QString("未开始"));
}

void TestLeftWidget::stoppedRunsLateStopPausesNothing()
{
    const QByteArray a = Media(200000, 5);
    // The 600 ms hold keeps "a" in the downloading state long enough for the stop to meet it
    // there.
    ServeSlowly(*m_server, "/m/a", a, 600);
    Add("a");
    m_panel->AllVideoDwon();
    QTRY_VERIFY_WITH_TIMEOUT(Entry(0)->IsDownloading(), 10000);
    // Stop all and, at once, the user starts the entry by hand; the stopped
    // walk's own stop request for it is still on its way.
    m_panel->AllVideoStop();
    QVERIFY(!Entry(0)->IsDownloading());
    // If the old walk's stop reached this second download, the entry would pause again and the
    // finished list would stay empty until the timeout.
    Entry(0)->click_video();
    QTRY_COMPARE_WITH_TIMEOUT(m_done->count(), 1, 10000);
    QCOMPARE(FileSha(m_sandbox->filePath("a.mp4")), Sha(a));
}

void TestLeftWidget::entryAddedOnTopDuringRunGetsOneTurn()
{
    // The 800 ms hold leaves time to add "n" while the run still waits for "a".
    ServeSlowly(*m_server, "/m/a", Media(150000, 6), 800);
    m_server->setReply("/m/b", MediaReply(Media(1000, 7)));
    m_server->setReply("/m/n", MediaReply(Media(1000, 8)));
    Add("b");
    Add("a");
    m_panel->InsertVideoItem("http://unknown/f", m_sandbox->path(), ":/images/logo.png"); // fails at once

    m_panel->AllVideoDwon();
    QTRY_VERIFY_WITH_TIMEOUT(Entry(1)->IsDownloading(), 10000); // "f" failed, the run is at "a"
    // The rows are now n, f, a, b from the top. Going on by row number alone would miss "n" or
    // repeat an entry.
    Add("n");
    QTRY_VERIFY_WITH_TIMEOUT(!m_panel->IsRunning(), 15000);
    // "n" had its turn after "a"; the failed "f" above it was not tried again.
    QCOMPARE(AnalysedNames(), (QStringList{"f", "a", "n", "b"}));
    // "a", "n" and "b" are finished; the one row left is the failed "f".
    QCOMPARE(m_done->count(), 3);
    QCOMPARE(m_list->count(), 1);
    QVERIFY(Entry(0)->IsFailed());
}

QTEST_MAIN(TestLeftWidget)
#include "tst_leftwidget.moc"
