/*
 * Drives a VideoItem from analysis through transfer to leaving the list, against a fixture server
 * and a sandbox folder. A test typically sets the server's replies, builds the entry with
 * MakeEntry, starts it by button or menu call, and then runs the event loop until a signal arrives
 * or a label changes. Outcomes are read from the Update2List signal, from child widgets found by
 * object name, from the bytes on disk and from the requests the server logged. Server, sandbox and
 * row are made anew around each test, while the timing is set once for the whole run.
 */
#include "DownloadFixture.h"
#include "Prompt.h"
#include "RetryingTransfer.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "VideoItem.h"
#include "httpfile.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QListWidgetItem>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

using namespace DownloadFixture;

// One download entry against a real analysis service and media server.
class TestVideoItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Size probes answer at once here; only a silent server would wait out the limit.
        TimingValues quick = Timing::scaled(100);
        // The override has to follow the scaled copy and come before Timing::set, or the probe
        // limit would stay at its scaled value.
        quick.headAttemptMs = 2000;
        Timing::set(quick);
        // QSignalSpy stores signal arguments as QVariants, so the row pointer carried by
        // Update2List needs a registered meta type before a spy can hand it back.
        qRegisterMetaType<QListWidgetItem *>();
    }
    // Qt Test calls init and cleanup around each test function, and for data-driven tests around
    // each row, so no row sees the files or replies of the one before.
    void init();
    void cleanup();

    void buttonDownloadsAndLeavesTheList();
    void titleCannotLeaveTheFolder();
    void sameTitleGetsItsOwnFile();
    void redirectedMediaShowsItsSize();
    void templateIsSavedAsSpreadsheet();
    // Qt Test pairs the functions by name: the _data function fills the table first, then
    // setupErrors runs once for each row.
    void setupErrors_data();
    void setupErrors();
    void failedAnalysisCanBeRetried();
    void errorStatusFailsAndResumes_data();
    void errorStatusFailsAndResumes();
    void pauseAndResumeSendsRange();
    void finishedEntryIgnoresStart();
    void menuStartStaysUntilScheduler();
    void menuOffersPauseWhileDownloading();
    void progressBeyondFourGiB();
    void restoredPartialShowsItsSizes_data();
    void restoredPartialShowsItsSizes();
    void deletedWhileAnalysing();
    void stopWhileAnalysingHolds();

private:
    VideoItem *MakeEntry(const QString &link, const QString &folder);
    // The label must exist under this object name, since the found pointer is used unchecked.
    // Renaming a label in the entry means changing the tests too.
    QString Text(const char *name) const { return m_entry->findChild<QLabel *>(name)->text(); }
    QString StateStyle() const { return m_entry->findChild<QLabel *>("VideoState")->styleSheet(); }

    FixtureServer *m_server = nullptr;
    SandboxDir *m_sandbox = nullptr;
    // Belongs to the fixture and sits in no list widget; the entry only gets its address, which
    // comes back as the last argument of Update2List.
    QListWidgetItem *m_row = nullptr;
    // A QPointer turns null when the entry is deleted, so a test may delete its entry itself and
    // cleanup still has nothing to delete twice.
    QPointer<VideoItem> m_entry;
};

void TestVideoItem::init()
{
    // The server comes first because the sandbox is given its address. Analysis is served by
    // default; a test wanting another answer replaces the reply for that path.
    m_server = new FixtureServer;
    ServeAnalysis(*m_server);
    m_sandbox = new SandboxDir;
    m_sandbox->useService(m_server->url());
    m_row = new QListWidgetItem;
}

void TestVideoItem::cleanup()
{
    // Runs even after a failed check has returned early from the test. The entry goes first, while
    // the row and the server it was given are still alive. Deleting a null m_entry does nothing,
    // which covers a test that has already deleted it.
    delete m_entry;
    delete m_row;
    delete m_sandbox;
    delete m_server;
}

// Configures the entry but starts nothing. Call it once per test: m_entry remembers only the
// latest entry, so cleanup would not delete an earlier one.
VideoItem *TestVideoItem::MakeEntry(const QString &link, const QString &folder)
{
    m_entry = new VideoItem;
    m_entry->SetVideoUrl(link);
    m_entry->SetSaveDir(folder);
    m_entry->SetVideoImage(":/images/douyin.png");
    m_entry->SetListItem(m_row);
    return m_entry;
}

