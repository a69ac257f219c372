#pragma once

#include <QtGlobal>

// The time the sign-in limits and device tokens are judged by. Outside
// --test-mode it is the system clock; with it a test moves the clock forward
// (GET /test/clock?advance=SECONDS), so a limit that lasts minutes is tested
// exactly and at once.
namespace ServiceClock {

qint64 Now();
qint64 NowMs();
// Moves this process's clock forward (tests only; never backwards).
void Advance(qint64 seconds);

} // namespace ServiceClock
