// The pauses of a thread that waits, without a lock, for what other threads do (a call to end, a
// walk to leave a list, a slot to be given back): those of its first 50 microseconds yield the
// core, the later ones sleep, for longer each time up to a millisecond. A yield beside busy
// processes on the thread's cores hands one of them the rest of its time slice, and a thread
// that yields again and again is put behind them a little further each time, so that it barely
// runs, and neither do the threads it waits for when they share those cores; a thread that
// sleeps runs again as soon as it wakes. Pausing allocates nothing and takes no lock.
#pragma once

#include <chrono>
#include <thread>

namespace platform {

class WaitPause {
public:
    void operator()() {
        const auto now = std::chrono::steady_clock::now();
        if (!m_started) {
            m_started = true;
            m_start = now;
        }
        if (now - m_start < kYieldFor) {
            std::this_thread::yield();
            return;
        }
        std::this_thread::sleep_for(m_sleep);
        if (m_sleep < kLongestSleep) m_sleep *= 2;
    }

private:
    static constexpr std::chrono::microseconds kYieldFor{50};
    static constexpr std::chrono::microseconds kLongestSleep{1000};
    bool m_started = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::microseconds m_sleep{10};
};

}  // namespace platform
