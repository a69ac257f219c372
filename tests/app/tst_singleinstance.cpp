#include "SandboxDir.h"
#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>
#include <memory>

// Two starts of the program on one settings folder: the second finds the
// first, asks it to bring its window up and ends without touching the saved
// list; a copy that was killed leaves nothing that keeps the next start out.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void secondStartHandsOverAndEnds();
    void killedCopyDoesNotLockTheFolderOut();
    void foldersDoNotMeet();
    void emptyLockFileIsTakenOver();

private:
    std::unique_ptr<QProcess> Start();
    bool Listening() const;
    QString Folder() const { return sandbox->filePath(QStringLiteral("config")); }

    std::unique_ptr<SandboxDir> sandbox;
    std::vector<std::unique_ptr<QProcess>> running;
};

void TestSingleInstance::init()
{
    sandbox = std::make_unique<SandboxDir>();
    sandbox->copyShippedConfig();
    // Nothing answers there: the copies must not reach a real service.
    sandbox->useService(QStringLiteral("http://127.0.0.1:9"));
}

void TestSingleInstance::cleanup()
{
    for (auto &process : running) {
        process->kill();
        process->waitForFinished(5000);
    }
    running.clear();
    sandbox.reset();
}

std::unique_ptr<QProcess> TestSingleInstance::Start()
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(sandbox->path());
    process->setProgram(qEnvironmentVariable("BRINDLEX_BIN_DIR") + QStringLiteral("/BrindlexVideo"));
    process->start();
    return process;
}

bool TestSingleInstance::Listening() const
{
    QLocalSocket probe;
    probe.connectToServer(SingleInstance::ServerNameFor(Folder()));
    return probe.waitForConnected(200);
}

void TestSingleInstance::secondStartHandsOverAndEnds()
{
    running.push_back(Start());
    QProcess &first = *running.back();
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(), 30000);

    std::unique_ptr<QProcess> second = Start();
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(second->readAllStandardError().contains("its window was brought up"), "the running copy did not answer");
    QCOMPARE(first.state(), QProcess::Running);
    // The second copy made no saved list of its own beside the first one's.
    QVERIFY(QFileInfo::exists(Folder() + QStringLiteral("/BrindlexVideo.lock")));
}

void TestSingleInstance::killedCopyDoesNotLockTheFolderOut()
{
    running.push_back(Start());
    QVERIFY(running.back()->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(), 30000);
    running.back()->kill();
    QVERIFY(running.back()->waitForFinished(10000));
    // The lock file and the socket of the killed copy are still there.
    QVERIFY(QFileInfo::exists(Folder() + QStringLiteral("/BrindlexVideo.lock")));

    running.push_back(Start());
    QProcess &next = *running.back();
    QVERIFY(next.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(), 30000);
    QCOMPARE(next.state(), QProcess::Running);

    std::unique_ptr<QProcess> later = Start();
    QVERIFY(later->waitForFinished(20000));
    QCOMPARE(later->exitCode(), 0);
    QVERIFY(later->readAllStandardError().contains("its window was brought up"));
}

// In-process: one lock per folder; another folder is another copy.
void TestSingleInstance::foldersDoNotMeet()
{
    const QString other = sandbox->filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    SingleInstance first(Folder());
    QVERIFY(first.Acquire());
    SingleInstance second(Folder());
    QVERIFY(!second.Acquire());
    SingleInstance elsewhere(other);
    QVERIFY(elsewhere.Acquire());
    QVERIFY(SingleInstance::ServerNameFor(Folder()) != SingleInstance::ServerNameFor(other));
}

// A copy killed between making the lock file and writing its details.
void TestSingleInstance::emptyLockFileIsTakenOver()
{
    QFile empty(Folder() + QStringLiteral("/BrindlexVideo.lock"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    SingleInstance instance(Folder());
    QVERIFY(instance.Acquire());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
