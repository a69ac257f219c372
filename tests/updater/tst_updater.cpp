/*
 * Drives the real update window against a local HTTP fixture, from the version check to the
 * opening of the downloaded installer. Most tests call offerInstaller(), which serves a newer
 * version, an installer and its signature, and writes the matching public key into a sandbox's
 * settings. They then build the window, click its button and wait for Send2Quit, and check the
 * saved file, the prompts and the requests the server saw. The setup has to come before the
 * window, because the window looks for a new version while it is constructed. Prompt's history is
 * shared by the tests, so init() clears it.
 */
#include "Comm.h"
#include "FileSizeLimit.h"
#include "FixtureServer.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "UpdateBrindlexVideo.h"
#include "Version.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <openssl/evp.h>

namespace {

// A publisher key pair made for the test, with signing of whole files.
class TestPublisher
{
public:
    // Makes a fresh Ed25519 pair for each object, so a signature from one publisher does not
    // verify with the key of another.
    TestPublisher()
    {
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
    }
    ~TestPublisher() { EVP_PKEY_free(key); }

    QByteArray publicKeyBase64() const
    {
        QByteArray raw(32, '\0');
        // In and out value: OpenSSL reads the buffer's size from it and writes back the bytes
        // used. A raw Ed25519 public key has 32 bytes, which become 44 Base64 characters.
        size_t length = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length);
        return raw.toBase64();
    }

    // Returns what the .sig address serves: the 64 signature bytes as 88 Base64 characters, then a
    // line break.
    QByteArray signBase64(const QByteArray &message) const
    {
        QByteArray signature(64, '\0');
        size_t length = size_t(signature.size());
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // The digest argument stays null because Ed25519 does its own hashing. It also has no
        // update steps, so the whole message goes into the single EVP_DigestSign() call.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature.toBase64() + "\n";
    }

private:
    EVP_PKEY *key = nullptr;
};

QByteArray versionReply(const QString &version, qint64 time, const QString &downloadUri)
{
    // In this raw string \n stays a backslash and an n, which is JSON's escape; a real line break
    // would make the reply invalid JSON. The address is filled in last, and no arg() may follow
    // it: the %20 in the redirect test's address would count as a place marker.
    return QStringLiteral(R"({"state":1,"Version":"%1","Time":%2,"UpdateContent":"1. 修复下载进度显示\n2. 更快的批量下载","DownloadUri":"%3"})")
        .arg(version).arg(time).arg(downloadUri).toUtf8();
}

}

class TestUpdater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void offersUpdateOnlyForNewerRelease_data();
    void offersUpdateOnlyForNewerRelease();
    void unreachableServiceOffersNothing();
    void verifiedInstallerIsOpened_data();
    void verifiedInstallerIsOpened();
    void installCommandSurvivesAnyFolderName();
    void tamperedInstallerIsDeletedAndNotOpened();
    void withoutPublisherKeyNothingIsDownloaded();
    void failedDownloadIsReportedAsOne_data();
    void failedDownloadIsReportedAsOne();
    void signatureSitsBesideTheInstallerBehindRedirects();
    void installerNobodyCanOpenIsLeftWhereItWasSaved();
    void buttonStaysDisabledUntilTheEnd();
    void secondClickDuringDownloadStartsNothing();

private:
    // What one offer needs while the window runs. It lives on the heap, so the server keeps its
    // address when the setup is returned, and references to it stay valid. Members are destroyed
    // in reverse order, so the sandbox goes before the server.
    struct Setup {
        FixtureServer server;
        SandboxDir sandbox;
        TestPublisher publisher;
        QByteArray installer;
    };
    // The served installer and the content that gets signed are separate arguments: equal ones
    // give a valid offer, different ones a tampered installer. `delayMs` holds back the
    // installer's reply only.
    std::unique_ptr<Setup> offerInstaller(const QByteArray &installer, const QByteArray &signedContent, int delayMs = 0);
};

