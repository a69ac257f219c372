#include "BoundedServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The connection whose request this worker thread is handling.
thread_local int t_clientSocket = -1;

// Starts a worker whenever every running one is busy, up to a bound; workers
// stay until the server stops (an idle thread costs only its stack).
class GrowingPool : public httplib::TaskQueue
{
public:
    explicit GrowingPool(size_t maxWorkers)
        : maxWorkers(maxWorkers)
    {
    }

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(fn));
        if (jobs.size() > idle && workers.size() < maxWorkers)
            workers.emplace_back([this] { Work(); });
        else
            wake.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread &worker : workers)
            worker.join();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++idle;
                wake.wait(lock, [this] { return !jobs.empty() || stopping; });
                --idle;
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    const size_t maxWorkers;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> workers;
    size_t idle = 0;
    bool stopping = false;
};

int Milliseconds(Clock::duration duration)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 24 * 3600 * 1000LL));
}

bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void AddressOf(const sockaddr_storage &address, socklen_t length, std::string &ip, int &port)
{
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// One connection's socket as the library's stream, with a buffer (the library
// reads request lines a byte at a time) and a deadline for receiving each
// request. The deadline ends with the first byte of the reply.
class DeadlineStream : public httplib::Stream
{
public:
    DeadlineStream(int fd, std::chrono::milliseconds readTimeout, std::chrono::milliseconds writeTimeout)
        : fd(fd)
        , readTimeout(readTimeout)
        , writeTimeout(writeTimeout)
    {
    }

    void StartRequest(std::chrono::milliseconds limit)
    {
        deadline = Clock::now() + limit;
        receiving = true;
        replyStatus = 0;
    }

    bool Expired() const { return expired; }
    bool HasBufferedBytes() const { return bufferStart < buffer.size(); }
    // The status line of the reply written for the current request (0: none yet).
    int ReplyStatus() const { return replyStatus; }

    enum class Head { Complete, TooLarge, Gone };

    // Reads the request line and the header lines into the buffer, up to the
    // blank line that ends them, before the library parses them: the library
    // keeps every header line it is sent, and one client sending two million
    // lines within the time limit grew the process by 250 MB for good.
    Head ReadHead(size_t maxBytes, int maxHeaderLines)
    {
        if (bufferStart > 0) {
            buffer.erase(0, bufferStart);
            bufferStart = 0;
        }
        size_t scanned = 0;
        size_t lineStart = 0;
        int lines = 0;
        for (;;) {
            for (; scanned < buffer.size(); ++scanned) {
                if (scanned >= maxBytes)
                    return Head::TooLarge;
                if (buffer[scanned] != '\n')
                    continue;
                // Only CR LF alone ends the head, as for the library, which
                // skips a line ending in a bare LF and reads on.
                if (scanned == lineStart + 1 && buffer[lineStart] == '\r')
                    return Head::Complete;
                // The request line, then the header lines.
                if (++lines > maxHeaderLines + 1)
                    return Head::TooLarge;
                lineStart = scanned + 1;
            }
            if (!SocketReadable())
                return Head::Gone;
            const size_t had = buffer.size();
            buffer.resize(had + kChunk);
            const ssize_t received = Receive(&buffer[had], kChunk);
            buffer.resize(had + static_cast<size_t>(std::max<ssize_t>(received, 0)));
            if (received <= 0)
                return Head::Gone;
        }
    }

    bool is_readable() const override { return HasBufferedBytes() || SocketReadable(); }

    // Waits for bytes on the socket itself, within the request's deadline.
    bool SocketReadable() const
    {
        auto wait = std::chrono::duration_cast<Clock::duration>(readTimeout);
        if (receiving) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                expired = true;
                return false;
            }
            wait = std::min(wait, left);
        }
        if (WaitFor(fd, POLLIN, Milliseconds(wait)))
            return true;
        if (receiving && Clock::now() >= deadline)
            expired = true;
        return false;
    }

    bool is_writable() const override { return WaitFor(fd, POLLOUT, Milliseconds(writeTimeout)); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (!HasBufferedBytes()) {
            if (!is_readable())
                return -1;
            if (size >= kChunk)
                return Receive(ptr, size);
            buffer.resize(kChunk);
            const ssize_t received = Receive(&buffer[0], kChunk);
            buffer.resize(static_cast<size_t>(std::max<ssize_t>(received, 0)));
            bufferStart = 0;
            if (received <= 0)
                return received;
        }
        const size_t count = std::min(size, buffer.size() - bufferStart);
        std::memcpy(ptr, buffer.data() + bufferStart, count);
        bufferStart += count;
        if (bufferStart == buffer.size()) {
            buffer.clear();
            bufferStart = 0;
        }
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // "100 Continue" invites the body, which is still part of the request.
        static const char kInterim[] = "HTTP/1.1 100 ";
        static const char kStatusLine[] = "HTTP/1.1 ";
        const size_t prefix = sizeof kStatusLine - 1;
        if (size < sizeof kInterim - 1 || std::memcmp(ptr, kInterim, sizeof kInterim - 1) != 0)
            receiving = false;
        if (replyStatus == 0 && size >= prefix + 3 && std::memcmp(ptr, kStatusLine, prefix) == 0
            && std::memcmp(ptr, kInterim, sizeof kInterim - 1) != 0) {
            replyStatus = std::atoi(std::string(ptr + prefix, 3).c_str());
            if (BoundedServer::EndsConnection(replyStatus)) {
                // The head goes out in one piece: tell the client that this
                // connection ends here, as it does.
                const std::string head = Closing(std::string(ptr, size));
                return SendAll(head.data(), head.size()) ? static_cast<ssize_t>(size) : -1;
            }
        }
        if (!is_writable())
            return -1;
        ssize_t sent = 0;
        do {
            sent = ::send(fd, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    bool SendAll(const char *ptr, size_t size)
    {
        while (size > 0) {
            if (!is_writable())
                return false;
            ssize_t sent = 0;
            do {
                sent = ::send(fd, ptr, size, MSG_NOSIGNAL);
            } while (sent < 0 && errno == EINTR);
            if (sent <= 0)
                return false;
            ptr += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            AddressOf(address, length, ip, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            AddressOf(address, length, ip, port);
    }

    socket_t socket() const override { return fd; }

private:
    static const size_t kChunk = 4096;

    // A reply head with "Connection: close" in place of the keep-alive lines.
    static std::string Closing(std::string head)
    {
        for (const char *line : {"\r\nKeep-Alive: ", "\r\nConnection: "}) {
            const size_t at = head.find(line);
            if (at != std::string::npos)
                head.erase(at, head.find("\r\n", at + 2) - at);
        }
        const size_t end = head.find("\r\n");
        if (end != std::string::npos)
            head.insert(end, "\r\nConnection: close");
        return head;
    }

    ssize_t Receive(char *ptr, size_t size)
    {
        ssize_t received = 0;
        do {
            received = ::recv(fd, ptr, size, 0);
        } while (received < 0 && errno == EINTR);
        return received;
    }

    const int fd;
    const std::chrono::milliseconds readTimeout;
    const std::chrono::milliseconds writeTimeout;
    Clock::time_point deadline;
    bool receiving = false;
    mutable bool expired = false;
    int replyStatus = 0;
    std::string buffer;
    size_t bufferStart = 0;
};

// Ends a connection the server gives up on without cutting off the reply it
// just wrote: closing with unread bytes makes the kernel reset the
// connection, and the client may lose the reply. What the client still sends
// is read and dropped for a short while first.
void CloseAfterReply(int sock)
{
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    size_t dropped = 0;
    char sink[16384];
    while (dropped < (4u << 20)) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero() || !WaitFor(sock, POLLIN, Milliseconds(left)))
            break;
        const ssize_t received = ::recv(sock, sink, sizeof sink, 0);
        if (received <= 0)
            break;
        dropped += static_cast<size_t>(received);
    }
}

std::chrono::milliseconds Duration(time_t seconds, time_t microseconds)
{
    return std::chrono::milliseconds(seconds * 1000 + microseconds / 1000);
}

} // namespace

BoundedServer::BoundedServer()
{
    new_task_queue = [] { return new GrowingPool(kMaxWorkers); };
    set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

bool BoundedServer::ClientHasLeft()
{
    return HasLeft(t_clientSocket);
}

int BoundedServer::ClientSocket()
{
    return t_clientSocket;
}

bool BoundedServer::HasLeft(int socket)
{
    if (socket < 0)
        return false;
    // A client that closed (FIN) shows POLLRDHUP even while bytes it sent are
    // still unread; a reset shows POLLERR or POLLHUP. A client that merely
    // sent its next request shows POLLIN alone and has not left.
    pollfd entry{socket, POLLRDHUP, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool BoundedServer::process_and_close_socket(socket_t sock)
{
    DeadlineStream stream(sock, Duration(read_timeout_sec_, read_timeout_usec_),
                          Duration(write_timeout_sec_, write_timeout_usec_));
    const auto keepAlive = std::chrono::seconds(keep_alive_timeout_sec_);
    // Waits for the next request in short slices, so stopping the server does
    // not wait for idle keep-alive connections.
    const auto nextRequest = [&] {
        if (stream.HasBufferedBytes())
            return true;
        const auto until = Clock::now() + keepAlive;
        while (svr_sock_ != INVALID_SOCKET) {
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero())
                return false;
            if (WaitFor(sock, POLLIN, std::min(Milliseconds(left), 200)))
                return true;
        }
        return false;
    };

    bool result = false;
    bool giveUp = false;
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET && nextRequest(); --left) {
        stream.StartRequest(requestLimit);
        const DeadlineStream::Head head = stream.ReadHead(kMaxHeadBytes, kMaxHeaderLines);
        if (head == DeadlineStream::Head::Gone)
            break;
        if (head == DeadlineStream::Head::TooLarge) {
            static const std::string kTooLarge = [] {
                const std::string body = "{\"state\":431,\"mess\":\"请求无效\",\"error\":\"headers_too_large\"}";
                return "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n"
                       "Content-Type: application/json; charset=utf-8\r\nContent-Length: "
                    + std::to_string(body.size()) + "\r\n\r\n" + body;
            }();
            stream.SendAll(kTooLarge.data(), kTooLarge.size());
            giveUp = true;
            break;
        }
        bool closed = false;
        t_clientSocket = sock;
        result = process_request(stream, left == 1, closed, nullptr);
        EndRequest();
        t_clientSocket = -1;
        // A client that ran out of time gets no second chance on this
        // connection. After a request the server could not read, what
        // follows on the connection (the rest of that request) is no request
        // of its own: answering it too sent four or five replies to one
        // "GET /?a=b?c".
        if (EndsConnection(stream.ReplyStatus())) {
            giveUp = true;
            break;
        }
        if (!result || closed || stream.Expired())
            break;
    }
    if (giveUp)
        CloseAfterReply(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return result;
}

bool BoundedServer::EndsConnection(int status)
{
    return status == 400 || status == 408 || status == 413 || status == 414 || status == 431;
}

bool BoundedServer::WidenListenQueue()
{
    // The library listens with a queue of 5: 200 clients connecting at once
    // overflowed it (resets and connections that waited for the kernel's SYN
    // retries). The system's own bound is the one to use; the kernel clamps
    // any larger number to it.
    int backlog = SOMAXCONN;
    if (FILE *file = std::fopen("/proc/sys/net/core/somaxconn", "r")) {
        int configured = 0;
        if (std::fscanf(file, "%d", &configured) == 1 && configured > 0)
            backlog = configured;
        std::fclose(file);
    }
    const socket_t sock = svr_sock_;
    return sock != INVALID_SOCKET && ::listen(sock, backlog) == 0;
}

bool BoundedServer::ServeStream(httplib::Stream &stream)
{
    bool connectionClosed = false;
    const bool result = process_request(stream, true, connectionClosed, nullptr);
    EndRequest();
    return result;
}

void BoundedServer::EndRequest()
{
    if (requestEnd)
        requestEnd();
}
