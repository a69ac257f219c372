// How brindlex-service treats its connections: clients that send slowly or
// not at all, clients that leave while their query runs, and a port another
// service already holds.
#include "ServiceTestMain.h"
#include "LocalService.h"
#include "ServiceClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int PortOf(const QString &baseUrl)
{
    return QUrl(baseUrl).port();
}

// A raw TCP connection, so a test can send a request as slowly as it likes.
class RawConnection
{
public:
    explicit RawConnection(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawConnection()
    {
        if (fd >= 0)
            ::close(fd);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool isOpen() const { return fd >= 0; }
    bool Send(const QByteArray &bytes) { return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size(); }

    int Descriptor() const { return fd; }

    // True once the server has closed its side (or reset the connection).
    bool ClosedByServer(int waitMs)
    {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, waitMs) <= 0)
            return false;
        char byte;
        const ssize_t received = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (received > 0) {
            // A reply (for example a 400) before the close: read past it.
            char sink[4096];
            while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
            return ClosedByServer(waitMs);
        }
        return received == 0 || errno == ECONNRESET;
    }

    // The head of the next reply; empty on timeout or close. Its body (by
    // Content-Length) is read too, so a later reply on the connection starts
    // clean: on a busy machine the body can arrive in a segment of its own
    // after the head, and was then taken for the start of the next reply.
    QByteArray ReplyHead(int waitMs)
    {
        QByteArray received;
        qsizetype whole = -1;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < waitMs) {
            const int headEnd = received.indexOf("\r\n\r\n");
            if (headEnd >= 0 && whole < 0)
                whole = headEnd + 4 + ContentLength(received.left(headEnd));
            if (whole >= 0 && received.size() >= whole)
                break;
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, int(waitMs - timer.elapsed())) <= 0)
                break;
            char chunk[4096];
            const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
            if (count <= 0)
                break;
            received.append(chunk, int(count));
        }
        return received.left(received.indexOf("\r\n\r\n"));
    }

private:
    static qsizetype ContentLength(const QByteArray &head)
    {
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        }
        return 0;
    }

    int fd = -1;
};