// Qt Test runs this before each test function and each data row. Prompts get Ok as their answer,
// and the history starts empty because the tests compare its exact size.
void TestUpdater::init()
{
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
    Prompt::ClearHistory();
}

void TestUpdater::offersUpdateOnlyForNewerRelease_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("offered");
    // An offer needs both a different version and a time after ReleaseTime. The first row fails on
    // the version and the second on the time; the third passes with the smallest step, one second.
    QTest::newRow("same version, later") << CurrentVersion << qint64(1900000000) << false;
    QTest::newRow("other version, same time") << QStringLiteral("3.0.7") << qint64(ReleaseTime) << false;
    QTest::newRow("other version, a second later") << QStringLiteral("3.0.7") << qint64(ReleaseTime) + 1 << true;
}

void TestUpdater::offersUpdateOnlyForNewerRelease()
{
    QFETCH(QString, version);
    QFETCH(qint64, time);
    QFETCH(bool, offered);
    FixtureServer server;
    server.setReply("/version/down_update.php", FixtureServer::json(versionReply(version, time, server.url("/i.msi"))));
    SandboxDir sandbox;
    sandbox.useService(server.url());
    UpdateBrindlexVideo window;
    const auto *title = window.findChild<QLabel *>("label");
    const auto *notes = window.findChild<QLabel *>("label_2");
    const auto *button = window.findChild<QPushButton *>("updateButton");
    // Read directly after construction with no event loop run in between, so the constructor has
    // to have finished the version check by then.
    QCOMPARE(title->text(), offered ? QStringLiteral("发现新版Brindlex") : QStringLiteral("未发现新版本"));
    // isHidden() asks about the button itself. isVisible() would be false in both cases, because
    // the window is never shown.
    QCOMPARE(button->isHidden(), !offered);
    QCOMPARE(notes->text().contains(QStringLiteral("修复下载进度显示")), offered);
}

void TestUpdater::unreachableServiceOffersNothing()
{
    // The fixture serves only to find a port. It is destroyed at the end of the block, so the
    // service address then names a port where it no longer listens.
    int port = 0;
    {
        FixtureServer gone;
        port = gone.port();
    }
    SandboxDir sandbox;
    sandbox.useService(QStringLiteral("http://127.0.0.1:%1").arg(port));
    UpdateBrindlexVideo window;
    QCOMPARE(window.findChild<QLabel *>("label")->text(), QStringLiteral("未发现新版本"));
    QVERIFY(window.findChild<QPushButton *>("updateButton")->isHidden());
}

std::unique_ptr<TestUpdater::Setup> TestUpdater::offerInstaller(const QByteArray &installer,
                                                                const QByteArray &signedContent, int delayMs)
{
    auto setup = std::make_unique<Setup>();
    setup->installer = installer;
    FixtureServer &server = setup->server;
    // The time 1700000000 has to be later than ReleaseTime, or the window would offer nothing and
    // there would be no button to click.
    server.setReply("/version/down_update.php",
                    FixtureServer::json(versionReply("3.1.0", 1700000000, server.url("/dl/BrindlexVideo_32.msi"))));
    FixtureServer::Reply file;
    file.body = installer;
    file.contentType = "application/octet-stream";
    file.delayMs = delayMs;
    // A test can call setReply() again for one of these paths to change a single part of the
    // offer, as long as it does so before the click.
    server.setReply("/dl/BrindlexVideo_32.msi", file);
    FixtureServer::Reply signature;
    signature.body = setup->publisher.signBase64(signedContent);
    signature.contentType = "text/plain";
    server.setReply("/dl/BrindlexVideo_32.msi.sig", signature);
    setup->sandbox.useService(server.url());
    Comm().SetConfigValue(setup->sandbox.settingsFile(), "/Update/PublisherKey",
                          QString::fromLatin1(setup->publisher.publicKeyBase64()));
    return setup;
}

