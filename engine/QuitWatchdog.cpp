/*
 * Bounds how long a quit can last with a detached timer thread, and counts the threads that owners
 * gave up waiting for.
 */
#include "QuitWatchdog.h"

#include <QDebug>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
std::atomic_int leftRunning{0};
std::atomic_int limitMs{5000};
}

namespace QuitWatchdog {

int LimitMs()
{
    return limitMs;
}

void SetLimitMs(int ms)
{
    limitMs = ms;
}

void Arm(int limitMs, int exitCode)
{
    // Detached, so nobody has to join it; a process that ends sooner takes the sleeping thread
    // along.
    std::thread([limitMs, exitCode] {
        std::this_thread::sleep_for(std::chrono::milliseconds(limitMs));
        std::fprintf(stderr, "quit took longer than %d ms; ending the process\n", limitMs);
        EndNow(exitCode);
    }).detach();
}

void NoteLeftRunning()
{
    ++leftRunning;
}

bool AnythingLeftRunning()
{
    return leftRunning > 0;
}

void EndNow(int exitCode)
{
    // _Exit does not promise to flush stdio buffers.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}