void TestVideoItem::buttonDownloadsAndLeavesTheList()
{
    // Ten bytes over three MiB: the size label rounds down to whole units, so "3 M" is expected
    // below.
    const QByteArray body = Media(3 * 1048576 + 10);
    m_server->setReply("/m/clip", MediaReply(body));
    VideoItem *entry = MakeEntry(Link("clip"), m_sandbox->path());
    // The spy is connected before the click so that no emission can be missed, and wait then runs
    // the event loop for up to ten seconds.
    QSignalSpy leaving(entry, &VideoItem::Update2List);

    entry->click_video();
    QVERIFY(leaving.wait(10000));
    QCOMPARE(FileSha(m_sandbox->filePath("clip.mp4")), Sha(body));
    const QVariantList values = leaving.first();
    QCOMPARE(values.at(0).toString(), QString("clip"));
    QCOMPARE(values.at(1).toString(), QString("3 M"));
    QCOMPARE(values.at(2).toString(), QString(":/images/douyin.png"));
    QCOMPARE(values.at(3).toString(), Link("clip"));
    // The folder was set without a trailing slash, but the signal reports it with one.
    QCOMPARE(values.at(4).toString(), m_sandbox->path() + "/");
    QCOMPARE(values.at(5).value<QListWidgetItem *>(), m_row);
    QVERIFY(entry->IsFinished());
    QVERIFY(!entry->IsFailed());
    QCOMPARE(Text("VideoSpeed"), QString("100%"));
    QCOMPARE(Text("VideoCountSize"), QString("3 M"));
}

void TestVideoItem::titleCannotLeaveTheFolder()
{
    const QByteArray body = Media(5000);
    // This reply has its fields at the top level, whereas the same-title test wraps them in a
    // "data" object; the entry has to read both shapes.
    m_server->setReply("/get_jiexi.php", FixtureServer::json(
        QJsonDocument(QJsonObject{{"video", m_server->url("/m/x")}, {"title", "../../a/b"}}).toJson()));
    m_server->setReply("/m/x", MediaReply(body));
    QDir(m_sandbox->path()).mkdir("chosen");
    const QString folder = m_sandbox->filePath("chosen");
    VideoItem *entry = MakeEntry(Link("x"), folder);
    QSignalSpy leaving(entry, &VideoItem::Update2List);
    entry->click_video();
    QVERIFY(leaving.wait(10000));
    // Dots and slashes are dropped from "../../a/b", which leaves "ab". The chosen folder lies one
    // level inside the sandbox so that a file escaping upwards by one step would show up in the
    // last check.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"ab.mp4"});
    QCOMPARE(FileSha(folder + "/ab.mp4"), Sha(body));
    QCOMPARE(QDir(m_sandbox->path()).entryList(QDir::Files), QStringList{});
}

void TestVideoItem::sameTitleGetsItsOwnFile()
{
    // Untitled videos and reposts share titles; each entry keeps its video.
    const QByteArray first = Media(2 * 1048576, 1);
    const QByteArray second = Media(1048576 + 3, 2);
    const QString base = m_server->url();
    // Both links get the same title, but media paths differ by the link's last segment: a link
    // ending in /a leads to /m/a. The base address is captured by value because the handler runs
    // later, for each request.
    m_server->setHandler("/get_jiexi.php", [base](const FixtureServer::Request &request) {
        const QString link = request.query.queryItemValue("url", QUrl::FullyDecoded);
        const QJsonObject data{{"video", base + "/m/" + link.section('/', -1)}, {"title", "同名"}};
        return FixtureServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson());
    });
    m_server->setReply("/m/a", MediaReply(first));
    m_server->setReply("/m/b", MediaReply(second));
    VideoItem *one = MakeEntry(Link("a"), m_sandbox->path());
    // Declared before the second entry so that it is destroyed after it; the entry holds this
    // row's address.
    QListWidgetItem otherRow;
    VideoItem two;
    two.SetVideoUrl(Link("b"));
    two.SetSaveDir(m_sandbox->path());
    two.SetListItem(&otherRow);
    QSignalSpy oneLeaving(one, &VideoItem::Update2List);
    QSignalSpy twoLeaving(&two, &VideoItem::Update2List);

    // Both start before the event loop runs again, so the two downloads compete for the same name.
    one->click_video();
    two.click_video();
    QTRY_VERIFY_WITH_TIMEOUT(oneLeaving.size() == 1 && twoLeaving.size() == 1, 10000);
    QVERIFY(!one->IsFailed() && !two.IsFailed());
    const QStringList files = QDir(m_sandbox->path()).entryList({"*.mp4"}, QDir::Files, QDir::Name);
    // The numbered name sorts first because a space comes before a dot.
    QCOMPARE(files, QStringList({"同名 (2).mp4", "同名.mp4"}));
    // Either entry may win the plain name, so the contents are compared as a set instead of file
    // by file.
    const QSet<QByteArray> contents{FileSha(m_sandbox->filePath(files.at(0))), FileSha(m_sandbox->filePath(files.at(1)))};
    QCOMPARE(contents, QSet<QByteArray>({Sha(first), Sha(second)}));
}

