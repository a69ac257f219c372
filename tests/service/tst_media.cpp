// Link analysis and the media, cover and template files of brindlex-service:
// byte-exact ranges, HEAD, validators and the test-mode fault switches.
#include "ServiceTestMain.h"
#include "DemoDataGenerator.h"
#include "LocalService.h"
#include "MediaContent.h"
#include "ServiceClient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#ifdef HAVE_FREEXL
#include <freexl.h>
#endif

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Runs one service in test mode and checks its replies over HTTP. The setup picks a catalogue
// video, and the later tests request it whole, in ranges, conditionally and with faults switched
// on. Expected media bytes are not stored anywhere: MediaContent computes them from the video's
// id, an offset and a length, so any slice can be compared without a reference file. The tests
// share the service and its database, so a test that changes either must use another video or undo
// the change.
struct Video
{
    // Stays 0 until the setup finds a suitable video, which is how it detects that there was none.
    qint64 id = 0;
    // Path only, without host, because the client already holds the service's base address.
    QString path;
    // Taken from the Content-Length of a HEAD request. The range limits and whole-file checks are
    // worked out from it.
    qint64 size = 0;
};

// Drops scheme, host and query from an address the service returned, leaving what the client can
// request.
QString PathOf(const QString &url)
{
    return QUrl(url).path();
}

// A missing or non-numeric header gives 0. The result is dereferenced unchecked, so a caller must
// know that a reply arrived.
qint64 Header(const httplib::Result &result, const char *name)
{
    return QString::fromStdString(result->get_header_value(name)).toLongLong();
}

} // namespace

class TestMedia : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalService> service;
    std::unique_ptr<ServiceClient> client;
    // Set together with the video below by the setup and describing the same item. Later tests
    // only read them.
    QJsonObject row;   // a catalogue video row
    Video video;       // its media file

    // Copies by length, so zero bytes inside media data do not cut the body short.
    QByteArray Body(const httplib::Result &result) { return QByteArray::fromStdString(result->body); }