void TestUpdater::verifiedInstallerIsOpened_data()
{
    // What the desktop's handler (xdg-open) does with the package: takes it
    // (exit 0), has nothing for it (exit 3), or is not installed at all.
    QTest::addColumn<int>("handlerExit");
    QTest::addColumn<bool>("handlerPresent");
    QTest::newRow("handler takes it") << 0 << true;
    QTest::newRow("no program for the file") << 3 << true;
    QTest::newRow("no xdg-open") << 0 << false;
}

void TestUpdater::verifiedInstallerIsOpened()
{
    QFETCH(int, handlerExit);
    QFETCH(bool, handlerPresent);
    // 3 MiB and 17 bytes, so the size is no multiple of a usual block size. The pattern repeats
    // every 251 bytes, and as 251 is prime, a block lost or swapped at a power-of-two offset shows
    // up in the comparison.
    QByteArray installer(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < installer.size(); ++i)
        installer[i] = char(i * 31 % 251);
    const auto setup = offerInstaller(installer, installer);
    {
        // At 5 MiB the leftover is longer than the new file. A download that wrote over it without
        // truncating would keep the old tail, and the content comparison below would fail.
        QFile old(UpdateBrindlexVideo::InstallerPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5 * 1024 * 1024, 'x')); // an older, larger leftover
    }
    QTemporaryDir tools;
    if (handlerPresent) {
        QFile handler(tools.filePath("xdg-open"));
        QVERIFY(handler.open(QIODevice::WriteOnly));
        handler.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/opened\"\nexit %1\n").arg(handlerExit).toUtf8());
        handler.close();
        handler.setPermissions(handler.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // PATH is replaced, not extended, so an xdg-open installed on the machine cannot be found and
    // the row without a handler really has none.
    qputenv("PATH", tools.path().toUtf8());
    UpdateBrindlexVideo window;
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    window.findChild<QPushButton *>("updateButton")->click();
    // wait() counts only signals that arrive while it runs, so the click has to return before the
    // update ends. The result is kept and checked after PATH is restored, because a failing
    // QVERIFY returns at once and would leave the changed PATH to later tests.
    const bool ended = quit.wait(10000);
    qputenv("PATH", path);
    QVERIFY(ended);

    // A relative "./…" path is one no desktop launcher can open.
    const QString installerFile = QFileInfo(UpdateBrindlexVideo::InstallerPath()).absoluteFilePath();
    // The saved name is fixed by the window: the served address ends in .msi, the file in .deb.
    QVERIFY(installerFile.endsWith(QStringLiteral("/BrindlexVideo_32.deb")));
    if (handlerPresent) {
        QFile opened(tools.filePath("opened"));
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(opened.readAll()), installerFile);
    }
    QFile result(UpdateBrindlexVideo::InstallerPath());
    QVERIFY(result.open(QIODevice::ReadOnly));
    QVERIFY(result.readAll() == installer);
    const auto *bar = window.findChild<QProgressBar *>("progressBar");
    // Visible relative to the window, which itself is never shown.
    QVERIFY(bar->isVisibleTo(&window));
    QCOMPARE(bar->value(), bar->maximum());
    // Only the first row ends without a prompt. Exit code 3 and a missing handler both have to
    // lead to the same single message.
    if (handlerPresent && handlerExit == 0) {
        QVERIFY(Prompt::History().isEmpty());
    } else {
        // Installing needs root: the user is told the command and where the file is.
        QCOMPARE(Prompt::History().size(), 1);
        const QString text = Prompt::History().first().text;
        QVERIFY2(text.contains(QStringLiteral("sudo apt install '%1'").arg(installerFile)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("安装包已保存在：") + installerFile), qPrintable(text));
    }
}