void TestVideoItem::redirectedMediaShowsItsSize()
{
    const QByteArray body = Media(3 * 1048576 + 10);
    m_server->setReply("/cdn/clip", MediaReply(body));
    FixtureServer::Reply moved;
    moved.status = 302;
    // Taken for the media's size, these 40000 bytes would show as about 39 K instead of 3 M.
    moved.body = QByteArray(40000, 'r'); // a redirect page with a length of its own
    moved.contentType = "text/html";
    moved.headers.insert("Location", m_server->url("/cdn/clip").toUtf8());
    m_server->setReply("/m/clip", moved);
    VideoItem *entry = MakeEntry(Link("clip"), m_sandbox->path());
    QSignalSpy leaving(entry, &VideoItem::Update2List);
    QStringList shownSizes;
    // Samples the size label at each movement of the bar, because a wrong size shown only for a
    // moment would be gone by the time the download ends.
    connect(entry->findChild<QProgressBar *>("VideoProgress"), &QProgressBar::valueChanged, this,
            [&] { shownSizes.append(Text("VideoCountSize")); });

    entry->click_video();
    QVERIFY(leaving.wait(10000));
    QCOMPARE(leaving.first().at(1).toString(), QString("3 M"));
    QVERIFY(!shownSizes.isEmpty());
    // Turning the samples into a set lets one comparison prove that no other text appeared. The
    // check before it makes sure there were samples at all.
    QCOMPARE(QSet<QString>(shownSizes.begin(), shownSizes.end()), QSet<QString>{"3 M"});
    QCOMPARE(FileSha(m_sandbox->filePath("clip.mp4")), Sha(body));
}

void TestVideoItem::templateIsSavedAsSpreadsheet()
{
    // The ending follows the media address, not the title: an address ending in BrindlexTem gives
    // .xls where the other tests get .mp4.
    m_server->setReply("/get_jiexi.php", FixtureServer::json(
        QJsonDocument(QJsonObject{{"video", m_server->url("/m/BrindlexTem")}, {"title", "导入模板"}}).toJson()));
    m_server->setReply("/m/BrindlexTem", MediaReply("xls bytes"));
    VideoItem *entry = MakeEntry(Link("t"), m_sandbox->path());
    QSignalSpy leaving(entry, &VideoItem::Update2List);
    entry->click_video();
    QVERIFY(leaving.wait(10000));
    QVERIFY(QFile::exists(m_sandbox->filePath("导入模板.xls")));
}

void TestVideoItem::setupErrors_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<QString>("message");
    // A string literal is stored as QString by the test table, so it fits these columns without a
    // cast.
    QTest::newRow("empty link") << "" << true << "视频地址为空";
    QTest::newRow("analysis without media") << "http://elsewhere/1" << true << "解析失败";
    QTest::newRow("no folder") << Link("clip") << false << "请设置下载目录";
}

