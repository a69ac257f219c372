#include "DownloadFixture.h"
#include "PrivateMounts.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "VideoItem.h"

#include <QDir>
#include <QLabel>
#include <QListWidgetItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace DownloadFixture;

namespace {


// Undoes a test mount however the test ends.
struct MountGuard {
    QString dir;
    ~MountGuard()
    {
        if (!dir.isEmpty())
            PrivateMounts::Unmount(dir);
    }
};

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// A download entry against servers and disks that fail: a connection cut
// every few MiB, a disk that fills up, a folder that cannot be written.
class TestFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TimingValues quick = Timing::scaled(100);
        quick.headAttemptMs = 2000;
        Timing::set(quick);
        qRegisterMetaType<QListWidgetItem *>();
    }
    void init();
    void cleanup();

    void connectionCutEveryFewMiBGivesTheWholeFile();
    void fullDiskFailsAndKeepsThePartialFile();
    void readOnlyFolderCannotStart();
    void folderTurnedReadOnlyKeepsThePausedFile();

private:
    VideoItem *MakeEntry(const QString &name, const QString &folder);
    QString State() const { return m_entry->findChild<QLabel *>("VideoState")->text(); }
    // Starts the entry and waits for it to finish or fail; true when it finished.
    bool RunOnce(QSignalSpy &leaving);

    FixtureServer *m_server = nullptr;
    SandboxDir *m_sandbox = nullptr;
    QListWidgetItem *m_row = nullptr;
    QPointer<VideoItem> m_entry;
};

void TestFaults::init()
{
    m_server = new FixtureServer;
    ServeAnalysis(*m_server);
    m_sandbox = new SandboxDir;
    m_sandbox->useService(m_server->url());
    m_row = new QListWidgetItem;
}

void TestFaults::cleanup()
{
    delete m_entry;
    delete m_row;
    delete m_sandbox;
    delete m_server;
}

VideoItem *TestFaults::MakeEntry(const QString &name, const QString &folder)
{
    m_entry = new VideoItem;
    m_entry->SetVideoUrl(Link(name));
    m_entry->SetSaveDir(folder);
    m_entry->SetListItem(m_row);
    return m_entry;
}

bool TestFaults::RunOnce(QSignalSpy &leaving)
{
    const int before = leaving.size();
    m_entry->click_video();
    static_cast<void>(QTest::qWaitFor([&] { return leaving.size() > before || m_entry->IsFailed(); }, 20000));
    return leaving.size() > before;
}

void TestFaults::connectionCutEveryFewMiBGivesTheWholeFile()
{
    const qint64 cut = 3 * 1048576;
    const QByteArray body = Media(12 * 1048576 + 333);
    FixtureServer::Reply reply = MediaReply(body);
    reply.dropAfter = cut; // of every reply, so each restart gets 3 MiB further
    reply.headers.insert("ETag", "\"v1\"");
    m_server->setReply("/m/big", reply);
    MakeEntry("big", m_sandbox->path());
    QSignalSpy leaving(m_entry, &VideoItem::Update2List);
    const QString path = m_sandbox->filePath("big.mp4");

    // The entry tries again by itself after each cut, so one click brings the
    // whole file; a try that gained ground does not use up the tries.
    QVERIFY(RunOnce(leaving));
    QCOMPARE(FileSha(path), Sha(body));

    // Every further try asked for exactly the rest it had, and only of the same
    // file; a cut costs at most what Qt still held unread.
    const auto requests = m_server->requests("/m/big");
    QList<FixtureServer::Request> downloads;
    for (const FixtureServer::Request &request : requests) {
        if (request.method == "GET")
            downloads.append(request);
    }
    QVERIFY2(downloads.size() >= 5, qPrintable(QString::number(downloads.size()))); // 12 MiB, at most 3 MiB a try
    QVERIFY(!downloads.first().headers.contains("range"));
    qint64 had = 0;
    for (int i = 1; i < downloads.size(); ++i) {
        const QByteArray range = downloads.at(i).headers.value("range");
        QVERIFY2(range.startsWith("bytes=") && range.endsWith("-"), range.constData());
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        QVERIFY2(from > had && from <= had + cut, range.constData());
        QCOMPARE(downloads.at(i).headers.value("if-range"), QByteArray("\"v1\""));
        had = from;
    }
}

