// Version check, signed installer, web pages, command line and robustness of
// brindlex-service.
#include "ServiceTestMain.h"
#include "LocalService.h"
#include "ServiceClient.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// True only when the signature fits. A key that OpenSSL rejects, a failed allocation or a verify
// result other than 1 (0 for a mismatch, negative for errors) gives false.
bool VerifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                                static_cast<size_t>(publicKey.size()));
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named and the whole message is checked in one
    // call. The order of the && terms keeps a null key or context from being used, and both free
    // functions below accept null.
    const bool ok = key && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1
                    && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()),
                                        static_cast<size_t>(signature.size()),
                                        reinterpret_cast<const unsigned char *>(message.constData()),
                                        static_cast<size_t>(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// Runs the service binary directly; returns its stdout lines up to the public
// key line (or everything it printed when it ends first) and its exit code.
QStringList RunService(const QStringList &arguments, int &exitCode)
{
    QProcess process;
    process.start(QStringLiteral(BRINDLEX_SERVICE_BIN), arguments);
    QStringList lines;
    exitCode = -1;
    // Waits up to ten seconds for each new output. canReadLine keeps the loop going for lines
    // still buffered when the process has ended.
    while (process.waitForReadyRead(10000) || process.canReadLine()) {
        while (process.canReadLine())
            lines << QString::fromUtf8(process.readLine()).trimmed();
        if (!lines.isEmpty() && lines.last().startsWith("publisher public key"))
            break;
    }
    // A process that ended by itself gives its exit code and the rest of both streams, so error
    // text reaches the caller too. One still running after the key line is killed and leaves
    // exitCode at -1.
    if (process.state() == QProcess::NotRunning) {
        exitCode = process.exitCode();
        lines << QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).split('\n');
    } else {
        process.kill();
        // restartKeepsDataAndKeys starts a second service on the same folder right afterwards, so
        // the first must be gone by then.
        process.waitForFinished();
    }
    return lines;
}

} // namespace

// The tests share one service with default options and start another, or the bare binary, where
// they need other settings or an exit code.
class TestVersion : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalService> service;
    std::unique_ptr<ServiceClient> client;

