/*
 * Each case here fills a download list through a LeftWidget, throws that panel away and builds
 * another over the same sandbox folder, then compares what the rows show and what the server was
 * asked for. init() sets up the server, the sandbox and a first panel; NextRun() swaps the panel
 * while the other two stay, so whatever comes back must have been saved on disk. Rows are reached
 * through the two list widgets by object name, with the newest entry at row 0. Cases that alter
 * the saved list or its files by hand delete the panel first and call NextRun() afterwards.
 */
#include "Comm.h"
#include "DownloadFixture.h"
#include "DownloadListStore.h"
#include "LeftWidget.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "VideoEndItem.h"
#include "VideoFileName.h"
#include "VideoItem.h"
#include "httpfile.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

#ifdef WITH_LOCAL_SERVICE
#include "LocalService.h"
#endif

using namespace DownloadFixture;

// The download list saved as it changes and brought back after the next
// sign-in: a fresh panel over the same settings folder plays the next run.
class TestSavedList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sectionsComeBackAsTheyWere();
    void failedPartialResumesWithIfRangeAfterRestart();
    void damagedListIsSetAside_data();
    void damagedListIsSetAside();
    void deleteAllIsRemembered();
    void longListComesBackWhole();
    void listOfTheLandedVersionResumes();
#ifdef WITH_LOCAL_SERVICE
    void downloadingAtQuitFinishesAfterRestart();
#endif

private:
    // The next run: a new panel signed in over the same folder.
    LeftWidget *NextRun();
    // A new link lands at row 0 and pushes the older ones down, so the first link added ends up
    // with the highest row number.
    void Add(const QString &link) { m_panel->InsertVideoItem(link, m_sandbox->path(), ":/images/logo.png"); }
    // Null when no entry widget has been made for the row yet; longListComesBackWhole() relies on
    // that to tell a mere saved row from a built one.
    VideoItem *Entry(int row) const
    {
        auto *list = m_panel->findChild<QListWidget *>("VideoList");
        return qobject_cast<VideoItem *>(list->itemWidget(list->item(row)));
    }
    // Row 0 is the entry that arrived in the finished section last.
    VideoEndItem *Done(int row) const
    {
        auto *list = m_panel->findChild<QListWidget *>("VideoWanList");
        return qobject_cast<VideoEndItem *>(list->itemWidget(list->item(row)));
    }
    // Counts list items, not entry widgets, so rows nobody has scrolled to are included.
    int Count(const char *list) const { return m_panel->findChild<QListWidget *>(list)->count(); }
    // What a user sees of both sections, row by row.
    QStringList Looks() const;

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<SandboxDir> m_sandbox;
    // Owned by hand: NextRun() and cleanup() delete it, and a case that deletes it earlier must
    // null it so that it isn't deleted twice.
    LeftWidget *m_panel = nullptr;
};

namespace {

// The label must exist under that object name, since the result of the search is used unchecked.
QString Text(QWidget *entry, const char *name)
{
    return entry->findChild<QLabel *>(name)->text();
}

// The quotes belong to the ETag value, and the resume cases expect them back unchanged in
// If-Range. With dropAfter left at -1 the whole body is sent.
FixtureServer::Reply TaggedMedia(const QByteArray &body, qint64 dropAfter = -1)
{
    FixtureServer::Reply reply = MediaReply(body);
    reply.headers.insert("ETag", "\"v1\"");
    reply.dropAfter = dropAfter;
    return reply;
}

}

void TestSavedList::initTestCase()
{
    TimingValues quick = Timing::scaled(100);
    // Size probes get a fixed two seconds a try in place of the scaled wait.
    quick.headAttemptMs = 2000;
    Timing::set(quick);
    // Answers each prompt with Ok so that no case waits for a user; what was asked is checked
    // afterwards through Prompt::History().
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
}

void TestSavedList::init()
{
    // The history outlives a single case, so it is emptied first; otherwise checks such as
    // "exactly one prompt" would count those of earlier cases.
    Prompt::ClearHistory();
    m_server = std::make_unique<FixtureServer>();
    ServeAnalysis(*m_server);
    m_sandbox = std::make_unique<SandboxDir>();
    // The server must be up before its address can be set, and the address is set before the panel
    // that will use it is made.
    m_sandbox->useService(m_server->url());
    m_panel = new LeftWidget;
    m_panel->RestoreList();
}