void TestFaults::fullDiskFailsAndKeepsThePartialFile()
{
    if (!PrivateMounts::Available())
        QSKIP(qPrintable("no small disk to fill: " + PrivateMounts::Reason()));
    QTemporaryDir disk;
    QString error;
    QVERIFY2(PrivateMounts::MountTmpfs(disk.path(), 1048576, &error), qPrintable(error));
    MountGuard guard{disk.path()};

    const QByteArray body = Media(3 * 1048576 + 5);
    m_server->setReply("/m/clip", MediaReply(body));
    MakeEntry("clip", disk.path());
    QSignalSpy leaving(m_entry, &VideoItem::Update2List);
    QVERIFY(!RunOnce(leaving));
    QCOMPARE(State(), QString("磁盘空间不足"));
    QVERIFY(m_entry->findChild<QLabel *>("VideoState")->styleSheet().contains("red"));

    // What fitted stays, and it is the true head of the video, marked partial.
    const QString path = QDir(disk.path()).filePath("clip.mp4");
    QVERIFY(!QFileInfo::exists(path));
    const QByteArray kept = FileBytes(path + ".part");
    QVERIFY2(kept.size() > 0 && kept.size() <= 1048576, qPrintable(QString::number(kept.size())));
    QVERIFY(body.startsWith(kept));

    // Once there is room the same entry goes on from there.
    QVERIFY2(PrivateMounts::ResizeTmpfs(disk.path(), 8 * 1048576, &error), qPrintable(error));
    QVERIFY(RunOnce(leaving));
    QCOMPARE(FileSha(path), Sha(body));
    const auto requests = m_server->requests("/m/clip");
    QCOMPARE(requests.last().headers.value("range"), "bytes=" + QByteArray::number(kept.size()) + "-");
}

void TestFaults::readOnlyFolderCannotStart()
{
    QTemporaryDir folder;
    QString error;
    MountGuard guard;
    if (PrivateMounts::MakeReadOnly(folder.path(), &error))
        guard.dir = folder.path();
    else if (geteuid() != 0)
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    else
        QSKIP(qPrintable("running as root, which writes despite permission bits, and no read-only mount: " + error));

    m_server->setReply("/m/clip", MediaReply(Media(5000)));
    MakeEntry("clip", folder.path());
    QSignalSpy leaving(m_entry, &VideoItem::Update2List);
    QVERIFY(!RunOnce(leaving));
    QCOMPARE(State(), QString("没有写入权限"));
    QVERIFY(QDir(folder.path()).isEmpty());
    QVERIFY(m_server->requests("/m/clip").size() <= 1); // the size probe at most, never the download
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestFaults::folderTurnedReadOnlyKeepsThePausedFile()
{
    if (!PrivateMounts::Available())
        QSKIP(qPrintable("no read-only mount: " + PrivateMounts::Reason()));
    QTemporaryDir folder;
    const QByteArray body = Media(24 * 1048576 + 9);
    m_server->setReply("/m/clip", MediaReply(body));
    MakeEntry("clip", folder.path());
    QSignalSpy leaving(m_entry, &VideoItem::Update2List);
    const QString path = QDir(folder.path()).filePath("clip.mp4");

    m_entry->click_video();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path + ".part").size() > 0, 10000);
    m_entry->click_video(); // pause
    QVERIFY(!m_entry->IsFinished());
    const qint64 paused = QFileInfo(path + ".part").size();
    QVERIFY(paused < body.size());

    QString error;
    QVERIFY2(PrivateMounts::MakeReadOnly(folder.path(), &error), qPrintable(error));
    MountGuard guard{folder.path()};
    QVERIFY(!RunOnce(leaving));
    QCOMPARE(State(), QString("没有写入权限"));
    QCOMPARE(QFileInfo(path + ".part").size(), paused);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList({"clip.mp4.part", "clip.mp4.part.json"}));

    PrivateMounts::Unmount(folder.path());
    guard.dir.clear();
    QVERIFY(RunOnce(leaving));
    QCOMPARE(FileSha(path), Sha(body));
}

BRINDLEX_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestFaults)
#include "tst_faults.moc"
