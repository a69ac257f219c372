// How long the saved download list takes to write and to come back with many
// entries, and how many writes a burst of added links costs. Run headless:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_list_restore [count]
// It works in a temporary folder (its ./config holds the list file).
#include "DownloadListStore.h"
#include "LeftWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// SQLite's file change counter (header bytes 24..27): one step per written
// transaction, read without any help from the program.
quint32 Writes(const QString &path)
{
    // A file that can't be opened or is too short counts as 0, so a list file not yet created
    // starts from zero. The four bytes are big-endian: 00 00 01 02 reads as 258. The uchar casts
    // stop a byte above 127 from being sign-extended and flooding the higher bits.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(24))
        return 0;
    const QByteArray b = file.read(4);
    return b.size() == 4 ? quint32(uchar(b[0])) << 24 | quint32(uchar(b[1])) << 16 | quint32(uchar(b[2])) << 8 | uchar(b[3]) : 0;
}

// Builds entry i by walking a job through its normal stages in order: link, analysis, validator,
// transfer, progress. Even entries stay halfway, with 524288 of 1048576 bytes. Odd ones finish and
// move to the done list, so 10000 entries come out as 5000 downloading and 5000 finished.
DownloadJob Job(DownloadListStore &store, int i)
{
    DownloadJob job;
    job.setKey(store.NewKey());
    job.setLink(QStringLiteral("https://www.ixigua.com/69400000000%1").arg(i));
    job.setFolder(QStringLiteral("/home/user/视频/下载"));
    job.setPicture(QStringLiteral(":/images/xigua.png"));
    job.setAddedAt(QDateTime::currentDateTime());
    job.Analysed(QStringLiteral("http://127.0.0.1:8620/media/%1.mp4").arg(i),
                 QStringLiteral("第%1个视频：一个相当长的标题，和用户真实看到的差不多长").arg(i));
    job.setValidator({QByteArray("\"5f3a-") + QByteArray::number(i) + '"', "Tue, 04 May 2021 08:00:00 GMT", 1 << 20});
    job.setSizeText(QStringLiteral("1 M"));
    job.Begin();
    job.Transferring(QStringLiteral("/home/user/视频/下载/第%1个视频.mp4").arg(i));
    job.Progress(1 << 19, 1 << 20);
    if (i % 2) {
        job.Finish(1 << 20);
        job.MoveToDone(QDateTime::currentDateTime());
    }
    return job;
}

}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Text that is not a number converts to 0, which leaves the lists empty and the timings
    // meaningless.
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    QTemporaryDir folder;
    // Must come before the config folder is made and before any store or panel exists, because the
    // list file is found relative to the current folder. Otherwise the run would touch the list of
    // whoever starts it.
    QDir::setCurrent(folder.path());
    QDir().mkpath(QStringLiteral("config"));
    const QString path = DownloadListStore::DefaultPath();
    QElapsedTimer clock;

    {
        DownloadListStore store(path);
        store.Open();
        clock.start();
        for (int i = 0; i < count; ++i)
            store.Save(Job(store, i));
        const qint64 queued = clock.elapsed();
        // Read after the saves are queued and before Flush, so the difference counts only the
        // transactions of the flush.
        const quint32 before = Writes(path);
        store.Flush();
        std::printf("save %d entries: queued in %lld ms, written in %lld ms (%u write), file %lld KiB\n", count, queued,
                    clock.elapsed() - queued, Writes(path) - before, QFileInfo(path).size() / 1024);
    }
    {
        // The first store is gone by now, so this one has to read the entries back from the file.
        DownloadListStore store(path);
        clock.restart();
        store.Open();
        const int loaded = store.Load().size();
        std::printf("open and read back %d entries: %lld ms\n", loaded, clock.elapsed());
    }
    {
        LeftWidget panel;
        panel.show();
        clock.restart();
        panel.RestoreList();
        QCoreApplication::processEvents();
        std::printf("restore into the panel: %lld ms (%d downloading, %d finished)\n", clock.elapsed(),
                    panel.findChild<QListWidget *>("VideoList")->count(),
                    panel.findChild<QListWidget *>("VideoWanList")->count());
    }
    // The burst starts from an empty list, without the entries restored above.
    QFile::remove(path);
    {
        LeftWidget panel;
        panel.show();
        panel.RestoreList();
        // Taken after RestoreList, so that writes made while the list is being set up are not
        // charged to the burst.
        const quint32 before = Writes(path);
        clock.restart();
        for (int i = 0; i < count; ++i)
            panel.InsertVideoItem(QStringLiteral("https://www.ixigua.com/69400000000%1").arg(i), QStringLiteral("/tmp"),
                                  QStringLiteral(":/images/xigua.png"));
        const qint64 inserted = clock.elapsed();
        // Up to the save delay later the burst is on disk.
        QElapsedTimer wait;
        wait.start();
        // Runs the event loop for the full 1500 ms, since timers and queued calls of this thread
        // would not fire during a plain sleep.
        while (wait.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::printf("burst of %d added links: inserted in %lld ms, %u write(s) to the list file\n", count, inserted,
                    Writes(path) - before);
    }
    return 0;
}