private slots:
    // Walks the new videos, resolves each link through the analysis endpoint and asks for the
    // file's size with HEAD. The first one large enough becomes the shared video. If this fails,
    // Qt Test skips the test functions.
    void initTestCase()
    {
        service = std::make_unique<LocalService>(LocalService::Options{true, QString()});
        QVERIFY2(service->isReady(), qPrintable(service->errorString()));
        client = std::make_unique<ServiceClient>(service->baseUrl());
        // A video of at least 100 KB, so ranges and rates have room.
        const QJsonArray rows = client->GetJson("/get_new_video.php", Query({{"pingtai", "1"}}))["mess"].toObject()["article"].toArray();
        for (const QJsonValue &candidate : rows) {
            const QJsonObject analysis = client->GetJson("/get_jiexi.php", Query({{"url", candidate["url"].toString()}}));
            const httplib::Result head = client->Head(PathOf(analysis["video"].toString()));
            // The throttling test needs the full 100000 bytes, as it asks for bytes 0 to 99999 and
            // expects them all. A failed HEAD just moves on to the next candidate.
            if (head && Header(head, "Content-Length") >= 100000) {
                row = candidate.toObject();
                video.path = PathOf(analysis["video"].toString());
                video.size = Header(head, "Content-Length");
                // If the path does not have this form the capture is empty and converts to 0,
                // which the check after the loop rejects.
                video.id = QRegularExpression("/media/(\\d+)\\.mp4").match(video.path).captured(1).toLongLong();
                break;
            }
        }
        QVERIFY(video.id > 0);
    }

    void analysisResolvesCatalogueLinks()
    {
        // Blanks around a pasted link do not matter.
        const QJsonObject reply = client->GetJson("/get_jiexi.php", Query({{"url", "  " + row["url"].toString() + "\n"}}));
        // Tests the type first, because toString() gives an empty string both for a missing key
        // and for an empty value.
        for (const char *key : {"video", "title", "img", "original"})
            QVERIFY2(reply[key].isString(), key);
        QCOMPARE(reply["title"].toString(), row["title"].toString());
        QCOMPARE(reply["original"].toString(), row["is_original"].toString());
        // The returned address must lie on the service itself, not on the site the link came from.
        QVERIFY(reply["video"].toString().startsWith(service->baseUrl() + "/media/"));
        QCOMPARE(client->Get(PathOf(reply["img"].toString()))->status, 200);
    }

    // "missing" sends no url parameter at all, while "empty" sends one without a value. The "sql"
    // row would match every record if it were pasted into a statement unescaped.
    void analysisOfUnknownLinksIsAnEmptyObject_data()
    {
        QTest::addColumn<QUrlQuery>("query");
        QTest::newRow("unknown") << Query({{"url", "https://www.ixigua.com/123"}});
        QTest::newRow("missing") << QUrlQuery();
        QTest::newRow("empty") << Query({{"url", ""}});
        QTest::newRow("sql") << Query({{"url", "' OR '1'='1"}});
        QTest::newRow("huge") << Query({{"url", QString(6000, 'x')}});
    }

    void analysisOfUnknownLinksIsAnEmptyObject()
    {
        QFETCH(QUrlQuery, query);
        const httplib::Result result = client->Get("/get_jiexi.php", query);
        QCOMPARE(result->status, 200);
        // Compares the raw text, so an empty body or an error message cannot pass for an empty
        // object.
        QCOMPARE(result->body, std::string("{}"));
    }

    void wholeFileMatchesTheGenerator()
    {
        const httplib::Result result = client->Get(video.path);
        QCOMPARE(result->status, 200);
        QCOMPARE(static_cast<qint64>(result->body.size()), video.size);
        // Comparing digests keeps a failure message to two short strings instead of two whole
        // files.
        QCOMPARE(QCryptographicHash::hash(Body(result), QCryptographicHash::Sha256).toHex(),
                 MediaContent::Sha256Hex(video.id, static_cast<quint64>(video.size)));
        QCOMPARE(QString::fromStdString(result->get_header_value("Content-Type")), QString("video/mp4"));
    }

    // HEAD must announce the full length while sending no body. The ETag required here is what the
    // conditional requests further down send back.
    void headAnnouncesSizeAndValidators()
    {
        const httplib::Result result = client->Head(video.path);
        QCOMPARE(result->status, 200);
        QVERIFY(result->body.empty());
        QCOMPARE(Header(result, "Content-Length"), video.size);
        QCOMPARE(result->get_header_value("Accept-Ranges"), std::string("bytes"));
        QVERIFY(!result->get_header_value("ETag").empty());
        QVERIFY(QDateTime::fromString(QString::fromStdString(result->get_header_value("Last-Modified")), Qt::RFC2822Date).isValid());
    }

    // Both limits are inclusive. For a file of 100000 bytes, "bytes=-50" means 99950 to 99999, and
    // "bytes=99990-101000" is cut to 99990 to 99999. The data function can use the video's size
    // because the setup has already run.
    void rangesAreByteExact_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        const qint64 size = video.size;
        QTest::newRow("head of file") << "bytes=0-99" << qint64(0) << qint64(99);
        QTest::newRow("resume offset") << "bytes=1000-" << qint64(1000) << size - 1;
        QTest::newRow("suffix") << "bytes=-50" << size - 50 << size - 1;
        QTest::newRow("end beyond file") << QString("bytes=%1-%2").arg(size - 10).arg(size + 1000) << size - 10 << size - 1;
        QTest::newRow("last byte") << QString("bytes=%1-").arg(size - 1) << size - 1 << size - 1;
        // These are 8192 bytes (8204 - 13 + 1) that neither start nor end on a multiple of 8192.
        QTest::newRow("unaligned middle") << "bytes=13-8204" << qint64(13) << qint64(8204);
    }

    void rangesAreByteExact()
    {
        QFETCH(QString, range);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const httplib::Result result = client->Get(video.path, QUrlQuery(), {{"Range", range.toStdString()}});
        QCOMPARE(result->status, 206);
        QCOMPARE(QString::fromStdString(result->get_header_value("Content-Range")),
                 QString("bytes %1-%2/%3").arg(first).arg(last).arg(video.size));
        // Since both limits are inclusive the length needs the + 1: 0 to 99 is 100 bytes.
        QCOMPARE(Body(result), MediaContent::Bytes(video.id, static_cast<quint64>(first), static_cast<size_t>(last - first + 1)));
    }

    void rangeOutsideTheFileIs416()
    {
        const httplib::Result result = client->Get(video.path, QUrlQuery(), {{"Range", QString("bytes=%1-").arg(video.size).toStdString()}});
        QCOMPARE(result->status, 416);
        QCOMPARE(QString::fromStdString(result->get_header_value("Content-Range")), QString("bytes */%1").arg(video.size));
        QCOMPARE(client->Get(video.path, QUrlQuery(), {{"Range", "bytes=abc"}})->status, 416);
    }

    // Only HEAD and short ranges are used, so the huge file is never transferred whole.
    void filesAboveFourGibibytesWork()
    {
        const QString path = QString("/media/%1.mp4").arg(DemoDataGenerator::kHugeVideoId);
        const httplib::Result head = client->Head(path);
        QCOMPARE(Header(head, "Content-Length"), DemoDataGenerator::kHugeVideoSize);
        // 4294967296, the first offset that does not fit 32 bits. The range runs from 6 bytes
        // below it to 9 above, 16 bytes in all, so an offset that wrapped would return the wrong
        // bytes after the sixth. The macro makes the constant 64 bits wide, as shifting a plain
        // int that far is undefined.
        const quint64 boundary = Q_UINT64_C(1) << 32;
        const httplib::Result across = client->Get(path, QUrlQuery(), {{"Range", QString("bytes=%1-%2").arg(boundary - 6).arg(boundary + 9).toStdString()}});
        QCOMPARE(across->status, 206);
        QCOMPARE(Body(across), MediaContent::Bytes(DemoDataGenerator::kHugeVideoId, boundary - 6, 16));
        const httplib::Result tail = client->Get(path, QUrlQuery(), {{"Range", "bytes=-1000"}});
        QCOMPARE(QString::fromStdString(tail->get_header_value("Content-Range")),
                 QString("bytes %1-%2/%3").arg(DemoDataGenerator::kHugeVideoSize - 1000).arg(DemoDataGenerator::kHugeVideoSize - 1).arg(DemoDataGenerator::kHugeVideoSize));
        QCOMPARE(Body(tail), MediaContent::Bytes(DemoDataGenerator::kHugeVideoId, DemoDataGenerator::kHugeVideoSize - 1000, 1000));
    }

    // A matching If-None-Match saves the transfer with 304. If-Range decides whether a range still
    // applies: with an outdated tag the whole file comes with 200, with the current one the part
    // comes with 206. This keeps a resumed download from joining pieces of two different files.
    void validatorsDecideConditionalRequests()
    {
        const std::string etag = client->Head(video.path)->get_header_value("ETag");
        QCOMPARE(client->Get(video.path, QUrlQuery(), {{"If-None-Match", etag}})->status, 304);
        const httplib::Result stale = client->Get(video.path, QUrlQuery(), {{"Range", "bytes=0-9"}, {"If-Range", "\"old\""}});
        QCOMPARE(stale->status, 200);
        QCOMPARE(static_cast<qint64>(stale->body.size()), video.size);
        QCOMPARE(client->Get(video.path, QUrlQuery(), {{"Range", "bytes=0-9"}, {"If-Range", etag}})->status, 206);
    }

    void coversArePicturesWithRanges()
    {
        const QString cover = QString("/media/%1.png").arg(video.id);
        const httplib::Result whole = client->Get(cover);
        QCOMPARE(whole->status, 200);
        QVERIFY(Body(whole).startsWith("\x89PNG"));
        QCOMPARE(Header(whole, "Content-Length"), static_cast<qint64>(whole->body.size()));
        const httplib::Result part = client->Get(cover, QUrlQuery(), {{"Range", "bytes=4-"}});
        QCOMPARE(part->status, 206);
        // "bytes=4-" skips the first four bytes, so it must equal the whole picture from index 4
        // on.
        QCOMPARE(Body(part), Body(whole).mid(4));
    }

    void unknownMediaIs404()
    {
        QCOMPARE(client->Get("/media/5.mp4")->status, 404);
        // The missing file is reported before the range is judged: 404, not 206 or 416.
        QCOMPARE(client->Get("/media/5.mp4", QUrlQuery(), {{"Range", "bytes=0-1"}})->status, 404);
        QCOMPARE(client->Head("/media/99999999.png")->status, 404);
    }

    void aNegativeStoredSizeIsRefused()
    {
        // Another video than the shared one: this row stays damaged.
        qint64 damaged = 0;
        {
            // The connection and query live in an inner scope because Qt requires both to be gone
            // before removeDatabase() is called.
            QSqlDatabase db = service->openDatabase("damage");
            QVERIFY(db.isOpen());
            QSqlQuery query(db);
            QVERIFY(query.exec(QString("SELECT id FROM items WHERE kind = 2 AND id <> %1 LIMIT 1").arg(video.id)) && query.next());
            damaged = query.value(0).toLongLong();
            // Shows that the video was served before the change, so the errors below come from the
            // stored size alone.
            QCOMPARE(client->Head(QString("/media/%1.mp4").arg(damaged))->status, 200);
            QVERIFY(query.exec(QString("UPDATE items SET media_size = -5 WHERE id = %1").arg(damaged)));
            QCOMPARE(query.numRowsAffected(), 1);
        }
        QSqlDatabase::removeDatabase("damage");
        // The plain and the ranged request are both tried, since each has to work out a length
        // from the stored size.
        for (const httplib::Headers &headers : {httplib::Headers(), httplib::Headers{{"Range", "bytes=100-"}}}) {
            const httplib::Result result = client->Get(QString("/media/%1.mp4").arg(damaged), QUrlQuery(), headers);
            QVERIFY(result);
            QCOMPARE(result->status, 500);
            // The error reply has to stay small, which shows that no media data was sent with it.
            QVERIFY(result->body.size() < 1000);
        }
        QCOMPARE(client->Head(QString("/media/%1.mp4").arg(damaged))->status, 500);
    }

    void rangeOnJsonEndpointsIsIgnored()
    {
        const httplib::Result result = client->Get("/export/get_all_tag.php", QUrlQuery(), {{"Range", "bytes=5-10"}});
        QCOMPARE(result->status, 200);
        // Bytes 5 to 10 alone would not parse as JSON, so reading state 1 shows that the whole
        // reply arrived.
        QVERIFY(ServiceClient::Json(result)["state"].toInt() == 1);
    }

    void importTemplateIsARealWorkbook()
    {
        const QJsonObject reply = client->GetJson("/get_jiexi.php", Query({{"url", service->baseUrl() + "/?brindlexExcel=1"}}));
        const QString address = reply["video"].toString();
        QVERIFY(address.contains("BrindlexTem"));
        // The import dialog puts the bare host followed by the query on the clipboard.
        QCOMPARE(client->GetJson("/get_jiexi.php", Query({{"url", service->baseUrl() + "?brindlexExcel=1"}}))["video"].toString(), address);
        const httplib::Result file = client->Get(PathOf(address));
        QCOMPARE(file->status, 200);
        // Checks the opening bytes in every build. The cell contents below are read only where
        // FreeXL is available.
        QVERIFY(Body(file).startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
        QCOMPARE(client->Get("/", Query({{"brindlexExcel", "1"}}))->status, 200);
#ifdef HAVE_FREEXL
        // FreeXL opens files by path, so the download is written to disk first. The directory is
        // deleted when the test returns.
        QTemporaryDir dir;
        const QString path = dir.filePath("template.xls");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(Body(file));
        // Must come before freexl_open(), since bytes still buffered in QFile would be missing
        // from the file it reads.
        out.close();
        const void *handle = nullptr;
        QCOMPARE(freexl_open(path.toLocal8Bit().constData(), &handle), FREEXL_OK);
        QCOMPARE(freexl_select_active_worksheet(handle, 0), FREEXL_OK);
        unsigned int rows = 0;
        unsigned short columns = 0;
        QCOMPARE(freexl_worksheet_dimensions(handle, &rows, &columns), FREEXL_OK);
        // One row of two columns: the template holds its headings and no sample data.
        QCOMPARE(rows, 1u);
        QCOMPARE(columns, static_cast<unsigned short>(2));
        QStringList headers;
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            QCOMPARE(freexl_get_cell_value(handle, 0, column, &cell), FREEXL_OK);
            // A workbook can keep a string in its shared table or in the cell itself, and either
            // is accepted.
            QVERIFY(cell.type == FREEXL_CELL_SST_TEXT || cell.type == FREEXL_CELL_TEXT);
            // Copied at once, because the text belongs to the handle, which is closed before the
            // comparison.
            headers << QString::fromUtf8(cell.value.text_value);
        }
        freexl_close(handle);
        QCOMPARE(headers, QStringList({"视频链接", "保存路径"}));
#endif
    }

    // Eight overlapping ranges of 10000 bytes are fetched at once, from 0-9999 up to 7000-16999.
    // The threads only count successes, because a failing QCOMPARE would return from the lambda
    // and not from the test. The check therefore waits until all have been joined.
    void concurrentDownloadsStayByteExact()
    {
        std::atomic<int> good{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            // The index is captured by value because the loop changes it while threads run. The
            // other locals are captured by reference and outlive the threads, which are joined
            // below.
            threads.emplace_back([&, i] {
                httplib::Client parallel(service->baseUrl().toStdString());
                const qint64 first = i * 1000;
                const auto result = parallel.Get(video.path.toStdString(), {{"Range", "bytes=" + std::to_string(first) + "-" + std::to_string(first + 9999)}});
                if (result && result->status == 206
                    && QByteArray::fromStdString(result->body) == MediaContent::Bytes(video.id, static_cast<quint64>(first), 10000))
                    ++good;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(good.load(), 8);
    }

    // Imitates a server without range support: the request asks for byte 100 onwards but gets
    // status 200 and the file from its start.
    void faultIgnoreRangeAnswersTheWholeFile()
    {
        const httplib::Result result = client->Get(video.path, Query({{"fault_norange", "1"}}), {{"Range", "bytes=100-"}});
        QCOMPARE(result->status, 200);
        QCOMPARE(static_cast<qint64>(result->body.size()), video.size);
    }

    void faultDropClosesAfterNBytes()
    {
        qint64 received = 0;
        // The receiver returns true to keep reading, so it is the service that ends the transfer.
        // The client reports an error because fewer bytes arrived than announced, yet the 1000
        // sent were delivered.
        const auto result = client->Raw().Get(ServiceClient::Target(video.path, Query({{"fault_drop", "1000"}})),
                                              [&](const char *, size_t length) { received += static_cast<qint64>(length); return true; });
        QVERIFY(!result);
        QCOMPARE(received, qint64(1000));
    }

    void faultStatusAnswersTheError_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("404") << 404;
    }

    void faultStatusAnswersTheError()
    {
        QFETCH(int, status);
        QCOMPARE(client->Get(video.path, Query({{"fault_status", QString::number(status)}}))->status, status);
    }

    void faultRedirectGoesThroughA302()
    {
        const httplib::Result first = client->Get(video.path, Query({{"fault_redirect", "1"}}));
        QCOMPARE(first->status, 302);
        const QUrl target(QString::fromStdString(first->get_header_value("Location")));
        // The redirect is followed by hand, keeping the query from Location. The 200 shows that
        // the target does not redirect again.
        const httplib::Result second = client->Get(target.path(), QUrlQuery(target));
        QCOMPARE(second->status, 200);
        QCOMPARE(static_cast<qint64>(second->body.size()), video.size);
    }

    // 100000 bytes at 200000 a second take about 500 ms, and 400 is accepted to allow for timing.
    // The stall holds the reply for 700 ms after 10 bytes, and the remaining 90 must still arrive
    // intact. Only lower limits are checked, so a slow machine does not fail the test.
    void faultRateAndStallSlowTheTransfer()
    {
        QElapsedTimer timer;
        timer.start();
        const httplib::Result throttled = client->Get(video.path, Query({{"fault_rate", "200000"}}), {{"Range", "bytes=0-99999"}});
        QCOMPARE(throttled->body.size(), size_t(100000));
        QVERIFY2(timer.elapsed() >= 400, qPrintable(QString::number(timer.elapsed())));
        timer.restart();
        const httplib::Result stalled = client->Get(video.path, Query({{"fault_stall", "700"}, {"fault_stall_after", "10"}}), {{"Range", "bytes=0-99"}});
        QCOMPARE(Body(stalled), MediaContent::Bytes(video.id, 0, 100));
        QVERIFY(timer.elapsed() >= 650);
    }

    void faultDefaultsApplyToEveryFileUntilReset()
    {
        QCOMPARE(client->GetJson("/test/faults", Query({{"fault_status", "500"}}))["state"].toInt(), 1);
        QCOMPARE(client->Get(video.path)->status, 500);
        // The default applies to requests that carry no switch of their own, so without this reset
        // later media requests to the shared service would also get 500.
        client->Get("/test/faults", Query({{"reset", "1"}}));
        QCOMPARE(client->Get(video.path)->status, 200);
    }

    // Default options leave test mode off. The per-request switch is then ignored and the file is
    // served normally, while the address that sets defaults does not exist.
    void faultSwitchesAreOffOutsideTestMode()
    {
        LocalService::Options options;
        // On PostgreSQL it reads the first service's database instead of
        // writing demo data of its own.
        if (LocalService::UsesPostgres())
            options.shareDatabaseOf = service.get();
        LocalService normal(options);
        QVERIFY2(normal.isReady(), qPrintable(normal.errorString()));
        ServiceClient plain(normal.baseUrl());
        QCOMPARE(plain.Get(video.path, Query({{"fault_status", "500"}}))->status, 200);
        QCOMPARE(plain.Get("/test/faults", Query({{"fault_status", "500"}}))->status, 404);
    }
};

BRINDLEX_SERVICE_TEST_MAIN(TestMedia)
#include "tst_media.moc"