void TestVideoItem::setupErrors()
{
    QFETCH(QString, link);
    QFETCH(bool, withFolder);
    QFETCH(QString, message);
    m_server->setReply("/m/clip", MediaReply("data"));
    // The third row passes an empty folder although its link can be analysed, so the folder is the
    // only thing wrong there.
    VideoItem *entry = MakeEntry(link, withFolder ? m_sandbox->path() : QString());
    QSignalSpy leaving(entry, &VideoItem::Update2List);
    entry->click_video();
    // Polls instead of comparing at once, because the analysis row fails only after the server has
    // answered.
    QTRY_COMPARE(Text("VideoState"), message);
    QVERIFY(StateStyle().contains("red"));
    // A failure counts as finished too, so IsFinished alone does not mean success; IsFailed has to
    // be asked as well. The entry also stays in the list, hence no Update2List.
    QVERIFY(entry->IsFinished());
    QVERIFY(entry->IsFailed());
    QVERIFY(!entry->IsDownloading());
    QVERIFY(leaving.isEmpty());
}

void TestVideoItem::failedAnalysisCanBeRetried()
{
    // Well-formed JSON without a media address: the request succeeds but the analysis fails.
    m_server->setReply("/get_jiexi.php", FixtureServer::json("{}"));
    VideoItem *entry = MakeEntry(Link("clip"), m_sandbox->path());
    entry->click_video();
    QTRY_COMPARE(Text("VideoState"), QString("解析失败"));

    const QByteArray body = Media(7000);
    // Puts the working analysis back in place of the empty one; the same entry must then recover
    // on a second click, without being rebuilt.
    ServeAnalysis(*m_server);
    m_server->setReply("/m/clip", MediaReply(body));
    QSignalSpy leaving(entry, &VideoItem::Update2List);
    entry->click_video();
    QVERIFY(leaving.wait(10000));
    QCOMPARE(FileSha(m_sandbox->filePath("clip.mp4")), Sha(body));
}

void TestVideoItem::errorStatusFailsAndResumes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("dropAfter");
    QTest::addColumn<int>("tries");
    QTest::addColumn<QString>("reason");
    // The casts matter: a table value must have exactly its column's type, and a plain -1 would be
    // an int. Here -1 stands for no drop.
    QTest::newRow("404, at once") << 404 << qint64(-1) << 1 << "服务器错误 404";
    QTest::newRow("500, after five tries") << 500 << qint64(-1) << 5 << "服务器错误 500";
    // Range ignored, so no try gets past the drop: five tries, then the failure.
    QTest::newRow("connection dropped at the same byte") << 200 << qint64(400000) << 5 << "网络错误";
}

void TestVideoItem::errorStatusFailsAndResumes()
{
    QFETCH(int, status);
    QFETCH(qint64, dropAfter);
    QFETCH(int, tries);
    QFETCH(QString, reason);
    const QByteArray body = Media(1048576 + 77);
    // Only the 200 row sends the real media, cut off at dropAfter; the error rows send a small
    // page that must not end up in the partial file.
    FixtureServer::Reply bad = MediaReply(status == 200 ? body : QByteArray("<html>Not here</html>"));
    bad.status = status;
    bad.dropAfter = dropAfter;
    bad.ignoreRange = true;
    m_server->setReply("/m/clip", bad);
    VideoItem *entry = MakeEntry(Link("clip"), m_sandbox->path());
    QSignalSpy leaving(entry, &VideoItem::Update2List);
    // The transfer is looked up before the first click, so the entry must already own it while
    // idle.
    QSignalSpy retries(entry->findChild<RetryingTransfer *>(), &RetryingTransfer::Send2Retrying);
    entry->click_video();
    // The entry says why it failed.
    QTRY_COMPARE_WITH_TIMEOUT(Text("VideoState"), reason, 10000);
    QVERIFY(StateStyle().contains("red"));
    QVERIFY(entry->IsFailed());
    QVERIFY(leaving.isEmpty());
    const QString path = m_sandbox->filePath("clip.mp4");
    QVERIFY(!QFileInfo::exists(path));
    // A missing .part file has size 0 here, so the error rows compare 0 with 0 and the dropped row
    // expects 400000 bytes kept.
    const qint64 kept = QFileInfo(path + ".part").size();
    QCOMPARE(kept, qint64(dropAfter > 0 ? dropAfter : 0));
    // Counted by the transfer, not at the server: Qt itself sends a request
    // again once when a kept-alive connection closes under it.
    int waits = 0;
    for (const QList<QVariant> &retry : retries)
        waits += retry.first().toInt() > 0 ? 1 : 0;
    if (dropAfter > 0) {
        // When a connection is cut, Qt may drop the last bytes it still held;
        // a later try that gets past such a short one has made progress and
        // earns fresh tries. It still ends: no try gets past the cut.
        QVERIFY2(waits >= tries - 1 && waits <= 2 * (tries - 1), qPrintable(QString::number(waits)));
    } else {
        // One wait lies between two tries: 404 gives 1 - 1 = 0 waits and 500 gives 5 - 1 = 4. For
        // the dropped connection above, the range is 4 to 8.
        QCOMPARE(waits, tries - 1);
    }

    // The server now behaves, so a click on the failed entry must finish the file. With 400000
    // bytes kept, the last request has to ask for "bytes=400000-".
    m_server->setReply("/m/clip", MediaReply(body));
    entry->click_video();
    QVERIFY(leaving.wait(10000));
    QCOMPARE(FileSha(path), Sha(body));
    if (kept > 0)
        QCOMPARE(m_server->requests("/m/clip").last().headers.value("range"), "bytes=" + QByteArray::number(kept) + "-");
}

