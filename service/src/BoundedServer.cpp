#include "BoundedServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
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
    }

    bool Expired() const { return expired; }
    bool HasBufferedBytes() const { return bufferStart < bufferEnd; }

    bool is_readable() const override
    {
        if (HasBufferedBytes())
            return true;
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
            if (size >= sizeof buffer)
                return Receive(ptr, size);
            const ssize_t received = Receive(buffer, sizeof buffer);
            if (received <= 0)
                return received;
            bufferStart = 0;
            bufferEnd = static_cast<size_t>(received);
        }
        const size_t count = std::min(size, bufferEnd - bufferStart);
        std::memcpy(ptr, buffer + bufferStart, count);
        bufferStart += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // "100 Continue" invites the body, which is still part of the request.
        static const char kInterim[] = "HTTP/1.1 100 ";
        if (size < sizeof kInterim - 1 || std::memcmp(ptr, kInterim, sizeof kInterim - 1) != 0)
            receiving = false;
        if (!is_writable())
            return -1;
        ssize_t sent = 0;
        do {
            sent = ::send(fd, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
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
    char buffer[4096];
    size_t bufferStart = 0;
    size_t bufferEnd = 0;
};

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
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET && nextRequest(); --left) {
        stream.StartRequest(requestLimit);
        bool closed = false;
        t_clientSocket = sock;
        result = process_request(stream, left == 1, closed, nullptr);
        t_clientSocket = -1;
        // A client that ran out of time gets no second chance on this connection.
        if (!result || closed || stream.Expired())
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return result;
}

bool BoundedServer::ServeStream(httplib::Stream &stream)
{
    bool connectionClosed = false;
    return process_request(stream, true, connectionClosed, nullptr);
}