void TestUpdater::installCommandSurvivesAnyFolderName()
{
    // Run through a real shell: the command must name exactly the saved file.
    const SandboxDir sandbox;
    // Holds what breaks careless quoting: both kinds of quotes, spaces, a variable, a semicolon
    // and characters outside ASCII.
    const QString folder = sandbox.filePath(QStringLiteral("it's a \"下载\" $HOME; folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/BrindlexVideo_32.deb");
    QString command = UpdateBrindlexVideo::InstallCommand(file);
    QVERIFY(command.startsWith(QStringLiteral("sudo apt install ")));
    // Swaps the installer for printf and leaves the quoted argument as it is. If the shell split
    // the name, printf would repeat its format for each word and lose the spaces: a b would print
    // as ab.
    command.replace(QStringLiteral("sudo apt install "), QStringLiteral("printf '%s' "));
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    QVERIFY(shell.waitForFinished());
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), file);
}

void TestUpdater::tamperedInstallerIsDeletedAndNotOpened()
{
    // The signature is genuine but covers other bytes, so the download and the signature's format
    // are fine and only the verification can fail.
    const auto setup = offerInstaller("MZ-not-what-was-signed", "MZ-what-was-signed");
    UpdateBrindlexVideo window;
    bool opened = false;
    // Replaces the desktop's opener. The assignment also is the return value, so the window would
    // be told that the file was opened.
    window.SetInstallerOpener([&opened](const QString &) { return opened = true; });
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    window.findChild<QPushButton *>("updateButton")->click();
    // Send2Quit comes after a rejected installer too, so the signal alone does not mean success.
    QVERIFY(quit.wait(10000));
    QVERIFY(!opened);
    QVERIFY(!QFile::exists(UpdateBrindlexVideo::InstallerPath()));
    QCOMPARE(Prompt::History().size(), 1);
    QCOMPARE(Prompt::History().first().title, QStringLiteral("错误"));
    QVERIFY(Prompt::History().first().text.contains(QStringLiteral("签名校验失败")));
}

void TestUpdater::withoutPublisherKeyNothingIsDownloaded()
{
    const QByteArray installer(1000, 'i');
    const auto setup = offerInstaller(installer, installer);
    // Replaces the key that offerInstaller() stored, before the window exists.
    Comm().SetConfigValue(setup->sandbox.settingsFile(), "/Update/PublisherKey", QString());
    UpdateBrindlexVideo window;
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    window.findChild<QPushButton *>("updateButton")->click();
    // Checked without running the event loop, so the refusal has to come within the click itself.
    QCOMPARE(Prompt::History().size(), 1);
    QVERIFY(Prompt::History().first().text.contains(QStringLiteral("公钥")));
    // Gives a request that was started by mistake time to reach the server. Without this pause the
    // checks below could pass just because nothing had run yet.
    QTest::qWait(200);
    QVERIFY(setup->server.requests("/dl/BrindlexVideo_32.msi").isEmpty());
    QVERIFY(!QFile::exists(UpdateBrindlexVideo::InstallerPath()));
    // Unlike a failed download, this refusal does not end the update window.
    QVERIFY(quit.isEmpty());
}

void TestUpdater::failedDownloadIsReportedAsOne_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("dropAfter");
    QTest::addColumn<qint64>("fileLimit");
    QTest::addColumn<int>("signatureStatus");
    // Each row breaks one step and leaves the others working: the reply's status, the transfer
    // after 10000 of 65536 bytes, the write beyond 4096 bytes, or the signature's reply. -1 marks
    // a drop or limit that the row does not use.
    QTest::newRow("server error") << 500 << qint64(-1) << qint64(-1) << 200;
    QTest::newRow("connection dropped") << 200 << qint64(10000) << qint64(-1) << 200;
    QTest::newRow("disk refuses") << 200 << qint64(-1) << qint64(4096) << 200;
    QTest::newRow("signature unreachable") << 200 << qint64(-1) << qint64(-1) << 503;
}

