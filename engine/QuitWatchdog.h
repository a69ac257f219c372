#pragma once

// The last word on how long quitting may take. Whatever still runs once the
// event loop has ended (a download stopping, a crawl blocked in a request, a
// cover on its way) gets a bounded wait from its owner; a wait that runs
// out leaves its thread running and says so here. Arm() starts a clock that
// ends the process once the limit has passed, so no thread, however stuck,
// keeps a quit program alive. Data is safe at that point: downloads write
// unbuffered into partial files with their records, and the download list is
// written when its panel goes.
namespace QuitWatchdog {

// The longest a quit waits for its downloads and crawls to stop (5 s; the
// watchdog ends the process at twice that).
int LimitMs();
// For tests that time quits.
void SetLimitMs(int limitMs);

// Ends the process with `exitCode` once `limitMs` have passed, unless it has
// ended by itself before.
void Arm(int limitMs, int exitCode);
// A thread was left running after its bounded wait.
void NoteLeftRunning();
bool AnythingLeftRunning();
// Ends the process at once, without the static destructors that would wait
// for threads left running. Used after everything of value is written.
[[noreturn]] void EndNow(int exitCode);

}