void TestVideoItem::pauseAndResumeSendsRange()
{
    // Big enough for the pause to land before the end, which is checked below by comparing the
    // partial file with the whole size.
    const QByteArray body = Media(24 * 1048576 + 1);
    m_server->setReply("/m/clip", MediaReply(body));
    VideoItem *entry = MakeEntry(Link("clip"), m_sandbox->path());
    auto *bar = entry->findChild<QProgressBar *>("VideoProgress");
    const QString path = m_sandbox->filePath("clip.mp4");
    // Pause from the button as soon as the first data is on disk.
    QVERIFY(!entry->findChild<httpfile *>()); // waiting entries cost no timer
    bool meteredWhileRunning = false;
    bool pausedIt = false;
    // The pause is made inside the bar's own signal, so it hits a running transfer without
    // guessing a delay. Metering is read before the click because the click ends it.
    QMetaObject::Connection pause = connect(bar, &QProgressBar::valueChanged, this, [&] {
        if (entry->IsDownloading() && QFileInfo(path + ".part").size() > 0) {
            meteredWhileRunning = entry->findChild<httpfile *>()->IsMetering();
            pausedIt = true;
            entry->click_video();
        }
    });
    entry->click_video();
    QTRY_VERIFY_WITH_TIMEOUT(pausedIt && !entry->IsDownloading(), 10000);
    // Without this the handler would pause the resumed download again, since its condition holds
    // as soon as the bar moves.
    disconnect(pause);
    QVERIFY(meteredWhileRunning);
    QVERIFY(!entry->findChild<httpfile *>()->IsMetering());
    // Paused: says so, and shows no speed.
    QCOMPARE(Text("VideoState"), QString("已暂停"));
    QCOMPARE(m_server->requests("/get_jiexi.php").size(), 1); // pausing asks nobody
    const qint64 paused = QFileInfo(path + ".part").size();
    QVERIFY(paused > 0 && paused < body.size());

    QSignalSpy leaving(entry, &VideoItem::Update2List);
    // -1 marks that nothing has been seen yet; only the first value after resuming is kept. A
    // restart from zero would show as a value below the paused size.
    int firstValue = -1;
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
        if (firstValue < 0)
            firstValue = value;
    });
    entry->click_video();
    QVERIFY(leaving.wait(10000));
    QCOMPARE(m_server->requests("/m/clip").last().headers.value("range"), "bytes=" + QByteArray::number(paused) + "-");
    QVERIFY(firstValue >= paused); // the bar went on from the partial file
    QCOMPARE(FileSha(path), Sha(body));
}

void TestVideoItem::finishedEntryIgnoresStart()
{
    m_server->setReply("/m/clip", MediaReply("tiny"));
    VideoItem *entry = MakeEntry(Link("clip"), m_sandbox->path());
    QSignalSpy leaving(entry, &VideoItem::Update2List);
    entry->click_video();
    QVERIFY(leaving.wait(10000));
    // Empties the log so that whatever it holds afterwards was caused by the two extra starts, one
    // by button and one by menu.
    m_server->clearRequests();
    entry->click_video();
    entry->onTaskBoxContextMenuEvent();
    // Gives a wrongly started request time to reach the server before the log is checked.
    QTest::qWait(50);
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(leaving.size(), 1);
}

