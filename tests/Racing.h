// Helpers of the tests that race threads: a barrier that releases them together, and threads
// that run round after round and must finish each within a time bound, so that a test that would
// hang fails instead.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace racing {

// The bound of one round, far above what a round takes.
constexpr std::chrono::milliseconds kRoundBound{20000};

// Fails the test with `what` and ends the process at once: a thread that is stuck in a wait
// cannot be stopped, and what it uses lives in the test's frame.
[[noreturn]] inline void failStuck(const std::string& what) {
  ADD_FAILURE() << what << ": the threads did not finish within " << kRoundBound.count()
                << " ms (a wait that never ends)";
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// Releases `count` threads together: each waits in arrive() until the last one comes. Reusable:
// the next round begins when the last thread of this one arrived.
class Barrier {
 public:
  explicit Barrier(int count) : mCount(count) {}

  void arrive() { arriveWithin(std::chrono::milliseconds::max()); }

  // False when the others did not all come within bound.
  bool arriveWithin(std::chrono::milliseconds bound) {
    const unsigned round = mRound.load(std::memory_order_acquire);
    if (mArrived.fetch_add(1, std::memory_order_acq_rel) + 1 == mCount) {
      mArrived.store(0, std::memory_order_relaxed);
      mRound.store(round + 1, std::memory_order_release);
      return true;
    }
    const auto start = std::chrono::steady_clock::now();
    for (long spin = 0; mRound.load(std::memory_order_acquire) == round; ++spin) {
      if ((spin & 1023) == 1023 && bound != std::chrono::milliseconds::max() &&
          std::chrono::steady_clock::now() - start > bound)
        return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  const int mCount;
  std::atomic<int> mArrived{0};
  std::atomic<unsigned> mRound{0};
};

// One thread per body, living across rounds (making threads is slow under the sanitizers): each
// run(round) releases every body together with that round's number and waits until all have
// returned, or fails the test when they do not within kRoundBound. What a round shares, the
// main thread prepares before run() and checks after it.
class RoundThreads {
 public:
  explicit RoundThreads(std::vector<std::function<void(int round)>> bodies)
      : mStart(int(bodies.size()) + 1), mDone(int(bodies.size()) + 1) {
    for (auto& body : bodies) {
      mThreads.emplace_back([this, body = std::move(body)] {
        for (;;) {
          mStart.arrive();
          if (mStop.load(std::memory_order_acquire)) return;
          body(mRound.load(std::memory_order_relaxed));
          mDone.arrive();
        }
      });
    }
  }
  RoundThreads(const RoundThreads&) = delete;
  RoundThreads& operator=(const RoundThreads&) = delete;
  ~RoundThreads() {
    mStop.store(true, std::memory_order_release);
    mStart.arrive();
    for (std::thread& t : mThreads) t.join();
  }

  void run(int round, const std::string& what) {
    mRound.store(round, std::memory_order_relaxed);
    mStart.arrive();
    if (!mDone.arriveWithin(kRoundBound)) failStuck(what);
  }

 private:
  Barrier mStart;
  Barrier mDone;
  std::atomic<int> mRound{0};
  std::atomic<bool> mStop{false};
  std::vector<std::thread> mThreads;
};

}  // namespace racing