void TestSavedList::cleanup()
{
    // Torn down in reverse: the panel goes while its folder and server still exist. Deleting a
    // null panel is harmless, which covers a case that stopped between its own delete and
    // NextRun().
    delete m_panel;
    m_panel = nullptr;
    m_sandbox.reset();
    m_server.reset();
}

// The old panel is gone before the new one reads the list, so two panels never work on the same
// file. Pointers taken from Entry() or Done() before the call dangle afterwards. A null m_panel is
// fine here.
LeftWidget *TestSavedList::NextRun()
{
    delete m_panel;
    m_panel = new LeftWidget;
    m_panel->RestoreList();
    return m_panel;
}

// One string a row, led by its section, so a single comparison covers link, title, state, sizes
// and folder. Each waiting row needs a built entry, which holds for short lists only.
QStringList TestSavedList::Looks() const
{
    QStringList looks;
    for (int row = 0; row < Count("VideoList"); ++row) {
        VideoItem *entry = Entry(row);
        looks << QStringList{"waiting", entry->GetVideoUrl(), Text(entry, "videoTitle"), Text(entry, "VideoState"),
                             Text(entry, "VideoDownProg"), Text(entry, "VideoCountSize"), entry->GetSaveDir()}
                     .join(" | ");
    }
    for (int row = 0; row < Count("VideoWanList"); ++row) {
        VideoEndItem *entry = Done(row);
        looks << QStringList{"done", entry->GetVideoUrl(), Text(entry, "videoTitle"), Text(entry, "FileSize"),
                             Text(entry, "DownTime"), entry->GetSaveDir()}
                     .join(" | ");
    }
    return looks;
}