void TestVideoItem::menuStartStaysUntilScheduler()
{
    m_server->setReply("/m/clip", MediaReply(Media(2000)));
    VideoItem *entry = MakeEntry(Link("clip"), m_sandbox->path());
    QSignalSpy leaving(entry, &VideoItem::Update2List);
    entry->onTaskBoxContextMenuEvent();
    // A start through the menu call finishes the download without emitting Update2List, unlike the
    // button. The test therefore polls IsFinished and then waits a little longer for a late
    // signal.
    QTRY_VERIFY_WITH_TIMEOUT(entry->IsFinished(), 10000);
    QTest::qWait(50);
    QVERIFY(leaving.isEmpty());
    QVERIFY(!entry->IsFailed());
    QCOMPARE(Text("VideoSpeed"), QString("100%"));
}

void TestVideoItem::menuOffersPauseWhileDownloading()
{
    FixtureServer::Reply stalled = MediaReply("never");
    stalled.neverAnswer = true;
    m_server->setReply("/get_jiexi.php", FixtureServer::json(
        QJsonDocument(QJsonObject{{"video", m_server->url("/m/slow")}, {"title", "slow"}}).toJson()));
    // The size probe is answered but the GET never is, so the entry stays in its downloading state
    // for as long as the menu checks need.
    m_server->setHandler("/m/slow", [stalled](const FixtureServer::Request &request) {
        return request.method == "HEAD" ? MediaReply("never") : stalled;
    });
    VideoItem *entry = MakeEntry(Link("slow"), m_sandbox->path());
    entry->show();
    // Looks the action up afresh on each call, by its visible text, and gives null when no action
    // carries it.
    const auto action = [entry](const char *text) {
        for (QAction *a : entry->findChild<QMenu *>()->actions()) {
            if (a->text() == QString::fromUtf8(text))
                return a;
        }
        return static_cast<QAction *>(nullptr);
    };

    QContextMenuEvent idle(QContextMenuEvent::Mouse, QPoint(5, 5), entry->mapToGlobal(QPoint(5, 5)));
    // sendEvent returns only after the handler has run, so the menu must open without blocking for
    // the checks below to be reached.
    QApplication::sendEvent(entry, &idle);
    auto *menu = entry->findChild<QMenu *>();
    QVERIFY(menu && menu->isVisible());
    QVERIFY(action("开始下载")->isEnabled());
    QVERIFY(!action("暂停下载")->isEnabled());
    QVERIFY(action("删除下载")->isEnabled());
    menu->hide();

    entry->click_video();
    QTRY_VERIFY(entry->IsDownloading());
    QContextMenuEvent busy(QContextMenuEvent::Mouse, QPoint(5, 5), entry->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(entry, &busy);
    QVERIFY(!action("开始下载")->isEnabled());
    QVERIFY(action("暂停下载")->isEnabled());
    action("暂停下载")->trigger();
    // Checked without waiting: triggering the pause action has to take effect before trigger
    // returns.
    QVERIFY(!entry->IsDownloading());
    QCOMPARE(Text("VideoState"), QString("已暂停"));
    menu->hide();
}

void TestVideoItem::progressBeyondFourGiB()
{
    VideoItem *entry = MakeEntry(Link("big"), m_sandbox->path());
    auto *bar = entry->findChild<QProgressBar *>("VideoProgress");
    // 5368721465 bytes, more than a 32-bit integer holds. Progress is fed in directly, so no such
    // download is needed.
    const qint64 total = qint64(5) * 1073741824 + 12345;
    entry->on_downloadProgress(total / 2, total);
    QCOMPARE(Text("VideoDownProg"), QString("2 G"));
    // The total is odd, so half of it rounds down to just under 50 percent, and the label cuts
    // that to 49.
    QCOMPARE(Text("VideoSpeed"), QString("49%"));
    QVERIFY(bar->maximum() > 0);
    // QProgressBar counts in int, which cannot hold this byte count, so only the ratio of value to
    // maximum is compared.
    QVERIFY(qAbs(double(bar->value()) / bar->maximum() - 0.5) < 0.001);

    entry->on_downloadProgress(total, total);
    QCOMPARE(Text("VideoSpeed"), QString("100%"));
    QCOMPARE(Text("VideoState"), QString("已完成"));
    QCOMPARE(bar->value(), bar->maximum());
}

void TestVideoItem::restoredPartialShowsItsSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<QString>("percent");
    const qint64 MiB = 1048576;
    // Whole units alone would say "1 M / 1 M" here.
    QTest::newRow("same whole unit") << qint64(1.1 * MiB) + 1000 << qint64(2000000) << "1.1 M" << "1.9 M" << "57%";
    // A decimal is shown only when whole units would read the same. 3 M and 10 M already differ,
    // so neither gets one.
    QTest::newRow("units tell them apart") << 3 * MiB + 5 << 10 * MiB << "3 M" << "10 M" << "30%";
    // 512000 of 1258291 bytes is 40.7 percent, cut to 40. The units differ, so 1.2 MiB stays "1
    // M".
    QTest::newRow("kilobytes of megabytes") << qint64(500 * 1024) << qint64(1.2 * MiB) << "500 K" << "1 M" << "40%";
    // Rounding down keeps an unfinished file from reading as complete: 2097151 of 2097152 bytes is
    // 99%, not 100%.
    QTest::newRow("one byte short") << 2 * MiB - 1 << 2 * MiB << "1 M" << "2 M" << "99%";
}