private slots:
    void initTestCase()
    {
        service = std::make_unique<LocalService>();
        QVERIFY2(service->isReady(), qPrintable(service->errorString()));
        client = std::make_unique<ServiceClient>(service->baseUrl());
    }

    void defaultVersionIsTheProgramsOwn()
    {
        const QJsonObject reply = client->GetJson("/version/down_update.php");
        QCOMPARE(reply["state"].toInt(), 1);
        QCOMPARE(reply["Version"].toString(), QString("3.0.6"));
        // The next line would also convert a string of digits, so this one makes sure that Time is
        // a JSON number.
        QVERIFY(reply["Time"].isDouble());
        QCOMPARE(reply["Time"].toVariant().toLongLong(), 1620403200LL);
        QVERIFY(reply["UpdateContent"].isString());
        // The added slash ends the port number: without it, a base ending in :80 would also accept
        // :8080.
        QVERIFY(reply["DownloadUri"].toString().startsWith(service->baseUrl() + "/"));
    }

    void announcedVersionIsNewer()
    {
        LocalService::Options options{false, "3.1.0"};
        // Only the announcement differs: on PostgreSQL it reads the first
        // service's database instead of writing demo data of its own.
        if (LocalService::UsesPostgres())
            options.shareDatabaseOf = service.get();
        LocalService announcing(options);
        QVERIFY2(announcing.isReady(), qPrintable(announcing.errorString()));
        const QJsonObject reply = ServiceClient(announcing.baseUrl()).GetJson("/version/down_update.php");
        QCOMPARE(reply["Version"].toString(), QString("3.1.0"));
        QVERIFY(reply["Time"].toVariant().toLongLong() > 1620403200LL);
    }

    // Goes the way of an updating program: the address comes from the version reply, the signature
    // lies beside the installer under the same path plus .sig, and both are checked with the key
    // from the service's public key file.
    void installerCarriesAVerifiableSignature()
    {
        const QUrl address(client->GetJson("/version/down_update.php")["DownloadUri"].toString());
        const httplib::Result installer = client->Get(address.path());
        QCOMPARE(installer->status, 200);
        QVERIFY(!installer->body.empty());
        const httplib::Result sig = client->Get(address.path() + ".sig");
        QCOMPARE(sig->status, 200);
        const QByteArray line = QByteArray::fromStdString(sig->body);
        QCOMPARE(line.count('\n'), 1);
        const QByteArray signature = QByteArray::fromBase64(line.trimmed());
        QCOMPARE(signature.size(), 64);

        QFile keyFile(service->publicKeyFile());
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QByteArray publicKey = QByteArray::fromBase64(keyFile.readAll().trimmed());
        QCOMPARE(publicKey.size(), 32);
        QByteArray body = QByteArray::fromStdString(installer->body);
        QVERIFY(VerifyEd25519(publicKey, body, signature));
        // One flipped bit keeps the length, so the second check shows that the signature covers
        // the content and that VerifyEd25519 does not accept everything. The body was found not
        // empty above, so the index is valid.
        body[body.size() / 2] = static_cast<char>(body[body.size() / 2] ^ 1);
        QVERIFY(!VerifyEd25519(publicKey, body, signature));
    }

    void privateKeyIsNeverServed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("keys folder") << "/keys/publisher_ed25519.pem";
        QTest::newRow("download traversal") << "/download/../keys/publisher_ed25519.pem";
        QTest::newRow("encoded traversal") << "/download/%2e%2e/keys/publisher_ed25519.pem";
        QTest::newRow("database") << "/catalogue.sqlite";
    }

    void privateKeyIsNeverServed()
    {
        QFETCH(QString, path);
        const httplib::Result result = client->Raw().Get(path.toStdString());
        // A dropped connection counts as a refusal, like a 4xx or 5xx status. The status is what
        // decides the database row, as the text searched for below is that of a key file.
        QVERIFY(!result || result->status >= 400);
        QVERIFY(!result || result->body.find("PRIVATE KEY") == std::string::npos);
    }

    void webPages()
    {
        const httplib::Result home = client->Get("/toutiao/video.php");
        QCOMPARE(home->status, 200);
        QVERIFY(home->get_header_value("Content-Type").rfind("text/html", 0) == 0);
        QVERIFY(home->body.find("<html") != std::string::npos);
        const httplib::Result root = client->Get("/");
        QCOMPARE(root->status, 302);
        const httplib::Result templatePage = client->Get("/", Query({{"brindlexExcel", "1"}}));
        QVERIFY(templatePage->body.find("BrindlexTemplate.xls") != std::string::npos);
    }

    void unknownPathsAndOversizedBodiesGetJsonErrors()
    {
        const httplib::Result missing = client->Get("/no/such/page.php");
        QCOMPARE(missing->status, 404);
        QVERIFY(ServiceClient::Json(missing).contains("mess"));
        const httplib::Result large = client->Raw().Post("/authorshoulu/add_author_user.php", std::string(200 * 1024, 'a'),
                                                         "application/x-www-form-urlencoded");
        // With 204800 bytes the service may answer 413 or close the connection while the client is
        // still writing. The request after this one shows that it goes on serving.
        QVERIFY(!large || large->status == 413);
        QCOMPARE(client->GetJson("/export/get_all_tag.php")["state"].toInt(), 1);
    }

    void concurrentClientsAreServed()
    {
        std::mutex failedMutex;
        QStringList failed;
        std::vector<std::thread> threads;
        for (int i = 0; i < 12; ++i) {
            // i is copied because the loop changes it while threads start; the rest is captured by
            // reference and outlives them through the join below. Twelve threads ask for platforms
            // 1 to 6 twice each. QVERIFY would only leave the lambda, so failures are collected
            // and checked after the join.
            threads.emplace_back([&, i] {
                ServiceClient parallel(service->baseUrl());
                const QJsonObject reply = parallel.GetJson("/get_new_video.php", Query({{"pingtai", QString::number(i % 6 + 1)}}));
                const QJsonObject login = parallel.GetJson("/user/login.php", Query({{"username", "13800138000"}, {"passwd", "demo1234"}}));
                if (reply["state"].toInt() != 1 || login["state"].toInt() != 1) {
                    std::lock_guard<std::mutex> lock(failedMutex);
                    failed << QString::fromUtf8(QJsonDocument(reply["state"].toInt() != 1 ? reply : login).toJson(QJsonDocument::Compact));
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join('\n')));
    }

    void commandLine()
    {
        int exitCode = 0;
        QVERIFY(RunService({"--help"}, exitCode).join('\n').contains("--demo-size"));
        QCOMPARE(exitCode, 0);
        // Port 70000 is above 65535, and the next call lacks --data: both end with 2. A folder
        // refused for its contents, further down, ends with 1.
        RunService({"--data", "/tmp/x", "--port", "70000"}, exitCode);
        QCOMPARE(exitCode, 2);
        RunService({"--port", "0"}, exitCode);
        QCOMPARE(exitCode, 2);

        QTemporaryDir foreign;
        QFile stray(foreign.filePath("notes.txt"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        RunService({"--data", foreign.path(), "--port", "0", "--demo-size", "small"}, exitCode);
        QCOMPARE(exitCode, 1);
        // The refused folder must also be left as it was, without new files from the service.
        QCOMPARE(QDir(foreign.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({"notes.txt"}));
    }

    void fullDemoDataIsMade()
    {
        if (LocalService::UsesPostgres())
            QSKIP("makes its own SQLite data folder: the SQLite run covers it");
        QTemporaryDir data;
        QProcess process;
        process.start(QStringLiteral(BRINDLEX_SERVICE_BIN), {"--data", data.path(), "--port", "0", "--quiet"});
        // Waits up to a minute for each piece of output until a full line is there. The loop also
        // ends when the process stops, and the check of the line then fails.
        while (!process.canReadLine() && process.waitForReadyRead(60000)) {
        }
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        QVERIFY2(line.startsWith("listening on "), qPrintable(line));
        ServiceClient full(line.mid(QString("listening on ").size()));
        // Thousands of catalogue videos: page 48 of 100-row pages is still full.
        const QJsonObject page = full.GetJson("/get_new_video.php", Query({{"pingtai", "0"}, {"CrawleNumStr", "10000"}, {"page", "48"}}));
        QCOMPARE(page["mess"].toObject()["count"].toInt(), 100);
        // This asks the service to stop, unlike the kill in RunService, so exit code 0 shows an
        // orderly end.
        process.terminate();
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 0);
    }

    void restartKeepsDataAndKeys()
    {
        QTemporaryDir data;
        int exitCode = 0;
        // RunService kills the service after the key line, so the restart also has to cope with a
        // hard stop. The first three lines are the address, the demo account and the public key.
        const QStringList first = RunService({"--data", data.path(), "--port", "0", "--demo-size", "small", "--quiet"}, exitCode);
        QVERIFY(first.value(0).startsWith("listening on http://127.0.0.1:"));
        QVERIFY(first.value(1).contains("13800138000"));
        const QStringList second = RunService({"--data", data.path(), "--port", "0", "--quiet"}, exitCode);
        // The same third line means that the second start used the stored key and made no new one.
        QCOMPARE(second.value(2), first.value(2));
        QVERIFY(QFile::exists(data.filePath("keys/publisher_ed25519.pub")));
    }
};

BRINDLEX_SERVICE_TEST_MAIN(TestVersion)
#include "tst_version.moc"
