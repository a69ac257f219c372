#include "Comm.h"
#include "FixtureServer.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "UpdateBrindlexVideo.h"
#include "Version.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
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
        size_t length = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length);
        return raw.toBase64();
    }

    QByteArray signBase64(const QByteArray &message) const
    {
        QByteArray signature(64, '\0');
        size_t length = size_t(signature.size());
        EVP_MD_CTX *context = EVP_MD_CTX_new();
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
    return QStringLiteral(R"({"state":1,"Version":"%1","Time":%2,"UpdateContent":"1. 修复下载进度显示\n2. 更快的批量下载","DownloadUri":"%3"})")
        .arg(version).arg(time).arg(downloadUri).toUtf8();
}

}

// Receives what the program hands the desktop to open.
class FileOpenCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class TestUpdater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void offersUpdateOnlyForNewerRelease_data();
    void offersUpdateOnlyForNewerRelease();
    void unreachableServiceOffersNothing();
    void verifiedInstallerIsOpened();
    void tamperedInstallerIsDeletedAndNotOpened_data();
    void tamperedInstallerIsDeletedAndNotOpened();
    void secondClickDuringDownloadStartsNothing();

private:
    struct Setup {
        FixtureServer server;
        SandboxDir sandbox;
        TestPublisher publisher;
        QByteArray installer;
    };
    std::unique_ptr<Setup> offerInstaller(const QByteArray &installer, const QByteArray &signedContent, int delayMs = 0);
};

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
    QCOMPARE(title->text(), offered ? QStringLiteral("发现新版Brindlex") : QStringLiteral("未发现新版本"));
    QCOMPARE(button->isHidden(), !offered);
    QCOMPARE(notes->text().contains(QStringLiteral("修复下载进度显示")), offered);
}

void TestUpdater::unreachableServiceOffersNothing()
{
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
    server.setReply("/version/down_update.php",
                    FixtureServer::json(versionReply("3.1.0", 1700000000, server.url("/dl/BrindlexVideo_32.msi"))));
    FixtureServer::Reply file;
    file.body = installer;
    file.contentType = "application/octet-stream";
    file.delayMs = delayMs;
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

void TestUpdater::verifiedInstallerIsOpened()
{
    QByteArray installer(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < installer.size(); ++i)
        installer[i] = char(i * 31 % 251);
    const auto setup = offerInstaller(installer, installer);
    {
        QFile old(UpdateBrindlexVideo::InstallerPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5 * 1024 * 1024, 'x')); // an older, larger leftover
    }
    // The shell gets the address through the desktop's own route.
    FileOpenCatcher shell;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &shell, "open");
    UpdateBrindlexVideo window;
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    window.findChild<QPushButton *>("updateButton")->click();
    QVERIFY(quit.wait(10000));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // A relative "file:./…" address is one no desktop launcher can open.
    const QString installerFile = QFileInfo(UpdateBrindlexVideo::InstallerPath()).absoluteFilePath();
    QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(installerFile)});
    QFile result(UpdateBrindlexVideo::InstallerPath());
    QVERIFY(result.open(QIODevice::ReadOnly));
    QVERIFY(result.readAll() == installer);
    const auto *bar = window.findChild<QProgressBar *>("progressBar");
    QVERIFY(bar->isVisibleTo(&window));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(Prompt::History().isEmpty());
}

void TestUpdater::tamperedInstallerIsDeletedAndNotOpened_data()
{
    QTest::addColumn<bool>("configureKey");
    QTest::newRow("signature of other content") << true;
    QTest::newRow("no publisher key configured") << false;
}

void TestUpdater::tamperedInstallerIsDeletedAndNotOpened()
{
    QFETCH(bool, configureKey);
    const auto setup = offerInstaller("MZ-not-what-was-signed", "MZ-what-was-signed");
    if (!configureKey)
        Comm().SetConfigValue(setup->sandbox.settingsFile(), "/Update/PublisherKey", QString());
    UpdateBrindlexVideo window;
    bool opened = false;
    window.SetInstallerOpener([&opened](const QString &) { opened = true; });
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    window.findChild<QPushButton *>("updateButton")->click();
    QVERIFY(quit.wait(10000));
    QVERIFY(!opened);
    QVERIFY(!QFile::exists(UpdateBrindlexVideo::InstallerPath()));
    QCOMPARE(Prompt::History().size(), 1);
    QCOMPARE(Prompt::History().first().title, QStringLiteral("错误"));
}

void TestUpdater::secondClickDuringDownloadStartsNothing()
{
    const QByteArray installer(64 * 1024, 'i');
    const auto setup = offerInstaller(installer, installer, 300);
    UpdateBrindlexVideo window;
    window.SetInstallerOpener([](const QString &) {});
    QSignalSpy quit(&window, &UpdateBrindlexVideo::Send2Quit);
    auto *button = window.findChild<QPushButton *>("updateButton");
    button->click();
    button->click();
    QVERIFY(quit.wait(10000));
    QCOMPARE(setup->server.requests("/dl/BrindlexVideo_32.msi").size(), 1);
}

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
