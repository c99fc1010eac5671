// Helpers of the tests that race threads: a barrier that releases them together, threads that
// run round after round and must finish each within a time bound, so that a test that would hang
// fails instead, and tests that run in a process of their own, so that a failed round (whose
// stuck threads cannot be stopped) fails its test and the binary goes on with the next.
//
// Every wait here yields the core only for its first tens of microseconds and then sleeps or
// blocks: a yield beside busy processes on the thread's cores hands one of them the rest of its
// time slice, and a thread that yields again and again is put behind them a little further each
// time, so that it, and the threads it waits for, barely run; a thread that sleeps runs again as
// soon as it wakes.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/WaitPause.h"

namespace racing {

// The bound of one round, far above what a round takes.
constexpr std::chrono::milliseconds kRoundBound{20000};

// The bound of a whole test run by isolated(); its rounds fit well inside it.
constexpr std::chrono::seconds kTestBound{600};

// How long a wait yields before it sleeps or blocks.
constexpr std::chrono::microseconds kYieldFor{50};

// The pauses of a thread waiting for another: the platform's own (yield for its first 50
// microseconds, then sleep, for longer each time up to a millisecond).
using Pause = platform::WaitPause;

// A call that goes on a while (about `time`) after the threads it met were released, so that
// they reach what they do next while it still runs.
inline void linger(std::chrono::microseconds time = std::chrono::microseconds(200)) {
  const auto until = std::chrono::steady_clock::now() + time;
  Pause pause;
  while (std::chrono::steady_clock::now() < until) pause();
}

// Fails the test with `what` and ends the process at once: a thread that is stuck in a wait
// cannot be stopped, and what it uses lives in the test's frame. In a test run by isolated()
// that process is the test's own: the test fails and the binary goes on.
[[noreturn]] inline void failStuck(const std::string& what) {
  ADD_FAILURE() << what << ": the threads did not finish within " << kRoundBound.count()
                << " ms (a wait that never ends)";
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// Waits until done() holds, or kRoundBound has passed; returns done(). For what another thread
// does without pause: a check of what was waited for then depends on that thread's work, not on
// how long it was kept from running (a count of spins is not a bound on time).
template <typename Done>
inline bool awaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kRoundBound;
  Pause pause;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    pause();
  }
  return true;
}

// Waits until value is at least target, or kRoundBound has passed.
template <typename T>
inline bool awaitAtLeast(const std::atomic<T>& value, T target) {
  return awaitUntil([&] { return value.load(std::memory_order_relaxed) >= target; });
}

// Releases `count` threads together: each waits in arrive() until the last one comes. Reusable:
// the next round begins when the last thread of this one arrived. A waiter yields for kYieldFor
// (threads that come close together leave together) and then blocks until the last one wakes it.
class Barrier {
 public:
  explicit Barrier(int count) : mCount(count) {}

  void arrive() { arriveWithin(std::chrono::milliseconds::max()); }

  // False when the others did not all come within bound.
  bool arriveWithin(std::chrono::milliseconds bound) {
    const unsigned round = mRound.load(std::memory_order_seq_cst);
    if (mArrived.fetch_add(1, std::memory_order_acq_rel) + 1 == mCount) {
      mArrived.store(0, std::memory_order_relaxed);
      // The round before the sleepers: a waiter counts itself before it reads the round again,
      // so either it sees this round or this sees it and wakes it.
      mRound.store(round + 1, std::memory_order_seq_cst);
      if (mSleepers.load(std::memory_order_seq_cst) != 0) {
        { std::lock_guard<std::mutex> lock(mMutex); }
        mWake.notify_all();
      }
      return true;
    }
    auto released = [&] { return mRound.load(std::memory_order_seq_cst) != round; };
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kYieldFor) {
      if (released()) return true;
      std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mMutex);
    mSleepers.fetch_add(1, std::memory_order_seq_cst);
    bool done = true;
    if (bound == std::chrono::milliseconds::max())
      mWake.wait(lock, released);
    else
      done = mWake.wait_for(lock, bound, released);
    mSleepers.fetch_sub(1, std::memory_order_seq_cst);
    return done;
  }

 private:
  const int mCount;
  std::atomic<int> mArrived{0};
  std::atomic<unsigned> mRound{0};
  std::atomic<int> mSleepers{0};
  std::mutex mMutex;
  std::condition_variable mWake;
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
    if (!mDone.arriveWithin(kRoundBound)) failStuck("round " + std::to_string(round) + " of " + what);
  }

 private:
  Barrier mStart;
  Barrier mDone;
  std::atomic<int> mRound{0};
  std::atomic<bool> mStop{false};
  std::vector<std::thread> mThreads;
};

// Runs body in a child process and fails the calling test when the child fails (its failures
// are printed as they happen), ends abnormally, or outlives kTestBound (then it is killed). The
// child's threads, stuck or not, end with it.
inline void isolated(void (*body)()) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  ASSERT_GE(child, 0) << "fork failed";
  if (child == 0) {
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) {
      ADD_FAILURE() << "lost the test's process";
      return;
    }
    if (std::chrono::steady_clock::now() - start > kTestBound) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the test did not finish within " << kTestBound.count() << " s";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFSIGNALED(status))
    ADD_FAILURE() << "the test's process ended on signal " << WTERMSIG(status);
  else if (WEXITSTATUS(status) != 0)
    ADD_FAILURE() << "the test failed in its own process (its failures are above)";
}

}  // namespace racing

// A test whose body runs in a process of its own (racing::isolated).
#define RACING_TEST(suite, name)                                      \
  static void suite##_##name##_Body();                                \
  TEST(suite, name) { racing::isolated(&suite##_##name##_Body); }     \
  static void suite##_##name##_Body()
