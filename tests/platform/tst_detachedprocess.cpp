/*
 * Checks which updater path is chosen, that a start really runs a program, that a missing program
 * gives false, and that an installed starter receives the request. The path and real-start tests
 * put a small file in a sandbox directory and expect it to be found as a relative path. The last
 * test replaces the start itself, so nothing is launched.
 */
#include "DetachedProcess.h"
#include "SandboxDir.h"

#include <QFile>
#include <QtTest>

class TestDetachedProcess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function. The starter set below captures a local list by reference, so
    // it must not outlive its test.
    void cleanup() { DetachedProcess::SetStarter(nullptr); }

    void updaterIsBesideTheProgram();
    void startsTheProgramForReal();
    void missingProgramFailsQuietly();
    void starterSeesTheRequest();
};

void TestDetachedProcess::updaterIsBesideTheProgram()
{
#ifdef Q_OS_WIN
    QCOMPARE(DetachedProcess::UpdaterProgram(), QStringLiteral("./UpdateBrindlexVideo.exe"));
#else
    const SandboxDir sandbox;
    // Started from elsewhere (an installed program, from the menu): the
    // updater beside the program, never a name left to the search path.
    QCOMPARE(QFileInfo(DetachedProcess::UpdaterProgram()).fileName(), QStringLiteral("UpdateBrindlexVideo"));
    QVERIFY(QFileInfo(DetachedProcess::UpdaterProgram()).isAbsolute());
    QFile script(sandbox.filePath("UpdateBrindlexVideo"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    QCOMPARE(DetachedProcess::UpdaterProgram(), QStringLiteral("./UpdateBrindlexVideo"));
#endif
}

void TestDetachedProcess::startsTheProgramForReal()
{
    const SandboxDir sandbox;
    // A stand-in updater that records how many arguments it was given.
    QFile script(sandbox.filePath("UpdateBrindlexVideo"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$#\" > started.tmp && mv started.tmp started\n");
    // Closing flushes the script; Linux also refuses to execute a file still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    QVERIFY(DetachedProcess::Start(DetachedProcess::UpdaterProgram()));
    // The script runs in its own process, so poll for its result. It writes started.tmp and
    // renames it, so started never appears half written.
    QTRY_VERIFY(QFile::exists(sandbox.filePath("started")));
    QFile started(sandbox.filePath("started"));
    QVERIFY(started.open(QIODevice::ReadOnly));
    QCOMPARE(started.readAll().trimmed(), QByteArray("0"));
}

void TestDetachedProcess::missingProgramFailsQuietly()
{
    const SandboxDir sandbox;
    QVERIFY(!DetachedProcess::Start(DetachedProcess::UpdaterProgram()));
}

void TestDetachedProcess::starterSeesTheRequest()
{
    QStringList seen;
    // Returning true makes Start report success.
    DetachedProcess::SetStarter([&seen](const QString &program, const QStringList &arguments) {
        seen << program << arguments;
        return true;
    });
    QVERIFY(DetachedProcess::Start(QStringLiteral("./tool"), {QStringLiteral("x")}));
    QCOMPARE(seen, (QStringList{QStringLiteral("./tool"), QStringLiteral("x")}));
}

QTEST_GUILESS_MAIN(TestDetachedProcess)
#include "tst_detachedprocess.moc"
