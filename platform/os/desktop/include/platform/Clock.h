// The desktop clock: real by default; a test or an editor script can switch to a fake clock that
// only moves when told to (the event loop advances it to its next timer while it waits).
// TickCount, CFAbsoluteTimeGetCurrent and every run-loop and event-loop timer read this clock.
#pragma once

#include <cstdint>

namespace platform {

// Seconds since the clock's origin (process start for the real clock, the moment the fake clock
// was installed for the fake one, plus its start value). Any thread.
double clockSeconds();

// CFAbsoluteTime: seconds since 2001-01-01 UTC. The real clock runs from the wall time at process
// start on a monotonic clock; the fake one from 2001-01-01 (absolute time 0) plus its seconds.
double clockAbsoluteTime();

// The clockSeconds() reading at which clockAbsoluteTime() gives `absolute`.
double clockSecondsForAbsoluteTime(double absolute);

// Switches to a fake clock reading `startSeconds`. Main thread, before timers are armed.
void useFakeClock(double startSeconds = 0.0);
void useRealClock();
bool clockIsFake();

// Moves the fake clock forward (no effect on the real clock, negative values are ignored).
void advanceFakeClock(double seconds);
// Sets the fake clock to `seconds` when that is later than its current reading.
void advanceFakeClockTo(double seconds);

}  // namespace platform
