#include "Comm.h"
#include "LocalService.h"
#include "MediaContent.h"
#include "httpfile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// A download process killed outright (SIGKILL: no handler, no flush, no
// cleanup) leaves a partial file that the next start continues to the exact
// bytes of the video. The driver downloads with the program's own classes.
class TestKillResume : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void killedTwiceThenResumedIsByteExact();

private:
    struct Media {
        qint64 id = 0;
        qint64 size = 0;
        QString url;
    };
    // A catalogue video of 1 to 2 MiB: long enough to be killed mid-way
    // under the service's throttle, short enough to finish quickly.
    Media PickMedia() const;
    // Runs the driver; with `killAt` > 0 it is killed once the file holds that many bytes.
    void RunDriver(const QString &url, const QString &path, bool resume, qint64 killAt, bool *finished);

    std::unique_ptr<LocalService> m_service;
};

void TestKillResume::initTestCase()
{
    LocalService::Options options;
    options.testMode = true;
    m_service = std::make_unique<LocalService>(options);
    QVERIFY2(m_service->isReady(), qPrintable(m_service->errorString()));
}

TestKillResume::Media TestKillResume::PickMedia() const
{
    const Comm comm;
    const QRegularExpression mediaPath(QStringLiteral("/media/(\\d+)\\.mp4$"));
    for (int platform = 1; platform <= 6; ++platform) {
        const QJsonObject page = comm.ParseReplyObject(comm.HttpGet(m_service->url(QStringLiteral("/get_new_video.php?pingtai=%1").arg(platform))));
        for (const QJsonValue row : page.value("mess").toObject().value("article").toArray()) {
            const QJsonObject analysis = comm.ParseReplyObject(
                comm.HttpGet(m_service->url("/get_jiexi.php?url=") + Comm::Encode(row.toObject().value("url").toString())));
            const QString url = analysis.value("video").toString();
            const QRegularExpressionMatch match = mediaPath.match(url);
            if (!match.hasMatch())
                continue;
            const qint64 size = httpfile::RemoteSize(url, 1);
            if (size > 1048576 && size <= 2 * 1048576)
                return {match.captured(1).toLongLong(), size, url};
        }
    }
    return {};
}

void TestKillResume::RunDriver(const QString &url, const QString &path, bool resume, qint64 killAt, bool *finished)
{
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{url, path};
    if (resume)
        arguments << "resume";
    driver.start(QCoreApplication::applicationDirPath() + "/download_transfer_driver", arguments);
    QVERIFY2(driver.waitForStarted(10000), qPrintable(driver.errorString()));
    if (killAt > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path + ".part").size() >= killAt || driver.state() == QProcess::NotRunning, 20000);
        QCOMPARE(driver.state(), QProcess::Running);
        driver.kill();
    }
    QVERIFY(driver.waitForFinished(30000));
    *finished = driver.exitStatus() == QProcess::NormalExit && driver.exitCode() == 0;
    if (killAt > 0)
        QCOMPARE(driver.exitStatus(), QProcess::CrashExit);
    // It writes the marked partial file, never the final name, until the end.
    QCOMPARE(QString::fromLocal8Bit(driver.readAllStandardOutput()).trimmed(), "file " + path + ".part");
}

void TestKillResume::killedTwiceThenResumedIsByteExact()
{
    const Media media = PickMedia();
    QVERIFY2(media.id > 0, "no catalogue video of 1 to 2 MiB in the demo data");
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    // About 300 KB a second: the kill lands well inside the file.
    const QString throttled = media.url + "?fault_rate=300000";
    bool finished = false;

    RunDriver(throttled, path, false, 200000, &finished);
    QVERIFY(!finished);
    QVERIFY(!QFileInfo::exists(path));
    const qint64 first = QFileInfo(path + ".part").size();
    QVERIFY2(first >= 200000 && first < media.size, qPrintable(QString::number(first)));

    RunDriver(throttled, path, true, first + 200000, &finished);
    QVERIFY(!finished);
    const qint64 second = QFileInfo(path + ".part").size();
    QVERIFY2(second >= first + 200000 && second < media.size, qPrintable(QString::number(second)));
    {
        // What survived the kills is the true head of the video, no gap, no repeat.
        QFile partial(path + ".part");
        QVERIFY(partial.open(QIODevice::ReadOnly));
        QVERIFY(partial.readAll() == MediaContent::Bytes(media.id, 0, size_t(second)));
    }

    RunDriver(media.url, path, true, -1, &finished);
    QVERIFY(finished);
    QVERIFY(!QFileInfo::exists(path + ".part"));
    QCOMPARE(QFileInfo(path).size(), media.size);
    QFile complete(path);
    QVERIFY(complete.open(QIODevice::ReadOnly));
    QCOMPARE(QCryptographicHash::hash(complete.readAll(), QCryptographicHash::Sha256).toHex(),
             MediaContent::Sha256Hex(media.id, quint64(media.size)));
}

QTEST_GUILESS_MAIN(TestKillResume)
#include "tst_killresume.moc"