void TestUpdater::failedDownloadIsReportedAsOne()
{
    QFETCH(int, status);
    QFETCH(qint64, dropAfter);
    QFETCH(qint64, fileLimit);
    QFETCH(int, signatureStatus);
    // Small enough to sit in a write buffer, where a refused write used to
    // surface only at the unchecked close.
    const QByteArray installer(64 * 1024, 'i');
    const auto setup = offerInstaller(installer, installer);
    // Takes the place of the installer's reply from offerInstaller(); the version reply stays, and
    // so does the signature unless the row changes it.
    FixtureServer::Reply file;
    file.status = status;
    file.body = installer;
    file.contentType = "application/octet-stream";
    file.dropAfter = dropAfter;
    setup->server.setReply("/dl/BrindlexVideo_32.msi", file);
    if (signatureStatus != 200)
        setup->server.setReply("/dl/BrindlexVideo_32.msi.sig", FixtureServer::json("{}", signatureStatus));

    UpdateBrindlexVideo window;
    bool opened = false;
    window.SetInstallerOpener([&opened](const QString &) { return opened = true; });
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    // Set after the fixture and the window are ready and lifted before the checks, so it covers
    // little more than the download.
    FileSizeLimit limit(fileLimit);
    window.findChild<QPushButton *>("updateButton")->click();
    const bool ended = quit.wait(10000);
    limit.Lift();
    QVERIFY(ended);
    QVERIFY(!opened);
    QVERIFY(!QFile::exists(UpdateBrindlexVideo::InstallerPath()));
    QCOMPARE(Prompt::History().size(), 1);
    // All four causes have to end in this same text, shown once.
    QCOMPARE(Prompt::History().first().text, QStringLiteral("下载失败，请稍后重试"));
}

void TestUpdater::signatureSitsBesideTheInstallerBehindRedirects()
{
    // The installer address carries a query and is reached through a
    // redirect; its signature is the path with ".sig", the same query and
    // the same kind of redirect.
    const QByteArray installer(200 * 1024 + 3, 'q');
    const auto setup = offerInstaller(installer, installer);
    FixtureServer &server = setup->server;
    const QByteArray signature = setup->publisher.signBase64(installer);
    // The token is compared after decoding, so a%20b has to arrive as "a b"; a redirect followed
    // without its query, or with the % encoded twice, gets 403. The body is captured by value
    // because the handler outlives this call.
    const auto withToken = [](const QByteArray &body) {
        return [body](const FixtureServer::Request &request) {
            FixtureServer::Reply reply;
            reply.status = request.query.queryItemValue("token") == "a b" ? 200 : 403;
            reply.body = body;
            reply.contentType = "application/octet-stream";
            return reply;
        };
    };
    server.setHandler("/dl/i.msi", withToken(installer));
    server.setHandler("/dl/i.msi.sig", withToken(signature));
    for (const QString &name : {QStringLiteral("i.msi"), QStringLiteral("i.msi.sig")}) {
        // Adds the token to the target itself and ignores the query it was asked with. A ".sig"
        // put after the query instead of the path would request /go/i.msi again and get the
        // installer as its signature.
        server.setHandler("/go/" + name, [&server, name](const FixtureServer::Request &) {
            FixtureServer::Reply reply;
            reply.status = 302;
            reply.headers.insert("Location", server.url("/dl/" + name + "?token=a%20b").toUtf8());
            return reply;
        });
    }
    // Replaces the version reply from offerInstaller(). The installer's route is then /go/i.msi, a
    // 302, and /dl/i.msi with the token.
    server.setReply("/version/down_update.php",
                    FixtureServer::json(versionReply("3.1.0", 1700000000, server.url("/go/i.msi?token=a%20b"))));
    UpdateBrindlexVideo window;
    QString opened;
    window.SetInstallerOpener([&opened](const QString &path) {
        opened = path;
        return true;
    });
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    window.findChild<QPushButton *>("updateButton")->click();
    QVERIFY(quit.wait(10000));
    // A replaced opener receives InstallerPath() unchanged, while the xdg-open test expects the
    // absolute form.
    QCOMPARE(opened, UpdateBrindlexVideo::InstallerPath());
    // value(0) gives an empty entry for an empty list, where first() would be invalid; the message
    // can be evaluated even when the check passes.
    QVERIFY2(Prompt::History().isEmpty(), qPrintable(Prompt::History().value(0).text));
    QFile result(opened);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QVERIFY(result.readAll() == installer);
}

