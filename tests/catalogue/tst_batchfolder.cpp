/*
 * Drives a real RightBatchVideo page through its folder chooser with a scripted answer, then
 * compares the page's line edit, the stored folder and the prompt history. Prompts are answered by
 * a stub installed once for the run, and their history is cleared before each test, so a count
 * covers that test alone. The tests that touch stored settings first make a sandbox and copy the
 * shipped configuration into it, then build the page.
 */
#include "BatchFolder.h"
#include "FileChooserAnswer.h"
#include "NamedChild.h"
#include "Prompt.h"
#include "RightBatchVideo.h"
#include "SandboxDir.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

// The save folder the batch pages share: which folders a batch accepts, and
// the "选择路径" chooser that remembers the folder for every page.
class TestBatchFolder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; }); }
    void init() { Prompt::ClearHistory(); }

    void exists_data();
    void exists();
    void chosenFolderIsRememberedForEveryPage();
    void cancelledChooserKeepsTheFolder();
};

void TestBatchFolder::exists_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("exists");
    QTest::newRow("no folder named") << QString() << false;
    QTest::newRow("an existing folder") << "videos" << true;
    QTest::newRow("a Chinese folder name") << "视频 一" << true;
    QTest::newRow("a file, not a folder") << "notes.txt" << false;
    QTest::newRow("a missing folder") << "gone" << false;
}

void TestBatchFolder::exists()
{
    // The missing name is passed on as a null string. Joined to the sandbox path it would name the
    // sandbox itself, a folder that exists, and the row would expect the wrong answer.
    QFETCH(QString, relative);
    QFETCH(bool, exists);
    const SandboxDir sandbox;
    QVERIFY(QDir(sandbox.path()).mkpath("videos"));
    QVERIFY(QDir(sandbox.path()).mkpath("视频 一"));
    QFile file(sandbox.filePath("notes.txt"));
    // Opening for writing already creates the file, and an empty one is enough for a path that
    // exists but is no folder.
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString path = relative.isEmpty() ? QString() : sandbox.filePath(relative);
    QCOMPARE(BatchFolder::Exists(path), exists);
}

void TestBatchFolder::chosenFolderIsRememberedForEveryPage()
{
    SandboxDir sandbox;
    sandbox.copyShippedConfig();
    QVERIFY(QDir(sandbox.path()).mkpath("videos"));
    QCOMPARE(BatchFolder::Stored(), QString());
    RightBatchVideo page;
    FileChooserAnswer answer([&](QFileDialog *chooser) {
        QCOMPARE(chooser->windowTitle(), QStringLiteral("choose src Directory"));
        chooser->setDirectory(sandbox.filePath("videos"));
        FileChooserAnswer::Accept(chooser);
    });
    page.OpenFileDir();
    const QString chosen = NamedChild<QLineEdit>(&page, "fileCode")->text();
    // Canonical paths are compared because the chooser may spell the same folder differently, for
    // example through a symbolic link.
    QCOMPARE(QFileInfo(chosen).canonicalFilePath(), QFileInfo(sandbox.filePath("videos")).canonicalFilePath());
    QVERIFY(Prompt::History().isEmpty());
    QCOMPARE(BatchFolder::Stored(), chosen);
    // A page made later starts with it.
    const RightBatchVideo later;
    QCOMPARE(NamedChild<QLineEdit>(&later, "fileCode")->text(), chosen);
}

void TestBatchFolder::cancelledChooserKeepsTheFolder()
{
    SandboxDir sandbox;
    sandbox.copyShippedConfig();
    RightBatchVideo page;
    // Typing alone stores nothing, which is why the stored folder is still expected to be empty at
    // the end.
    NamedChild<QLineEdit>(&page, "fileCode")->setText("typed before");
    FileChooserAnswer answer([](QFileDialog *chooser) { chooser->reject(); });
    page.OpenFileDir();
    QCOMPARE(Prompt::History().size(), 1);
    QCOMPARE(Prompt::History().first().title, QStringLiteral("错误"));
    QCOMPARE(Prompt::History().first().text, QStringLiteral("选择的目录不存在"));
    QCOMPARE(NamedChild<QLineEdit>(&page, "fileCode")->text(), QStringLiteral("typed before"));
    QCOMPARE(BatchFolder::Stored(), QString());
}

QTEST_MAIN(TestBatchFolder)
#include "tst_batchfolder.moc"
