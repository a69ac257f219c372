/*
 * Drives the download panel and the bare transfer class against one LocalService that both tests
 * share. initTestCase shortens the timings, has prompts answered with Ok and starts the service,
 * so the tests depend on its having run. The first test reads links, titles and media addresses
 * from the catalogue, sends the links through clipboard and dialog into the panel, and compares
 * the saved files with the same media fetched directly through Comm. The second leaves the panel
 * out: it resumes a MediaTransfer on a sparse file and checks the tail against a separate request.
 */
#include "AddVideoUrl.h"
#include "Comm.h"
#include "DownloadFixture.h"
#include "LeftWidget.h"
#include "LocalService.h"
#include "MediaTransfer.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "VideoEndItem.h"
#include "VideoFileName.h"
#include "httpfile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QListWidget>
#include <QTextEdit>
#include <QtTest>

using DownloadFixture::FileSha;
using DownloadFixture::Sha;

// A user's whole road against the real local service: catalogue links pasted
// into the dialog, start all, byte-exact files in the folder.
class TestEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pastedLinksEndUpAsFiles();
    void resumeBeyondFourGiB();

private:
    struct Video {
        QString link;
        QString title;
        QString media;
    };
    QList<Video> CatalogueVideos(int count) const;

    std::unique_ptr<LocalService> m_service;
};

void TestEndToEnd::initTestCase()
{
    TimingValues quick = Timing::scaled(100);
    // Set after scaling, so a size probe keeps a fixed two seconds whatever the factor makes of
    // the rest.
    quick.headAttemptMs = 2000;
    Timing::set(quick);
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
    m_service = std::make_unique<LocalService>();
    QVERIFY2(m_service->isReady(), qPrintable(m_service->errorString()));
}

// Asks for the analysis of one row after another until `count` videos are found, and may return
// fewer, so the caller checks the size. A title that gives an already taken file name is skipped,
// because two such videos would be saved to the same path in one folder.
QList<TestEndToEnd::Video> TestEndToEnd::CatalogueVideos(int count) const
{
    const Comm comm;
    const QJsonObject page = comm.ParseReplyObject(comm.HttpGet(m_service->url("/get_new_video.php?pingtai=1")));
    QList<Video> videos;
    QSet<QString> names;
    for (const QJsonValue row : page.value("mess").toObject().value("article").toArray()) {
        const QString link = row.toObject().value("url").toString();
        const QJsonObject analysis = comm.ParseReplyObject(
            comm.HttpGet(m_service->url("/get_jiexi.php?url=") + Comm::Encode(link)));
        const QString title = analysis.value("title").toString();
        if (names.contains(VideoFileName::FromTitle(title)))
            continue;
        names.insert(VideoFileName::FromTitle(title));
        videos.append({link, title, analysis.value("video").toString()});
        if (videos.size() == count)
            break;
    }
    return videos;
}

void TestEndToEnd::pastedLinksEndUpAsFiles()
{
    SandboxDir sandbox;
    sandbox.useService(m_service->baseUrl());
    const QList<Video> videos = CatalogueVideos(3);
    QCOMPARE(videos.size(), 3);

    // Copied links are what a new dialog starts with.
    QStringList links;
    for (const Video &video : videos)
        links.append(video.link);
    QGuiApplication::clipboard()->setText(links.join('\n'));
    LeftWidget panel;
    panel.AddVideoUrlSlots();
    AddVideoUrl *dialog = panel.LinkDialog();
    QCOMPARE(dialog->findChild<QTextEdit *>("videoFileUrl")->toPlainText(), links.join('\n'));
    dialog->findChild<QLineEdit *>("fileCode")->setText(sandbox.path());
    dialog->insertButton();
    delete dialog;

    auto *waiting = panel.findChild<QListWidget *>("VideoList");
    auto *done = panel.findChild<QListWidget *>("VideoWanList");
    QCOMPARE(waiting->count(), 3);
    panel.AllVideoDwon();
    QTRY_COMPARE_WITH_TIMEOUT(done->count(), 3, 60000);
    QCOMPARE(waiting->count(), 0);
    // Boxes are answered Ok with nobody looking, so an unexpected one shows up only here.
    QVERIFY(Prompt::History().isEmpty());

    const Comm comm;
    for (const Video &video : videos) {
        const QString path = VideoFileName::TargetPath(sandbox.path(), video.title, video.media);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(FileSha(path), Sha(comm.HttpGet(video.media)));
    }
    // Top of "已完成" is the last one finished: the first link, at the bottom of the list.
    QCOMPARE(qobject_cast<VideoEndItem *>(done->itemWidget(done->item(0)))->GetVideoUrl(), videos.first().link);
}

// The service's largest demo video is past 4 GiB: a partial file that ends
// near its end (sparse on disk) resumes at a 64-bit offset and completes.
void TestEndToEnd::resumeBeyondFourGiB()
{
    const QString media = m_service->url("/media/900001.mp4");
    const qint64 size = httpfile::RemoteSize(media, 1);
    // One factor is made 64 bits wide before multiplying: the product, 4294967296, does not fit a
    // 32-bit int.
    QVERIFY(size > qint64(4) * 1073741824);
    const qint64 tail = 100000;

    QTemporaryDir dir;
    const QString path = dir.filePath("huge.mp4");
    {
        QFile partial(path);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        // Growing the file adds a stretch that reads as zeros, so only the last 100000 bytes can
        // later be compared with the video. The inner block closes the file before the transfer
        // starts on it.
        QVERIFY(partial.resize(size - tail));
    }
    MediaTransfer transfer;
    QSignalSpy progress(&transfer, &MediaTransfer::Send2Progress);
    QSignalSpy finished(&transfer, &MediaTransfer::Send2Finished);
    QVERIFY(transfer.Start(QUrl(media), path, true));
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.first().first().toBool());
    QCOMPARE(QFileInfo(path).size(), size);
    // Progress counts from the start of the file, not of the resumed part: the last report is the
    // full size although just 100000 bytes were lacking.
    QCOMPARE(progress.last().at(0).toLongLong(), size);
    QCOMPARE(progress.last().at(1).toLongLong(), size);

    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(media)};
    // An open-ended range from the same offset fetches just the tail, as a reference that did not
    // pass through MediaTransfer.
    request.setRawHeader("Range", "bytes=" + QByteArray::number(size - tail) + "-");
    QNetworkReply *reply = network.get(request);
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(30000));
    QFile result(path);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QVERIFY(result.seek(size - tail));
    QCOMPARE(Sha(result.readAll()), Sha(reply->readAll()));
    delete reply;
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
