/*
 * Runs database work on a fixed set of threads while the calling thread waits for the outcome. Run
 * wraps the caller's function in a shared Job, queues it and sleeps until a worker marks it
 * finished. One mutex guards the queue, the stop flag and the count of held threads. Held threads
 * open their connections only after OpenHeld, or exit without opening one if the stop comes first.
 */
#include "DatabaseWorkers.h"

#include "BoundedServer.h"
#include "Database.h"

#include <QDeadlineTimer>

#include <algorithm>

struct DatabaseWorkers::Job
{
    std::function<void()> run;
    int boundMs = -1;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    int clientSocket = -1;
    bool finished = false;
    bool ran = false;
    bool failed = false;
    std::condition_variable done;
};

DatabaseWorkers::DatabaseWorkers(int count, int heldOpens)
{
    const int wanted = std::max(1, count);
    holding = heldOpens > 0;
    heldCount = std::clamp(heldOpens, 0, wanted);
    threads.reserve(static_cast<size_t>(wanted));
    // The last heldCount threads are the held ones: with 8 threads and 3 held, those at 5, 6 and 7
    // wait. The count cannot drop during this loop, as no held thread passes its wait before
    // OpenHeld or the destructor.
    for (int i = 0; i < wanted; ++i)
        threads.emplace_back([this, held = i >= wanted - heldCount] { Work(held); });
}

DatabaseWorkers::~DatabaseWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    heldChanged.notify_all();
    for (std::thread &thread : threads)
        thread.join();
}

int DatabaseWorkers::DefaultCount(bool statementsRunInAServer)
{
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1. With 6
    // cores the result is 24 for a server and 12 otherwise.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return statementsRunInAServer ? std::max(8, 4 * cores) : std::max(4, 2 * cores);
}

bool DatabaseWorkers::Run(std::function<void()> job)
{
    auto entry = std::make_shared<Job>();
    entry->run = std::move(job);
    // The bound and client socket are read here because they belong to the calling thread; the
    // worker applies them to itself later.
    entry->boundMs = Database::TimeBoundMs();
    if (entry->boundMs >= 0)
        entry->deadline = QDeadlineTimer(Database::TimeLeftMs());
    entry->clientSocket = BoundedServer::ClientSocket();
    std::unique_lock<std::mutex> lock(mutex);
    if (stopping)
        return false;
    queue.push_back(entry);
    wake.notify_one();
    entry->done.wait(lock, [&] { return entry->finished; });
    // False covers a job that was skipped as well as one that threw.
    return entry->ran;
}

void DatabaseWorkers::OpenHeld()
{
    std::unique_lock<std::mutex> lock(mutex);
    holding = false;
    heldChanged.notify_all();
    heldChanged.wait(lock, [this] { return heldCount == 0; });
}

void DatabaseWorkers::Work(bool held)
{
    bool open = true;
    if (held) {
        std::unique_lock<std::mutex> lock(mutex);
        heldChanged.wait(lock, [this] { return !holding || stopping; });
        open = !stopping;
    }
    // The connection is opened now, not on the first request that comes.
    if (open)
        Database::Connection();
    std::unique_lock<std::mutex> lock(mutex);
    if (held) {
        // Counted down only after the connection attempt, so OpenHeld returns once every held
        // thread has made its own.
        --heldCount;
        heldChanged.notify_all();
    }
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty())
            break;
        const std::shared_ptr<Job> job = queue.front();
        queue.pop_front();
        lock.unlock();
        // Waiting here does not count against the statements' own bound,
        // but a request whose whole bound ran out in the queue, or whose
        // client has gone, is not worth starting.
        const bool worthIt = !job->deadline.hasExpired() && !BoundedServer::HasLeft(job->clientSocket);
        if (worthIt) {
            Database::StartTimeBound(job->boundMs);
            const int socket = job->clientSocket;
            Database::CancelWhen(socket < 0 ? std::function<bool()>() : [socket] { return BoundedServer::HasLeft(socket); });
            try {
                job->run();
            } catch (...) {
                // The request answers the database failure instead.
                job->failed = true;
            }
            // Stops this thread from asking about a socket whose request is over.
            Database::CancelWhen({});
        }
        lock.lock();
        job->ran = worthIt && !job->failed;
        job->finished = true;
        job->done.notify_one();
    }
    // Jobs left at the stop are answered as not run.
    while (!queue.empty()) {
        queue.front()->finished = true;
        queue.front()->done.notify_one();
        queue.pop_front();
    }
}
