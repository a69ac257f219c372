#include "AddVideoUrl.h"
#include "Comm.h"
#include "DownloadFixture.h"
#include "LeftWidget.h"
#include "LocalService.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "VideoEndItem.h"
#include "VideoFileName.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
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
    quick.headAttemptMs = 2000;
    Timing::set(quick);
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
    m_service = std::make_unique<LocalService>();
    QVERIFY2(m_service->isReady(), qPrintable(m_service->errorString()));
}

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

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
