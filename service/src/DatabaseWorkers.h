#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads, each holding one database connection opened when
// the set starts, that run the catalogue listings' database work in the order
// the requests arrived. The HTTP workers (one per connection, up to 256) only
// read requests and write replies, and wait here meanwhile.
//
// Measured on the million-row sets before this existed: every HTTP worker
// opened its own connection on its first request, so a new worker's request
// waited for a PostgreSQL sign-in (0.1-0.2 s alone, over a second with 32
// arriving together: the p99 of 1.0-1.6 s where the statement's own was under
// 0.2 s); and 200 clients meant some 200 statements sharing two cores at once,
// served in no particular order (p50 0.4 s, p99 6.75 s).
class DatabaseWorkers
{
public:
    // Starts `count` threads (at least 1) and opens their connections. The
    // last `heldOpens` of them (tests only) open theirs once OpenHeld() is
    // called, as a thread the system scheduled late would.
    explicit DatabaseWorkers(int count, int heldOpens = 0);
    ~DatabaseWorkers();
    DatabaseWorkers(const DatabaseWorkers &) = delete;
    DatabaseWorkers &operator=(const DatabaseWorkers &) = delete;

    // SQLite runs its statements on these threads: two per core keep the
    // cores busy while one waits for a page of the file, more only share
    // them more thinly. A PostgreSQL statement runs in the server and its
    // thread waits: four per core (on 2 cores, page 1 with 32 clients: 4
    // threads 930-980 req/s, p99 90-98 ms; 8: 1,200 req/s, 73 ms; 16:
    // 1,150 req/s, 243 ms).
    static int DefaultCount(bool statementsRunInAServer);

    // Runs `job` on one of the threads with the calling request's statement
    // bound and client (as `Database::StartTimeBound` and
    // `Database::CancelWhen` set them for the request), after every job
    // queued before it; the caller waits until it has run. False, without
    // running it, when the request's bound ran out or its client left
    // while it waited.
    bool Run(std::function<void()> job);

    int Count() const { return static_cast<int>(threads.size()); }

    // Lets the held threads open their connections and returns once they
    // have tried.
    void OpenHeld();

private:
    struct Job;
    void Work(bool held);

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<std::thread> threads;
    bool stopping = false;
    bool holding = false;
    int heldCount = 0;
    std::condition_variable heldChanged;
};
