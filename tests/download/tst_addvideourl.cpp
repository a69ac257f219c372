/*
 * Drives the link entry dialog through its child widgets and its slots, without a user. Prompts
 * are answered by a function installed once for the whole run and are kept in a history, which is
 * emptied before each test so that counts start at zero. Each test makes a sandbox before it
 * builds a dialog, because the dialog reads its saved folder from the settings while it is
 * constructed. Results are read from the emitted signal, the prompt history and the dialog's own
 * fields.
 */
#include "AddVideoUrl.h"
#include "FileChooserAnswer.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "ServiceConfig.h"
#include "Timing.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

// The link entry dialog: what it starts with, its folder chooser, its three
// checks, and what it hands to the list.
class TestAddVideoUrl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before every data row too, so a row that expects exactly one prompt does
    // not see those of the row before.
    void init() { Prompt::ClearHistory(); }

    void startsWithClipboardAndLastFolder();
    void checksKeepDialogOpen_data();
    void checksKeepDialogOpen();
    void acceptedLinksAreEmittedInOrder();
    void singleLinkIsEmittedUnchanged();
    void folderChooser_data();
    void folderChooser();

private:
    // Finds the two fields by object name. Renaming either one in the dialog's form makes the
    // lookup return null, and the tests would crash on it.
    struct Dialog {
        AddVideoUrl dialog;
        QTextEdit *links() { return dialog.findChild<QTextEdit *>("videoFileUrl"); }
        QLineEdit *folder() { return dialog.findChild<QLineEdit *>("fileCode"); }
    };
};

void TestAddVideoUrl::initTestCase()
{
    Timing::set(Timing::scaled(100));
    // Answers every prompt with OK at once; otherwise a test could wait for a click that never
    // comes.
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
}

void TestAddVideoUrl::startsWithClipboardAndLastFolder()
{
    SandboxDir sandbox;
    // Must be stored before the dialog below is built, since the test expects the folder to be
    // there right after construction.
    Comm().SetConfigValue(ServiceConfig::SettingsFile, "/addFile/LastFielDir", sandbox.path());
    QGuiApplication::clipboard()->setText("https://v.douyin.com/abc/");
    Dialog d;
    QCOMPARE(d.links()->toPlainText(), QString("https://v.douyin.com/abc/"));
    QCOMPARE(d.folder()->text(), sandbox.path());
    QVERIFY(!d.dialog.isVisible());
}

// Each row breaks one check and passes the others. The first uses ".", a folder that exists, so
// only the missing links can be the cause.
void TestAddVideoUrl::checksKeepDialogOpen_data()
{
    QTest::addColumn<QString>("links");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("no links") << "" << "." << "视频地址不能为空";
    QTest::newRow("no folder") << "http://share/a" << "" << "文件保存地址不能为空";
    QTest::newRow("missing folder") << "http://share/a" << "/no/such/folder" << "选择的目录不存在";
}

void TestAddVideoUrl::checksKeepDialogOpen()
{
    QFETCH(QString, links);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    SandboxDir sandbox;
    Dialog d;
    d.links()->setPlainText(links);
    d.folder()->setText(folder);
    d.dialog.show();
    QSignalSpy emitted(&d.dialog, &AddVideoUrl::Send2VideoUrl);

    d.dialog.insertButton();
    QCOMPARE(Prompt::History().size(), 1);
    QCOMPARE(Prompt::History().first().title, QString("错误"));
    QCOMPARE(Prompt::History().first().text, message);
    QVERIFY(emitted.isEmpty());
    QVERIFY(d.dialog.isVisible());
    QCOMPARE(d.links()->toPlainText(), links);
    // A refused entry must not become the remembered folder either, so the setting is still empty
    // here.
    QCOMPARE(Comm().GetConfigValue(ServiceConfig::SettingsFile, "/addFile/LastFielDir"), QString());
}

void TestAddVideoUrl::acceptedLinksAreEmittedInOrder()
{
    SandboxDir sandbox;
    Dialog d;
    // Splits into "a", an empty line, "b" and an empty tail. The empty parts are dropped, which
    // leaves two signals in the order of the lines.
    d.links()->setPlainText("https://v.douyin.com/a\n\nhttps://v.kuaishou.com/b\n");
    d.folder()->setText(sandbox.path());
    d.dialog.show();
    QSignalSpy emitted(&d.dialog, &AddVideoUrl::Send2VideoUrl);

    d.dialog.insertButton();
    QVERIFY(Prompt::History().isEmpty());
    QCOMPARE(emitted.size(), 2);
    QCOMPARE(emitted.at(0), (QVariantList{"https://v.douyin.com/a", sandbox.path(), ":/images/kuaishou.png"}));
    QCOMPARE(emitted.at(1), (QVariantList{"https://v.kuaishou.com/b", sandbox.path(), ":/images/kuaishou.png"}));
    QVERIFY(!d.dialog.isVisible());

    // The folder is remembered for the next dialog.
    QGuiApplication::clipboard()->clear();
    // Built while the first dialog still exists, so the folder can only have come from the saved
    // settings.
    Dialog next;
    QCOMPARE(next.folder()->text(), sandbox.path());
}

void TestAddVideoUrl::singleLinkIsEmittedUnchanged()
{
    SandboxDir sandbox;
    Dialog d;
    // The spaces at both ends are deliberate: the signal must carry the line exactly as entered,
    // without trimming.
    d.links()->setPlainText("  https://example.com/v?id=1&x=2  ");
    d.folder()->setText(sandbox.path());
    QSignalSpy emitted(&d.dialog, &AddVideoUrl::Send2VideoUrl);
    d.dialog.insertButton();
    QCOMPARE(emitted.size(), 1);
    QCOMPARE(emitted.first(), (QVariantList{"  https://example.com/v?id=1&x=2  ", sandbox.path(), ":/images/logo.png"}));
}

void TestAddVideoUrl::folderChooser_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("cancelled") << false;
    QTest::newRow("folder chosen") << true;
}

void TestAddVideoUrl::folderChooser()
{
    QFETCH(bool, choose);
    SandboxDir sandbox;
    Dialog d;
    d.folder()->setText("typed before");
    QString caption;
    // Installed before the chooser opens, because openFile returns only after the chooser has been
    // answered. The lambda writes to locals by reference, so it must not outlive this function.
    FileChooserAnswer answer([&](QFileDialog *chooser) {
        caption = chooser->windowTitle();
        if (!choose) {
            chooser->reject();
            return;
        }
        chooser->setDirectory(sandbox.path());
        FileChooserAnswer::Accept(chooser);
    });

    d.dialog.openFile();
    QCOMPARE(caption, QString("请选择需要下载到那个目录"));
    if (choose) {
        QVERIFY(Prompt::History().isEmpty());
        // Canonical paths are compared because the chooser may spell the same folder differently,
        // for example through a symbolic link.
        QCOMPARE(QFileInfo(d.folder()->text()).canonicalFilePath(), QFileInfo(sandbox.path()).canonicalFilePath());
        return;
    }
    // Cancelling gives the same message as a folder that does not exist, and leaves the typed text
    // alone.
    QCOMPARE(Prompt::History().size(), 1);
    QCOMPARE(Prompt::History().first().title, QString("错误"));
    QCOMPARE(Prompt::History().first().text, QString("选择的目录不存在"));
    QCOMPARE(d.folder()->text(), QString("typed before"));
}

QTEST_MAIN(TestAddVideoUrl)
#include "tst_addvideourl.moc"
