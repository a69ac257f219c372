#pragma once

#include <QtGlobal>

#include <atomic>

namespace httplib {
class Server;
} // namespace httplib

// Test mode only: `/test/slow_query` runs a statement that never ends by
// itself, so tests can watch what stops it (the time bound, a client that
// hangs up); `/test/slow_query?report=1` answers how long the last finished
// one ran (`ms`, -1 before the first) and how many are running (`running`).
class SlowQueryProbe
{
public:
    void Register(httplib::Server &server);

private:
    std::atomic<qint64> lastMs{-1};
    std::atomic<int> running{0};
};
