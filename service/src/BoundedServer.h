#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>

// cpp-httplib's server with two limits it lacks on its own:
//  - a whole request (request line, headers and body) must arrive within
//    `SetRequestTimeLimit`; the library's read timeout restarts on every
//    received byte, so a client dribbling its headers held a worker forever;
//  - workers are started as connections need them (up to `kMaxWorkers`), so
//    a few dozen slow or stalled clients cannot take every thread while a
//    normal request waits in the queue.
//  - the request line and header lines together are bounded
//    (`kMaxHeadBytes`, `kMaxHeaderLines`), answered with 431 past that;
//  - a request the server cannot read (400, 413, 414, 431) ends its
//    connection, since what follows is the rest of that request.
// The listening socket is opened with SO_REUSEADDR only: with SO_REUSEPORT (the
// library's default) a second server on a taken port started without error
// and the kernel split the connections between the two.
class BoundedServer : public httplib::Server
{
public:
    static const size_t kMaxWorkers = 256;
    static const size_t kMaxHeadBytes = 64 * 1024;
    static const int kMaxHeaderLines = 100;

    BoundedServer();

    void SetRequestTimeLimit(std::chrono::milliseconds limit) { requestLimit = limit; }
    // Runs on the worker after each request it handled, its reply written
    // (or given up): what the request held is let go there.
    void SetRequestEndHandler(std::function<void()> handler) { requestEnd = std::move(handler); }
    // On a worker thread while it handles a request: true once the client has
    // closed or reset its connection, so work nobody will read can stop.
    // Cheap enough to ask every few milliseconds (one poll, no waiting).
    static bool ClientHasLeft();
    // The same question about a given connection, from any thread: the
    // calling worker's connection is `ClientSocket()` (-1 outside requests).
    static int ClientSocket();
    static bool HasLeft(int socket);
    std::chrono::milliseconds RequestTimeLimit() const { return requestLimit; }

    // After binding: lets the system's largest queue of new connections wait
    // for accept() instead of the library's 5.
    bool WidenListenQueue();
    // Reply statuses after which the connection is closed.
    static bool EndsConnection(int status);

    // Answers one request read from `stream` instead of a socket, through the
    // same parsing, routes and handlers: the fuzzing harness feeds raw bytes.
    bool ServeStream(httplib::Stream &stream);

private:
    bool process_and_close_socket(socket_t sock) override;

    void EndRequest();

    std::chrono::milliseconds requestLimit{10000};
    std::function<void()> requestEnd;
};