// Clients that open a request and then send one header byte at a time, each
// well within any read timeout, and never finish.
class SlowSenders
{
public:
    SlowSenders(int port, int count)
    {
        for (int i = 0; i < count; ++i) {
            connections.emplace_back(std::make_unique<RawConnection>(port));
            connections.back()->Send("GET /version/down_update.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        }
        dribbler = std::thread([this] {
            while (!stop) {
                for (auto &connection : connections)
                    connection->Send("a");
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~SlowSenders()
    {
        stop = true;
        dribbler.join();
    }

    int opened() const
    {
        int open = 0;
        for (const auto &connection : connections)
            open += connection->isOpen() ? 1 : 0;
        return open;
    }

private:
    std::vector<std::unique_ptr<RawConnection>> connections;
    std::atomic<bool> stop{false};
    std::thread dribbler;
};

// The test-mode report of the endless statement behind /test/slow_query.
// The database connections the service holds: PostgreSQL's sessions on its
// database, or the service's open descriptors of its SQLite file.
int DatabaseConnections(const LocalService &service)
{
    if (LocalService::UsesPostgres()) {
        int sessions = -1;
        {
            QSqlDatabase db = service.openDatabase("count", true);
            QSqlQuery query(db);
            if (query.exec("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()")
                && query.next())
                sessions = query.value(0).toInt();
        }
        QSqlDatabase::removeDatabase("count");
        return sessions;
    }
    const QString file = QFileInfo(QDir(service.dataDir()).filePath("catalogue.sqlite")).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(service.processId()));
    int open = 0;
    for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        open += descriptor.symLinkTarget() == file ? 1 : 0;
    return open;
}

QJsonObject SlowQueryReport(const QString &baseUrl)
{
    return ServiceClient(baseUrl).GetJson("/test/slow_query", Query({{"report", "1"}}));
}

bool WaitForRunning(const QString &baseUrl, int running, int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (SlowQueryReport(baseUrl)["running"].toInt() != running) {
        if (timer.elapsed() > waitMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Everything the server sends until it closes the connection (or `waitMs` ends).
QByteArray ReadToClose(int fd, int waitMs)
{
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, int(waitMs - timer.elapsed())) <= 0)
            break;
        char chunk[4096];
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count <= 0)
            break;
        received.append(chunk, int(count));
    }
    return received;
}

// Resident memory of a process in KiB (VmRSS), or -1.
qint64 ResidentKib(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

QByteArray HeaderLines(int count, int length = 20)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(length, 'v') + "\r\n";
    return lines;
}

} // namespace

class TestConnections : public QObject
{
    Q_OBJECT

private:
    // One service for the tests that leave it as they found it.
    std::unique_ptr<LocalService> shared;

    // Test mode with cheap password hashes, for the burst of sign-ins; a
    // fixed number of database threads and shared connections, so the
    // connections the service holds are known.
    static const int kDatabaseWorkers = 2;
    static const int kSharedConnections = 4;

    LocalService &Shared()
    {
        if (!shared)
            shared = std::make_unique<LocalService>(LocalService::Options{
                true, QString(),
                {"--hash-iterations", "1000", "--database-workers", QString::number(kDatabaseWorkers), "--database-connections",
                 QString::number(kSharedConnections)}});
        return *shared;
    }

    // One service with short limits on a request's arrival (1 s) and on its
    // statements (300 ms), for the tests of those limits.
    std::unique_ptr<LocalService> shortLimits;

    LocalService &ShortLimits()
    {
        if (!shortLimits)
            shortLimits = std::make_unique<LocalService>(
                LocalService::Options{true, QString(), {"--request-limit-ms", "1000", "--query-limit-ms", "300"}});
        return *shortLimits;
    }

private slots:
    void normalRequestsAreAnsweredWhileManyClientsSendSlowly()
    {
        LocalService &service = Shared();
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        SlowSenders senders(PortOf(service.baseUrl()), 50);
        QCOMPARE(senders.opened(), 50);
        // Let the server take every slow connection before the normal client comes.
        QTest::qWait(500);

        httplib::Client client(service.baseUrl().toStdString());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        for (int i = 0; i < 3; ++i) {
            const httplib::Result reply = client.Get("/version/down_update.php");
            QVERIFY2(reply, "no answer while slow clients hold connections");
            QCOMPARE(ServiceClient::Json(reply)["state"].toInt(), 1);
        }
    }

    void aRequestMustArriveWithinTheLimit()
    {
        LocalService &service = ShortLimits();
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        const int port = PortOf(service.baseUrl());

        // A client that dribbles forever is cut off, though every byte comes
        // far within the read timeout.
        RawConnection endless(port);
        QVERIFY(endless.Send("GET /version/down_update.php HTTP/1.1\r\nHost: x\r\nX-Slow: "));
        QElapsedTimer timer;
        timer.start();
        bool closed = false;
        while (!closed && timer.elapsed() < 8000) {
            endless.Send("a");
            closed = endless.ClosedByServer(100);
        }
        QVERIFY2(closed, "a client sending one byte at a time kept its connection");

        // A slow but whole request within the limit is answered, and so is the
        // next one on the same connection after an idle pause longer than the
        // limit: waiting between requests is not sending slowly.
        RawConnection patient(port);
        const QByteArray request = "GET /version/down_update.php HTTP/1.1\r\nHost: x\r\n\r\n";
        for (int i = 0; i < request.size(); i += 8) {
            QVERIFY(patient.Send(request.mid(i, 8)));
            QTest::qWait(20);
        }
        QVERIFY(patient.ReplyHead(5000).startsWith("HTTP/1.1 200"));
        QTest::qWait(1500);
        QVERIFY(patient.Send(request));
        QVERIFY(patient.ReplyHead(5000).startsWith("HTTP/1.1 200"));
    }

    // Clients that give up on slow queries free their workers at once, not
    // when the time bound ends the queries: a burst of them cannot keep every
    // worker busy after they have gone.
    void queriesOfClientsThatLeftAreCancelled()
    {
        // A bound far beyond the test's patience: only the hang-up can end them.
        const int boundMs = 120000;
        const int clients = 8;
        // Each slow query holds one of the service's shared connections.
        LocalService service(LocalService::Options{
            true, QString(), {"--query-limit-ms", QString::number(boundMs), "--database-connections", QString::number(clients + 2)}});
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        const int port = PortOf(service.baseUrl());
        {
            std::vector<std::unique_ptr<RawConnection>> leaving;
            for (int i = 0; i < clients; ++i) {
                leaving.emplace_back(std::make_unique<RawConnection>(port));
                QVERIFY(leaving.back()->Send("GET /test/slow_query HTTP/1.1\r\nHost: x\r\n\r\n"));
            }
            QVERIFY2(WaitForRunning(service.baseUrl(), clients, 20000), "the slow queries did not start");
            // Other requests are served meanwhile.
            QCOMPARE(ServiceClient(service.baseUrl()).GetJson("/get_new_video.php", Query({{"pingtai", "1"}}))["state"].toInt(), 1);
        }
        QVERIFY2(WaitForRunning(service.baseUrl(), 0, boundMs / 4), "queries ran on after their clients hung up");
        QVERIFY(SlowQueryReport(service.baseUrl())["ms"].toDouble() < boundMs / 2);

        // A client that pipelines its next request has not left: its query
        // runs on (until the test hangs up).
        RawConnection pipelining(port);
        QVERIFY(pipelining.Send("GET /test/slow_query HTTP/1.1\r\nHost: x\r\n\r\n"
                                "GET /version/down_update.php HTTP/1.1\r\nHost: x\r\n\r\n"));
        QVERIFY(WaitForRunning(service.baseUrl(), 1, 20000));
        QTest::qWait(300);
        QCOMPARE(SlowQueryReport(service.baseUrl())["running"].toInt(), 1);
    }

    // A client that waits gets the database failure as JSON once the bound
    // ends its query, and the worker serves the next request.
    void aQueryPastTheBoundAnswersJson()
    {
        LocalService &service = ShortLimits();
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        ServiceClient client(service.baseUrl());
        const httplib::Result reply = client.Get("/test/slow_query");
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        const QJsonObject body = ServiceClient::Json(reply);
        QCOMPARE(body["state"].toInt(), 2);
        QCOMPARE(body["error"].toString(), QString("database"));
        QCOMPARE(body["mess"].toString(), QString("服务器繁忙，请稍后再试"));
        QCOMPARE(client.GetJson("/get_new_video.php", Query({{"pingtai", "1"}}))["state"].toInt(), 1);
    }

    // The request line and header lines are bounded together: past 100
    // header lines or 64 KiB the reply is 431 and the connection ends.
    void oversizedHeaderBlocksAreRefused_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("100 lines") << HeaderLines(99) << QByteArray("200");
        QTest::newRow("101 lines") << HeaderLines(101) << QByteArray("431");
        QTest::newRow("10,000 lines") << HeaderLines(10000) << QByteArray("431");
        QTest::newRow("one line of 70 KiB") << HeaderLines(1, 70 * 1024) << QByteArray("431");
        // The library skips such lines and reads on: they count all the same.
        QTest::newRow("lines ending in a bare LF") << HeaderLines(200).replace("\r\n", "\n") << QByteArray("431");
    }

    void oversizedHeaderBlocksAreRefused()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, status);
        LocalService &service = Shared();
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        RawConnection connection(PortOf(service.baseUrl()));
        connection.Send("GET /version/down_update.php HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n");
        // A request that is served keeps its connection: its reply's head is
        // all there is to wait for.
        const QByteArray reply = status == "200" ? connection.ReplyHead(10000) : ReadToClose(connection.Descriptor(), 10000);
        QVERIFY2(reply.startsWith("HTTP/1.1 " + status), reply.left(200).constData());
        if (status == "431") {
            QVERIFY(reply.contains("Connection: close"));
            QVERIFY(ServiceClient(service.baseUrl()).GetJson("/version/down_update.php")["state"].toInt() == 1);
        }
    }