// An entry brought back paused from the saved list shows how far it got.
void TestVideoItem::restoredPartialShowsItsSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, total);
    QFETCH(QString, received);
    QFETCH(QString, whole);
    QFETCH(QString, percent);
    DownloadJob job;
    job.setLink(Link("clip"));
    job.setFolder(m_sandbox->path());
    job.setProgressState(DownloadJob::State::Paused, DownloadJob::Section::Downloading, bytes, total, QString(), 1,
                         QDateTime());
    VideoItem *entry = MakeEntry(Link("clip"), m_sandbox->path());
    // The entry is never started, so the labels can only come from the stored job.
    entry->ShowJob(job);
    QCOMPARE(Text("VideoDownProg"), received);
    QCOMPARE(Text("VideoCountSize"), whole);
    QCOMPARE(Text("VideoSpeed"), percent);
    QCOMPARE(Text("VideoState"), QString("已暂停"));
}

void TestVideoItem::deletedWhileAnalysing()
{
    FixtureServer::Reply slow = FixtureServer::json("{}");
    slow.delayMs = 300;
    m_server->setReply("/get_jiexi.php", slow);
    VideoItem *entry = MakeEntry(Link("clip"), m_sandbox->path());
    entry->click_video();
    // Deleted once the analysis is on its way, not after a fixed time: on a
    // loaded machine the request had not left within 50 ms.
    QTRY_COMPARE(m_server->requests("/get_jiexi.php").size(), 1);
    // Also clears m_entry, so cleanup does not delete the entry a second time.
    delete entry;
    QVERIFY(m_entry.isNull());
    // The analysis answers after the entry has gone: nothing of it is touched.
    // Something that must not happen has no event to wait on: the wait
    // outlasts the server's 300 ms delay.
    QTest::qWait(400);
}

void TestVideoItem::stopWhileAnalysingHolds()
{
    // The media is ready to be served, so an empty log for it at the end shows that the stop held
    // and not that the server had nothing to give.
    m_server->setReply("/m/clip", MediaReply(Media(5000)));
    FixtureServer::Reply slow = FixtureServer::json(
        QJsonDocument(QJsonObject{{"video", m_server->url("/m/clip")}, {"title", "clip"}}).toJson());
    slow.delayMs = 300;
    m_server->setReply("/get_jiexi.php", slow);
    VideoItem *entry = MakeEntry(Link("clip"), m_sandbox->path());
    // Fires at about 50 ms, well inside the 300 ms the analysis takes. With the entry as context,
    // the call is dropped if the entry goes first.
    QTimer::singleShot(50, entry, [entry] { entry->StopDownload(); });
    entry->click_video();
    QTRY_COMPARE(Text("VideoState"), QString("已暂停"));
    // Past the time the analysis takes to answer: the stop held, nothing was fetched.
    QTest::qWait(400);
    QVERIFY(!entry->IsDownloading());
    // Stopped is neither finished nor failed.
    QVERIFY(!entry->IsFinished());
    QVERIFY(m_server->requests("/m/clip").isEmpty());
}

// Supplies main with an application object, which the widgets need. The moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestVideoItem)
#include "tst_videoitem.moc"