void TestUpdater::installerNobodyCanOpenIsLeftWhereItWasSaved()
{
    const QByteArray installer(1000, 'n');
    const auto setup = offerInstaller(installer, installer);
    UpdateBrindlexVideo window;
    // False means that no program took the file. The update still ends with Send2Quit, but the
    // installer stays and one prompt names its full path.
    window.SetInstallerOpener([](const QString &) { return false; });
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    window.findChild<QPushButton *>("updateButton")->click();
    QVERIFY(quit.wait(10000));
    const QString saved = QDir::toNativeSeparators(QFileInfo(UpdateBrindlexVideo::InstallerPath()).absoluteFilePath());
    QVERIFY(QFile::exists(saved));
    QCOMPARE(Prompt::History().size(), 1);
    QVERIFY2(Prompt::History().first().text.contains(saved), qPrintable(Prompt::History().first().text));
}

void TestUpdater::buttonStaysDisabledUntilTheEnd()
{
    // The signature comes slowly: a click while it is fetched used to delete
    // the verified installer and start over.
    const QByteArray installer(64 * 1024, 'v');
    const auto setup = offerInstaller(installer, installer);
    FixtureServer::Reply signature;
    signature.body = setup->publisher.signBase64(installer);
    signature.contentType = "text/plain";
    // Long enough for the second click to fall between the finished installer download and the
    // signature's arrival.
    signature.delayMs = 600;
    setup->server.setReply("/dl/BrindlexVideo_32.msi.sig", signature);
    UpdateBrindlexVideo window;
    QByteArray openedContent;
    // Reads the file at the moment of opening, so an installer deleted or only partly written by
    // then would show as a wrong content.
    window.SetInstallerOpener([&openedContent](const QString &path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        openedContent = file.readAll();
        return true;
    });
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    auto *button = window.findChild<QPushButton *>("updateButton");
    button->click();
    QVERIFY(!button->isEnabled());
    // Runs the event loop until the server has seen the signature request, which puts the next two
    // calls into its delay.
    QTRY_COMPARE(setup->server.requests("/dl/BrindlexVideo_32.msi.sig").size(), 1);
    button->click();
    // click() does nothing on a disabled button, so the slot is also called directly: it has to
    // refuse a second start by itself. The name is looked up at run time, so renaming the slot
    // would not give a compile error here.
    QMetaObject::invokeMethod(&window, "SendDownUpdate");
    QVERIFY(quit.wait(10000));
    QCOMPARE(setup->server.requests("/dl/BrindlexVideo_32.msi").size(), 1);
    QVERIFY(openedContent == installer);
}

void TestUpdater::secondClickDuringDownloadStartsNothing()
{
    const QByteArray installer(64 * 1024, 'i');
    // The 300 ms delay keeps the installer's reply pending, and both clicks come before the event
    // loop runs again. One request in the server's log shows that the second click started
    // nothing.
    const auto setup = offerInstaller(installer, installer, 300);
    UpdateBrindlexVideo window;
    window.SetInstallerOpener([](const QString &) { return true; });
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    auto *button = window.findChild<QPushButton *>("updateButton");
    button->click();
    button->click();
    QVERIFY(quit.wait(10000));
    QCOMPARE(setup->server.requests("/dl/BrindlexVideo_32.msi").size(), 1);
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