    // Clients sending endless header lines within the time limit leave the
    // service's memory where it was.
    void endlessHeaderLinesLeaveMemoryFlat()
    {
        LocalService &service = Shared();
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        const int port = PortOf(service.baseUrl());
        QVERIFY(ServiceClient(service.baseUrl()).GetJson("/version/down_update.php")["state"].toInt() == 1);
        const qint64 before = ResidentKib(service.processId());
        QVERIFY(before > 0);
        const QByteArray lines = HeaderLines(200000);  // about 7 MB each
        std::vector<std::thread> senders;
        std::atomic<int> refused{0};
        for (int i = 0; i < 4; ++i) {
            senders.emplace_back([&] {
                RawConnection connection(port);
                connection.Send("GET /version/down_update.php HTTP/1.1\r\nHost: x\r\n");
                connection.Send(lines);
                if (ReadToClose(connection.Descriptor(), 10000).startsWith("HTTP/1.1 431"))
                    ++refused;
            });
        }
        for (std::thread &sender : senders)
            sender.join();
        const qint64 after = ResidentKib(service.processId());
        QVERIFY2(after - before < 16 * 1024, qPrintable(QString("%1 KiB -> %2 KiB").arg(before).arg(after)));
        QVERIFY2(refused > 0, "no client saw the 431");
    }