void TestSavedList::sectionsComeBackAsTheyWere()
{
    m_server->setReply("/m/kept", MediaReply(Media(3000, 1)));
    m_server->setReply("/m/gone", MediaReply(Media(5000, 2)));
    for (const char *name : {"kept", "gone", "removed", "later", "last"})
        Add(Link(name));
    Add("http://elsewhere/unknown"); // the analysis knows nothing of it
    // Top down: unknown, last, later, removed, gone, kept.
    QTest::mouseClick(Entry(0)->findChild<MyLabel *>("videoDown"), Qt::LeftButton);
    // The text means "analysis failed". This entry stays at row 0 of the waiting section, so the
    // rows below it keep their numbers.
    QTRY_COMPARE(Text(Entry(0), "VideoState"), QString("解析失败"));
    // Row 5 is "kept". Once it finishes, five rows remain and "gone" is the bottom one at row 4;
    // after that one, four remain and "removed" is at row 3.
    QTest::mouseClick(Entry(5)->findChild<MyLabel *>("videoDown"), Qt::LeftButton);
    // Waiting for each download to land before the next click fixes the order of the finished
    // section, which is compared row by row later.
    QTRY_COMPARE_WITH_TIMEOUT(Count("VideoWanList"), 1, 10000);
    QTest::mouseClick(Entry(4)->findChild<MyLabel *>("videoDown"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Count("VideoWanList"), 2, 10000);
    // Deleting a waiting entry moves it to the finished section instead of dropping it: finished
    // goes from 2 to 3, waiting from 4 to 3.
    Entry(3)->onDelTaskBoxContextMenuEvent();
    QTRY_COMPARE(Count("VideoWanList"), 3);
    QCOMPARE(Count("VideoList"), 3);
    // Taken when nothing is downloading any more, so any difference found later comes from saving
    // or restoring.
    const QStringList before = Looks();

    const QString gonePath = m_sandbox->filePath("gone.mp4");
    // The file goes after the snapshot, so the new panel must notice the loss by itself while
    // restoring.
    QVERIFY(QFile::remove(gonePath));
    NextRun();

    QCOMPARE(Looks().size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        // Only this row may differ. Its 5000 bytes are 4.88 KiB, shown as "4 K", and that field
        // now reads "file deleted".
        if (before[i].contains("/gone"))
            QCOMPARE(Looks()[i], QString(before[i]).replace(" | 4 K | ", " | 文件已删除 | "));
        else
            QCOMPARE(Looks()[i], before[i]);
    }
    // The failure has to return as a state and in red, not merely as the saved text.
    QVERIFY(Entry(0)->IsFailed());
    QCOMPARE(Entry(0)->findChild<QLabel *>("VideoState")->styleSheet(), QString("color:red;"));
    // Last there, so on top: the deleted one, then "gone", then "kept".
    QCOMPARE(Done(0)->GetVideoUrl(), Link("removed"));
    QVERIFY(!Done(0)->IsFileGone()); // it never had a file
    QVERIFY(Done(1)->IsFileGone());
    // isHidden() tells whether the button itself was hidden, so it works although the panel is
    // never shown here; isVisible() would be false for both rows.
    QVERIFY(Done(1)->findChild<MyLabel *>("videoDown")->isHidden());
    QVERIFY(!Done(2)->IsFileGone());
    QVERIFY(!Done(2)->findChild<MyLabel *>("videoDown")->isHidden());
    QCOMPARE(FileSha(m_sandbox->filePath("kept.mp4")), Sha(Media(3000, 1)));
    // A file missing at restore is shown in its row without bothering the user with a prompt.
    QVERIFY(Prompt::History().isEmpty());
    // Deleted while the program runs: the folder button finds out.
    QVERIFY(QFile::remove(m_sandbox->filePath("kept.mp4")));
    // Up to this click the row still counts as having its file; the click makes it look again and
    // switch to the "file deleted" text.
    Done(2)->findChild<MyLabel *>("videoDown")->clicked();
    QVERIFY(Done(2)->IsFileGone());
    QCOMPARE(Text(Done(2), "FileSize"), QString("文件已删除"));

    // The restored waiting entries still download.
    m_server->setReply("/m/last", MediaReply(Media(1000, 4)));
    // The failed entry is at row 0, so "last" is at row 1, as before the restart.
    QCOMPARE(Entry(1)->GetVideoUrl(), Link("last"));
    QTest::mouseClick(Entry(1)->findChild<MyLabel *>("videoDown"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Count("VideoWanList"), 4, 10000);
}

// A transfer broke off; after the restart the same file continues from its
// partial bytes, and If-Range makes sure it is still the same file.
void TestSavedList::failedPartialResumesWithIfRangeAfterRestart()
{
    const QByteArray body = Media(200000, 3);
    // Every try breaks off at the same byte (Range ignored), so the entry
    // fails after its last try with a partial file.
    FixtureServer::Reply broken = TaggedMedia(body, 50000);
    // Were Range honoured, a retry would go on from byte 50000 and the partial file would grow;
    // this way it ends at 50000 bytes whatever the number of tries.
    broken.ignoreRange = true;
    m_server->setReply("/m/part", broken);
    Add(Link("part"));
    QTest::mouseClick(Entry(0)->findChild<MyLabel *>("videoDown"), Qt::LeftButton);
    // "Network error" appears once the entry has given up, so the partial file is no longer being
    // written when it is measured.
    QTRY_COMPARE_WITH_TIMEOUT(Text(Entry(0), "VideoState"), QString("网络错误"), 10000);
    const QString path = m_sandbox->filePath("part.mp4");
    // An unfinished download exists under the ".part" name only; the final name stays free until
    // the file is whole.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path + ".part").size(), 50000);

    // The same body under the same tag, so the partial bytes are still good and the transfer may
    // continue.
    m_server->setReply("/m/part", TaggedMedia(body));
    NextRun();
    QCOMPARE(Count("VideoList"), 1);
    QVERIFY(Entry(0)->IsFailed());
    QCOMPARE(Text(Entry(0), "VideoDownProg"), httpfile::SizeText(50000));
    // Forgets the GETs of the first run, so that the count below covers the resume alone.
    m_server->clearRequests();
    m_panel->AllVideoDwon();
    QTRY_COMPARE_WITH_TIMEOUT(Count("VideoWanList"), 1, 10000);
    QCOMPARE(FileSha(path), Sha(body));

    // Other methods, such as the HEAD of a size probe, are left out. A single GET shows that the
    // resume worked at the first try.
    QList<FixtureServer::Request> gets;
    for (const FixtureServer::Request &request : m_server->requests("/m/part"))
        if (request.method == "GET")
            gets.append(request);
    QCOMPARE(gets.size(), 1);
    // Bytes 0 to 49999 are on disk, so the next one wanted is 50000 and 150000 remain.
    QCOMPARE(gets[0].headers.value("range"), QByteArray("bytes=50000-"));
    // This panel has not seen the tag in any reply before the request, so it can only have come
    // from what the last run saved.
    QCOMPARE(gets[0].headers.value("if-range"), QByteArray("\"v1\""));
}

void TestSavedList::listOfTheLandedVersionResumes()
{
    // The landed version kept a partial file under its final name and saved
    // that name in the list. Made here as it made it: an entry that failed
    // part-way, its file under the final name without a record, and that
    // name in the saved list's row.
    const QByteArray body = Media(200000, 4);
    FixtureServer::Reply broken = TaggedMedia(body, 50000);
    broken.ignoreRange = true;
    m_server->setReply("/m/old", broken);
    Add(Link("old"));
    QTest::mouseClick(Entry(0)->findChild<MyLabel *>("videoDown"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Text(Entry(0), "VideoState"), QString("网络错误"), 10000);
    // The panel must be gone before its files and database are edited, or it could still write to
    // them.
    delete m_panel;
    m_panel = nullptr;
    const QString final = m_sandbox->filePath("old.mp4");
    QVERIFY(QFile::rename(final + ".part", final));
    // The check also proves that the record was there, so the case really runs without it from
    // here on.
    QVERIFY(QFile::remove(final + ".part.json"));
    {
        // A named connection of its own leaves the program's connection alone. The block ends the
        // query and the handle before removeDatabase(), which Qt requires for a connection to be
        // dropped properly.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "landed");
        db.setDatabaseName(m_sandbox->filePath("config/DownloadList.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // No WHERE is needed because the list holds one entry; the affected row count below
        // confirms it.
        q.prepare("UPDATE entries SET file_path = ?");
        q.addBindValue(final);
        QVERIFY(q.exec());
        QCOMPARE(q.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase("landed");

    m_server->setReply("/m/old", TaggedMedia(body));
    NextRun();
    QCOMPARE(Count("VideoList"), 1);
    QCOMPARE(Text(Entry(0), "VideoDownProg"), httpfile::SizeText(50000));
    m_server->clearRequests();
    m_panel->AllVideoDwon();
    QTRY_COMPARE_WITH_TIMEOUT(Count("VideoWanList"), 1, 10000);
    QCOMPARE(FileSha(final), Sha(body));
    QList<FixtureServer::Request> gets;
    for (const FixtureServer::Request &request : m_server->requests("/m/old"))
        if (request.method == "GET")
            gets.append(request);
    QCOMPARE(gets.size(), 1);
    QCOMPARE(gets[0].headers.value("range"), QByteArray("bytes=50000-"));
    // The record beside the file was deleted above, so the tag must have been kept elsewhere.
    QCOMPARE(gets[0].headers.value("if-range"), QByteArray("\"v1\""));
    // Neither the ".part" file nor its record is left over, and no "(2)" copy was made. The config
    // folder is a directory and so not listed.
    QCOMPARE(QDir(m_sandbox->path()).entryList(QDir::Files), QStringList{"old.mp4"});
}

// "kind" picks how the test builds the file; "setAside" tells whether the user should be warned
// and the old file kept under another name.
void TestSavedList::damagedListIsSetAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("setAside");
    QTest::newRow("not a database") << "garbage" << true;
    QTest::newRow("another program's database") << "foreign" << true;
    QTest::newRow("a list cut short") << "truncated" << true;
    // The table name and the application id are there but the columns are not, so checking those
    // two alone would accept the file.
    QTest::newRow("our table without its columns") << "oldtable" << true;
    // SQLite takes a file of zero bytes for a new database, so there is nothing to rescue or
    // report.
    QTest::newRow("an empty file is a new list") << "empty" << false;
}

void TestSavedList::damagedListIsSetAside()
{
    QFETCH(QString, kind);
    QFETCH(bool, setAside);
    delete m_panel;
    m_panel = nullptr;
    const QString path = DownloadListStore::DefaultPath();
    // Whatever init()'s panel saved goes first, so each kind is built at an empty path.
    QFile::remove(path);
    if (kind == "garbage" || kind == "empty") {
        // Opening for writing is enough for "empty": it leaves a file of zero bytes. "garbage"
        // gets 11 bytes 500 times, 5500 in all.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == "garbage")
            file.write(QByteArray("not a list\n").repeated(500));
    } else if (kind == "truncated") {
        {
            // The inner block closes the store before the file is cut, so nothing is written to it
            // afterwards.
            DownloadListStore store(path);
            QVERIFY(store.Open());
            for (int i = 0; i < 2000; ++i) {
                DownloadJob job;
                job.setKey(store.NewKey());
                job.setLink(Link(QString::number(i)));
                // Long titles make the file big: 200 characters of 3 bytes in UTF-8 times 2000
                // rows is 1,200,000 bytes, far above the 100000 checked below.
                job.setTitle(QString(200, QChar(0x4e00 + i)));
                store.Save(job);
            }
        }
        QFile file(path);
        QVERIFY(file.size() > 100000);
        // The first half still starts with a proper SQLite header, so the damage shows only when
        // the missing pages are needed.
        QVERIFY(file.resize(file.size() / 2));
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(kind == "foreign" ? "CREATE TABLE songs (name TEXT)" : "CREATE TABLE entries (key INTEGER)"));
        if (kind == "oldtable")
            QVERIFY(q.exec("PRAGMA application_id = 1112689732"));
        // Query first, then the connection, then the handle: Qt wants nothing left using a
        // connection when it is removed.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("foreign");
    }
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // Remembered before the next run touches the file, to compare with the copy set aside.
    const QByteArray bytes = original.readAll();
    original.close();

    NextRun();
    QCOMPARE(Count("VideoList"), 0);
    QCOMPARE(Count("VideoWanList"), 0);
    if (setAside) {
        // One prompt, not one for every failing step of opening the list.
        QCOMPARE(Prompt::History().size(), 1);
        QCOMPARE(Prompt::History()[0].title, QString("提醒"));
        QVERIFY2(Prompt::History()[0].text.startsWith("下载列表文件已损坏"), qPrintable(Prompt::History()[0].text));
        // The damaged file is kept byte for byte beside the new list, so its content is not lost.
        QFile aside(path + ".damaged");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), bytes);
    } else {
        QVERIFY(Prompt::History().isEmpty());
    }

    // The fresh list is kept like any other.
    Add(Link("after"));
    // Shows that the replacement list can be written and read. It opens cleanly, so the prompt
    // count below stays at what the first restart left.
    NextRun();
    QCOMPARE(Count("VideoList"), 1);
    QCOMPARE(Entry(0)->GetVideoUrl(), Link("after"));
    QCOMPARE(Prompt::History().size(), setAside ? 1 : 0);
}

void TestSavedList::deleteAllIsRemembered()
{
    for (const char *name : {"a", "b", "c"})
        Add(Link(name));
    m_panel->AllVideoDel();
    // Added after the deletion, so that a single restored row proves both that the deletion was
    // saved and that saving still works.
    Add(Link("d"));
    NextRun();
    QCOMPARE(Count("VideoList"), 1);
    QCOMPARE(Entry(0)->GetVideoUrl(), Link("d"));
    // Unlike a single delete, deleting all leaves no rows in the finished section.
    QCOMPARE(Count("VideoWanList"), 0);
}

// Most rows of a long list never had an entry made for them (nobody scrolled
// to them); they are kept, come back and are deleted like any other.
void TestSavedList::longListComesBackWhole()
{
    // Goes past BuiltAtOnce by 100, so some rows stay without an entry widget.
    const int count = LeftWidget::BuiltAtOnce + 100;
    for (int i = 0; i < count; ++i)
        Add(Link(QString("p%1").arg(i)));
    NextRun();
    QCOMPARE(Count("VideoList"), count);
    m_panel->resize(400, 700);
    // Entries are made for rows that come into view, so the panel needs a real size and an exposed
    // window.
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    QTRY_VERIFY(Entry(0));
    // With count links added from p0 upwards, the top row is p(count - 1) and the bottom row,
    // checked after scrolling, is p0.
    QCOMPARE(Entry(0)->GetVideoUrl(), Link(QString("p%1").arg(count - 1)));
    auto *list = m_panel->findChild<QListWidget *>("VideoList");
    list->scrollToBottom();
    QTRY_VERIFY(Entry(count - 1));
    QCOMPARE(Entry(count - 1)->GetVideoUrl(), Link("p0"));
    QCOMPARE(Entry(count / 2), nullptr); // in between, never seen, still only a saved row

    // A third run: what was never seen was saved again unchanged.
    NextRun();
    QCOMPARE(Count("VideoList"), count);
    // Must reach the rows without a widget too; any it missed would return in the next run.
    m_panel->AllVideoDel();
    NextRun();
    QCOMPARE(Count("VideoList"), 0);
}

#ifdef WITH_LOCAL_SERVICE
// Closing the program in the middle of a download: after the next sign-in the
// entry waits, paused at its partial file, and one "全部下载" finishes it with
// exactly the service's bytes.
void TestSavedList::downloadingAtQuitFinishesAfterRestart()
{
    LocalService::Options options;
    options.testMode = true;
    LocalService service(options);
    QVERIFY2(service.isReady(), qPrintable(service.errorString()));
    // Replaces the fixture server from init(); NextRun() then builds a panel that starts out with
    // the new address.
    m_sandbox->useService(service.baseUrl());
    NextRun();

    // The largest of the first catalogue videos, so the throttle leaves time.
    const Comm comm;
    const QJsonObject page = comm.ParseReplyObject(comm.HttpGet(service.url("/get_new_video.php?pingtai=1")));
    QString link, media, title;
    qint64 size = 0;
    for (const QJsonValue row : page.value("mess").toObject().value("article").toArray()) {
        const QString candidate = row.toObject().value("url").toString();
        const QJsonObject analysis =
            comm.ParseReplyObject(comm.HttpGet(service.url("/get_jiexi.php?url=") + Comm::Encode(candidate)));
        // One try for each video. A size not above the largest so far, starting from 0, is passed
        // over, and on a tie the earlier video stays.
        const qint64 length = httpfile::RemoteSize(analysis.value("video").toString(), 1);
        if (length > size) {
            size = length;
            link = candidate;
            media = analysis.value("video").toString();
            title = analysis.value("title").toString();
        }
    }
    // The test quits after 100000 bytes are on disk; more than 400000 in all leaves a good part
    // still to come.
    QVERIFY2(size > 400000, qPrintable(QString::number(size)));

    // Slows the service before the download starts; the reset further down lets the rest arrive at
    // full speed.
    comm.HttpGet(service.url("/test/faults?fault_rate=200000"));
    Add(link);
    QTest::mouseClick(Entry(0)->findChild<MyLabel *>("videoDown"), Qt::LeftButton);
    const QString path = VideoFileName::TargetPath(m_sandbox->path(), title, media);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path + ".part").size() > 100000, 20000);
    QVERIFY(Entry(0)->IsDownloading());
    delete m_panel; // the program ends mid-download
    m_panel = nullptr;
    QVERIFY(!QFileInfo::exists(path));
    // Measured after the panel is gone, when it can add no more bytes, so it must match the
    // progress shown after the restart.
    const qint64 partial = QFileInfo(path + ".part").size();
    QVERIFY(partial < size);
    comm.HttpGet(service.url("/test/faults?reset=1"));

    NextRun();
    QCOMPARE(Count("VideoList"), 1);
    VideoItem *entry = Entry(0);
    QVERIFY(!entry->IsDownloading());
    QVERIFY(!entry->IsFinished());
    // Reads "paused": quitting counts as a pause, not as a failed transfer.
    QCOMPARE(Text(entry, "VideoState"), QString("已暂停"));
    QCOMPARE(Text(entry, "VideoDownProg"), httpfile::SizeText(partial));
    QCOMPARE(Text(entry, "videoTitle"), title);
    m_panel->findChild<MyLabel *>("downLink")->clicked();
    QTRY_COMPARE_WITH_TIMEOUT(Count("VideoWanList"), 1, 30000);
    QCOMPARE(Count("VideoList"), 0);
    QCOMPARE(QFileInfo(path).size(), size);
    // Compared with a separate plain fetch of the same media, so a wrong join at the resume point
    // would show even with the right size.
    QCOMPARE(FileSha(path), Sha(comm.HttpGet(media)));
    QVERIFY(Prompt::History().isEmpty());
}
#endif

// The class is declared in a .cpp file, so moc's output for it has to be included below.
QTEST_MAIN(TestSavedList)
#include "tst_savedlist.moc"
