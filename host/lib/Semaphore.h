// A counting semaphore for handing work between two threads. post() takes no lock and never
// blocks, so a real-time thread may call it; the waits belong on the thread that may sleep.
#pragma once

#include <semaphore.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace host {

class Semaphore {
public:
    Semaphore() { sem_init(&sem_, 0, 0); }
    ~Semaphore() { sem_destroy(&sem_); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Any thread, the audio thread included.
    void post() { sem_post(&sem_); }

    // Waits for a post.
    void wait() {
        while (sem_wait(&sem_) != 0 && errno == EINTR) {
        }
    }

    // Waits for a post at most `timeout`; false when none came.
    bool waitFor(std::chrono::microseconds timeout) {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        const long long ns = until.tv_nsec + static_cast<long long>(timeout.count()) * 1000;
        until.tv_sec += static_cast<time_t>(ns / 1000000000);
        until.tv_nsec = static_cast<long>(ns % 1000000000);
        while (sem_clockwait(&sem_, CLOCK_MONOTONIC, &until) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }

private:
    sem_t sem_;
};

}  // namespace host