    // A request the server cannot read gets one reply, and the connection
    // ends: the rest of it is not read as further requests.
    void aBadRequestGetsOneReply_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("second question mark") << QByteArray("GET /?a=b?c HTTP/1.1\r\nHost: x\r\nAccept: */*\r\nConnection: close\r\n\r\n");
        QTest::newRow("then a good request") << QByteArray("GET /?a=b?c HTTP/1.1\r\nHost: x\r\n\r\nGET /version/down_update.php HTTP/1.1\r\nHost: x\r\n\r\n");
        QTest::newRow("no version") << QByteArray("GET /version/down_update.php\r\nHost: x\r\nUser-Agent: t\r\n\r\n");
        QTest::newRow("body too large") << QByteArray("POST /user/get_phone_code.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n")
                                                + QByteArray(100000, 'a');
    }

    void aBadRequestGetsOneReply()
    {
        QFETCH(QByteArray, request);
        LocalService &service = Shared();
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        RawConnection connection(PortOf(service.baseUrl()));
        connection.Send(request);
        const QByteArray reply = ReadToClose(connection.Descriptor(), 10000);
        QVERIFY2(reply.startsWith("HTTP/1.1 4"), reply.left(200).constData());
        QCOMPARE(reply.count("HTTP/1.1 "), 1);
        QVERIFY2(reply.contains("Connection: close"), reply.left(300).constData());
    }

    // A burst of new connections all wait for the server instead of being
    // dropped or reset by a full listen queue.
    // Also a catalogue page each: 200 listings queue at once for the
    // service's few database threads, and every one is answered with rows.
    void manySimultaneousConnectionsAreAllAnswered_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no database") << QByteArray("/version/down_update.php") << QByteArray("\"state\":1");
        QTest::newRow("catalogue page") << QByteArray("/get_new_video.php?pingtai=0&page=2&CrawleNumStr=1000") << QByteArray("\"state\":1");
    }

    void manySimultaneousConnectionsAreAllAnswered()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        LocalService &service = Shared();
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        const int port = PortOf(service.baseUrl());
        const int count = 200;
        std::vector<int> sockets;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
            sockets.push_back(fd);
        }
        const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        std::vector<QByteArray> replies(count);
        std::vector<bool> sent(count, false);
        QElapsedTimer timer;
        timer.start();
        int done = 0;
        // One loop over every socket: send once connected, read until closed.
        std::vector<bool> finished(count, false);
        while (done < count && timer.elapsed() < 20000) {
            std::vector<pollfd> entries;
            std::vector<int> index;
            for (int i = 0; i < count; ++i) {
                if (finished[i])
                    continue;
                entries.push_back(pollfd{sockets[i], short(sent[i] ? POLLIN : POLLOUT), 0});
                index.push_back(i);
            }
            if (::poll(entries.data(), entries.size(), 200) <= 0)
                continue;
            for (size_t k = 0; k < entries.size(); ++k) {
                const int i = index[k];
                if (entries[k].revents == 0)
                    continue;
                if (!sent[i]) {
                    sent[i] = ::send(sockets[i], request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
                    if (!sent[i]) {
                        finished[i] = true;
                        ++done;
                    }
                    continue;
                }
                char chunk[4096];
                const ssize_t received = ::recv(sockets[i], chunk, sizeof chunk, 0);
                if (received > 0) {
                    replies[i].append(chunk, int(received));
                } else {
                    finished[i] = true;
                    ++done;
                }
            }
        }
        int answered = 0;
        for (int i = 0; i < count; ++i) {
            answered += replies[i].startsWith("HTTP/1.1 200") && replies[i].contains(body) ? 1 : 0;
            ::close(sockets[i]);
        }
        QCOMPARE(answered, count);
    }

    // Sign-ins from a burst of new clients, all at once: each is answered
    // with a token, on the service's database connections opened at start.
    // Before, every new HTTP worker opened a connection of its own on its
    // first request; on a loaded machine a burst of PostgreSQL connects
    // outran their 3 s bound and the sign-ins answered "服务器繁忙".
    void aBurstOfSignInsOnNewConnectionsIsServed()
    {
        LocalService &service = Shared();
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
        const int count = 60;
        std::atomic<bool> go{false};
        std::mutex failedMutex;
        QStringList failed;
        std::vector<std::thread> clients;
        for (int i = 0; i < count; ++i) {
            clients.emplace_back([&] {
                ServiceClient client(service.baseUrl());
                while (!go)
                    std::this_thread::yield();
                const httplib::Result reply = client.Get("/user/login.php", Query({{"username", "13800138000"}, {"passwd", "demo1234"}}));
                if (ServiceClient::Json(reply)["datas"].toObject()["token"].toString().isEmpty()) {
                    std::lock_guard<std::mutex> lock(failedMutex);
                    failed << (reply ? QString::fromStdString(reply->body) : QStringLiteral("no reply: %1").arg(int(reply.error())));
                }
            });
        }
        go = true;
        for (std::thread &client : clients)
            client.join();
        QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("%1 of %2 sign-ins failed, e.g. %3").arg(failed.size()).arg(count).arg(failed.value(0))));
        // The start-up's own, the database threads' and the shared ones.
        const int connections = DatabaseConnections(service);
        QVERIFY2(connections > kDatabaseWorkers && connections <= 1 + kDatabaseWorkers + kSharedConnections,
                 qPrintable(QString::number(connections)));
    }

    void aTakenPortIsRefused()
    {
        LocalService &first = Shared();
        QVERIFY2(first.isReady(), qPrintable(first.errorString()));
        const QString port = QString::number(PortOf(first.baseUrl()));

        QTemporaryDir data;
        QProcess second;
        second.start(QStringLiteral(BRINDLEX_SERVICE_BIN), {"--data", data.path(), "--port", port, "--demo-size", "small", "--quiet"});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 1);
        const QString error = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(error.contains("127.0.0.1:" + port) && error.contains("already in use"), qPrintable(error));
        QVERIFY(!second.readAllStandardOutput().contains("listening on"));

        // The first service still answers on its port.
        QCOMPARE(ServiceClient(first.baseUrl()).GetJson("/version/down_update.php")["state"].toInt(), 1);
    }
};

BRINDLEX_SERVICE_TEST_MAIN(TestConnections)
#include "tst_connections.moc"
