/*
 * Supplies time in seconds, either from the system or from a fake clock that moves only when told
 * to. Real time is the steady clock counted from the first use, plus a wall-clock offset read
 * once, so later changes to the system time do not make it jump. Both modes share one atomic
 * state, and switching modes affects every caller at once.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace platform {

namespace {

constexpr double kUnixToAbsolute = 978307200.0;  // 1970-01-01 to 2001-01-01 in seconds
constexpr double kFakeEpoch = 0.0;  // the fake clock counts from 2001-01-01, so its times stay exact

struct ClockState {
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    double wallAtOrigin =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - kUnixToAbsolute;
    std::atomic<bool> fake{false};
    std::atomic<int64_t> fakeNanos{0};
};

// Never deleted, so the clock still works while other statics are being destroyed at exit.
ClockState& state() {
    static ClockState* s = new ClockState;
    return *s;
}

int64_t toNanos(double seconds) {
    if (!(seconds > 0)) return 0;
    // 9.0e9 seconds is 9.0e18 nanoseconds, just under the int64_t limit of about 9.22e18. The test
    // above also turns NaN into 0.
    if (seconds > 9.0e9) seconds = 9.0e9;
    return static_cast<int64_t>(std::llround(seconds * 1e9));
}

// Rounded up, so that a clock moved to `seconds` reads at least that much.
int64_t toNanosAtLeast(double seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds > 9.0e9) seconds = 9.0e9;
    int64_t n = static_cast<int64_t>(std::ceil(seconds * 1e9));
    while (static_cast<double>(n) * 1e-9 < seconds) ++n;
    return n;
}

}  // namespace

double clockSeconds() {
    ClockState& s = state();
    if (s.fake.load(std::memory_order_acquire)) return s.fakeNanos.load(std::memory_order_acquire) * 1e-9;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s.origin).count();
}

double clockSecondsForAbsoluteTime(double absolute) {
    ClockState& s = state();
    return absolute - (s.fake.load(std::memory_order_acquire) ? kFakeEpoch : s.wallAtOrigin);
}

double clockAbsoluteTime() {
    ClockState& s = state();
    if (s.fake.load(std::memory_order_acquire)) return kFakeEpoch + clockSeconds();
    return s.wallAtOrigin + clockSeconds();
}

void useFakeClock(double startSeconds) {
    ClockState& s = state();
    // The time is stored before the flag, so a thread that sees the fake clock switched on also
    // sees its start time.
    s.fakeNanos.store(toNanos(startSeconds), std::memory_order_release);
    s.fake.store(true, std::memory_order_release);
}

void useRealClock() { state().fake.store(false, std::memory_order_release); }

bool clockIsFake() { return state().fake.load(std::memory_order_acquire); }

void advanceFakeClock(double seconds) {
    if (seconds > 0) state().fakeNanos.fetch_add(toNanos(seconds), std::memory_order_acq_rel);
}

void advanceFakeClockTo(double seconds) {
    int64_t target = toNanosAtLeast(seconds);
    std::atomic<int64_t>& now = state().fakeNanos;
    int64_t cur = now.load(std::memory_order_acquire);
    // Moves forward only: a failed exchange reloads cur, and the loop ends once another thread has
    // reached the target.
    while (cur < target && !now.compare_exchange_weak(cur, target, std::memory_order_acq_rel)) {
    }
}

}  // namespace platform
