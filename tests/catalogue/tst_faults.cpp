/*
 * Drives real batch downloads from a local fixture server into folders where writing fails, then
 * checks each row's status and the files left on disk. Each test prepares its folder, registers
 * its videos with the fixture and hands their names to Run, which blocks until the batch reports
 * its end. A mounted folder is remembered in a member, because cleanup has to undo the mount after
 * the test function has returned.
 */
#include "BatchDownload.h"
#include "BatchFixture.h"
#include "FinishSound.h"
#include "PrivateMounts.h"
#include "SandboxDir.h"
#include "Timing.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>
#include <unistd.h>

// The batch download onto a disk that fills up and into a folder it may not
// write: each row says what happened, nothing crashes, what was written stays.
class TestBatchFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fullDiskFailsTheRowsThatDoNotFit();
    void readOnlyFolderFailsEveryRow();

private:
    // Runs the rows one at a time into `folder`; false when the batch never ended.
    bool Run(BatchDownload &batch, const QStringList &names, const QString &folder);

    // The fixture is built on a reference to the server, so the server is created first and
    // released last.
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<BatchFixture> m_fixture;
    std::unique_ptr<SandboxDir> m_sandbox;
    // Path that cleanup has to unmount; empty when the test mounted nothing.
    QString m_mounted;
};

void TestBatchFaults::initTestCase()
{
    Timing::set(Timing::scaled(100));
    // A player that does nothing keeps the end of a batch silent.
    FinishSound::SetPlayer([](const QString &, double) {});
}

void TestBatchFaults::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_fixture = std::make_unique<BatchFixture>(*m_server);
    m_sandbox = std::make_unique<SandboxDir>();
    m_sandbox->useService(m_server->url());
}

void TestBatchFaults::cleanup()
{
    // Pool workers may still be using the folder or the server, so both stay in place until the
    // pool is idle.
    QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0);
    QTest::qWait(20);
    if (!m_mounted.isEmpty())
        PrivateMounts::Unmount(m_mounted);
    m_mounted.clear();
    m_sandbox.reset();
    m_fixture.reset();
    m_server.reset();
}

bool TestBatchFaults::Run(BatchDownload &batch, const QStringList &names, const QString &folder)
{
    QList<BatchDownload::Row> rows;
    for (const QString &name : names)
        rows.append({name, BatchFixture::Link(name)});
    BatchDownload::Settings settings;
    settings.saveFolder = folder;
    // With one thread the rows run in order, so "big" has used up the disk before "after" starts.
    settings.threads = 1;
    settings.downloadOptions = {{"filterImage", "0"}, {"filterRepeat", "0"}, {"filterOriginal", "0"}, {"FileSize", ""}};
    QSignalSpy done(&batch, &BatchDownload::Send2BatchDone);
    // The spy is attached before this call, so no end signal can slip past it.
    batch.Start(rows, settings);
    return done.wait(20000);
}

void TestBatchFaults::fullDiskFailsTheRowsThatDoNotFit()
{
    if (!PrivateMounts::Available())
        QSKIP(qPrintable("no small disk to fill: " + PrivateMounts::Reason()));
    QTemporaryDir disk;
    QString error;
    // The disk holds 1048576 bytes. "fits" takes 300000 and leaves at most 748576, too little for
    // the 2097152 bytes of "big". "after" would fit in that rest, so its failure shows that the
    // partial file of "big" still occupies it.
    QVERIFY2(PrivateMounts::MountTmpfs(disk.path(), 1048576, &error), qPrintable(error));
    // Recorded right after mounting, so that a check failing further down still leads to an
    // unmount.
    m_mounted = disk.path();

    const QByteArray fits = BatchFixture::Bytes(300000, 1);
    const QByteArray tooBig = BatchFixture::Bytes(2 * 1048576, 2);
    m_fixture->Add("fits", {"fits", fits, {}, {}, false});
    m_fixture->Add("big", {"big", tooBig, {}, {}, false});
    m_fixture->Add("after", {"after", BatchFixture::Bytes(300000, 3), {}, {}, false});
    BatchDownload batch;
    QVERIFY(Run(batch, {"fits", "big", "after"}, disk.path()));

    QCOMPARE(batch.Progress()->View(0).status, QString("100%"));
    QCOMPARE(BatchFixture::FileSha(disk.path() + "/fits.mp4"), BatchFixture::Sha(fits));
    QCOMPARE(batch.Progress()->View(1).status, QString("磁盘空间不足"));
    QCOMPARE(batch.Progress()->View(1).tone, BatchJob::Tone::Failed);
    // Kept for a resume once there is room, and never under the final name.
    QVERIFY(!QFileInfo::exists(disk.path() + "/big.mp4"));
    QFile kept(disk.path() + "/big.mp4.part");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray head = kept.readAll();
    // An empty file would pass the prefix check below, so its size is checked first.
    QVERIFY(head.size() > 0);
    QVERIFY(tooBig.startsWith(head));
    // The disk is full now: the next row fails too, and leaves no empty file behind.
    QCOMPARE(batch.Progress()->View(2).status, QString("磁盘空间不足"));
    QVERIFY(!QFileInfo(disk.path() + "/after.mp4").exists());
    // Either outcome is accepted for the partial file: absent, or holding some bytes.
    QVERIFY(!QFileInfo(disk.path() + "/after.mp4.part").exists() || QFileInfo(disk.path() + "/after.mp4.part").size() > 0);
}

void TestBatchFaults::readOnlyFolderFailsEveryRow()
{
    QTemporaryDir folder;
    QString error;
    // A read-only mount is tried first because it stops root as well. Without one, an ordinary
    // user loses the write bit on the folder, and root has to skip.
    if (PrivateMounts::MakeReadOnly(folder.path(), &error))
        m_mounted = folder.path();
    else if (geteuid() != 0)
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    else
        QSKIP(qPrintable("running as root, which writes despite permission bits, and no read-only mount: " + error));

    m_fixture->Add("one", {"one", BatchFixture::Bytes(5000, 1), {}, {}, false});
    m_fixture->Add("two", {"two", BatchFixture::Bytes(5000, 2), {}, {}, false});
    BatchDownload batch;
    QVERIFY(Run(batch, {"one", "two"}, folder.path()));
    QCOMPARE(batch.Progress()->View(0).status, QString("没有写入权限"));
    QCOMPARE(batch.Progress()->View(1).status, QString("没有写入权限"));
    QVERIFY(QDir(folder.path()).isEmpty());
    // The row must fail before its video is even requested from the server.
    QVERIFY(m_server->requests("/m/one.mp4").isEmpty());
    // Gives the owner the write bit back where permission bits were used. The result goes
    // unchecked, as a read-only mount stays in place until cleanup.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

BRINDLEX_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestBatchFaults)
#include "tst_faults.moc"
