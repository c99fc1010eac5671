// CFRunLoop: per-thread loops that fire timers and run queued work, on the platform clock.
#include "platform/Clock.h"
#include "platform/os/cf/CFObject.h"

#include <CoreFoundation/CoreFoundation.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace cf {

// Runs queued functions and timer callbacks on the thread that owns a loop. Work, stop and wake-up
// requests may come from other threads: they are stored under lock_ and signalled through cv_.
// Each pass of run() takes the queued work, fires the due timers, decides whether to return, and
// otherwise sleeps until the next timer or the deadline, or moves a fake clock there. Callbacks
// run without the lock, so they may call back into the loop. The C functions ignore the mode
// argument.
class RunLoopTimer;

class RunLoop final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeRunLoop;
    RunLoop() : Object(kTypeID) {}
    ~RunLoop() override;

    void addTimer(RunLoopTimer* t);
    void removeTimer(RunLoopTimer* t);
    // Neither f nor info is retained, so info must stay valid until the call. The lock is released
    // before notifying, so the woken thread does not block on it at once.
    void perform(CFRunLoopPerformCallBack f, void* info) {
        {
            std::lock_guard<std::mutex> g(lock_);
            work_.emplace_back(f, info);
        }
        cv_.notify_all();
    }
    // The flag stays set until run() consumes it. If no run is active, the next one makes a single
    // pass and then returns kCFRunLoopRunStopped.
    void stop() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stopped_ = true;
        }
        cv_.notify_all();
    }
    void wakeUp() {
        {
            std::lock_guard<std::mutex> g(lock_);
            woken_ = true;
        }
        cv_.notify_all();
    }
    CFRunLoopRunResult run(CFTimeInterval seconds, bool returnAfterSourceHandled);
    void timerChanged() { cv_.notify_all(); }

private:
    // Guards timers_, work_, stopped_ and woken_. Do not hold it across a callback or a timer's
    // release: both can run client code that re-enters the loop.
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<RunLoopTimer*> timers_;  // retained
    std::deque<std::pair<CFRunLoopPerformCallBack, void*>> work_;
    bool stopped_ = false;
    bool woken_ = false;
};

class RunLoopTimer final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeRunLoopTimer;
    // An interval of zero or less makes a one-shot timer. The context struct is copied, and the
    // pointer returned by its retain callback replaces info, to be matched by the release callback
    // in the destructor.
    RunLoopTimer(CFAbsoluteTime fireDate, CFTimeInterval interval, CFRunLoopTimerCallBack callout,
                 const CFRunLoopTimerContext* context)
        : Object(kTypeID), fireDate_(fireDate), interval_(interval > 0 ? interval : 0), callout_(callout) {
        if (context) {
            context_ = *context;
            if (context_.retain && context_.info) context_.info = const_cast<void*>(context_.retain(context_.info));
        }
    }
    ~RunLoopTimer() override {
        if (context_.release && context_.info) context_.release(context_.info);
    }

    std::atomic<double> fireDate_;
    const CFTimeInterval interval_;
    const CFRunLoopTimerCallBack callout_;
    CFRunLoopTimerContext context_ = {0, nullptr, nullptr, nullptr, nullptr};
    std::atomic<bool> valid_{true};
    std::atomic<RunLoop*> loop_{nullptr};
};

RunLoop::~RunLoop() {
    for (RunLoopTimer* t : timers_) t->release();
}

void RunLoop::addTimer(RunLoopTimer* t) {
    if (!t->valid_.load()) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A timer is listed once per loop, so adding it again takes no second reference.
        if (std::find(timers_.begin(), timers_.end(), t) != timers_.end()) return;
        t->retain();
        timers_.push_back(t);
        t->loop_.store(this);
    }
    cv_.notify_all();
}

void RunLoop::removeTimer(RunLoopTimer* t) {
    bool found = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = std::find(timers_.begin(), timers_.end(), t);
        if (it != timers_.end()) {
            timers_.erase(it);
            found = true;
            RunLoop* self = this;
            // Clears the back pointer only if it still names this loop; a timer since added to
            // another loop keeps that link.
            t->loop_.compare_exchange_strong(self, nullptr);
        }
    }
    // Released after unlocking, as this may destroy the timer and run its context's release
    // callback. Because of found, a repeated removal does nothing.
    if (found) t->release();
}

CFRunLoopRunResult RunLoop::run(CFTimeInterval seconds, bool returnAfterSourceHandled) {
    // Negative times count as zero, and even then one full pass is made before the deadline is
    // tested.
    const double deadline = platform::clockAbsoluteTime() + std::max(0.0, seconds);
    for (;;) {
        bool handled = false;
        // Queued work first.
        std::deque<std::pair<CFRunLoopPerformCallBack, void*>> work;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Taking the whole queue lets the functions run unlocked. Work they add lands in the
            // emptied work_ and waits for the next pass.
            work.swap(work_);
        }
        for (auto& w : work) {
            if (w.first) w.first(w.second);
            handled = true;
        }
        // Then the timers that are due, earliest first.
        std::vector<RunLoopTimer*> due;
        // Read after the queued work, so timers that came due while it ran are included.
        double now = platform::clockAbsoluteTime();
        {
            std::lock_guard<std::mutex> g(lock_);
            for (RunLoopTimer* t : timers_) {
                if (t->valid_.load() && t->fireDate_.load() <= now) {
                    // Keeps the timer alive until its turn, even if an earlier callback removes it
                    // from the loop.
                    t->retain();
                    due.push_back(t);
                }
            }
        }
        // Timers with the same fire date keep the order in which they were added.
        std::stable_sort(due.begin(), due.end(),
                         [](RunLoopTimer* a, RunLoopTimer* b) { return a->fireDate_.load() < b->fireDate_.load(); });
        for (size_t i = 0; i < due.size(); ++i) {
            RunLoopTimer* t = due[i];
            // Checked again because an earlier callback may have invalidated this timer. With
            // returnAfterSourceHandled, one handled item is enough, and the other due timers wait
            // for a later run.
            if (t->valid_.load() && (!handled || !returnAfterSourceHandled)) {
                if (t->interval_ > 0) {
                    double next = t->fireDate_.load() + t->interval_;
                    // Skips missed firings but keeps the original rhythm. Fire date 10, interval 2
                    // and now 15 give next = 12, then ceil(1.5) = 2 intervals more, so 16. The
                    // small addend moves an exact hit past now: at 14 the result is also 16.
                    if (next <= now) next += std::ceil((now - next) / t->interval_ + 1e-9) * t->interval_;
                    // Covers rounding that leaves the date at or before now, by counting from now
                    // instead.
                    if (next <= now) next = now + t->interval_;
                    // Stored before the callback, so a new date set inside the callback is not
                    // overwritten.
                    t->fireDate_.store(next);
                } else {
                    // A one-shot timer is already invalid while its own callback runs, and is
                    // removed right after.
                    t->valid_.store(false);
                }
                if (t->callout_) t->callout_(static_cast<CFRunLoopTimerRef>(const_cast<void*>(ref(t))), t->context_.info);
                handled = true;
                if (!t->valid_.load()) removeTimer(t);
            }
            t->release();
        }
        std::unique_lock<std::mutex> g(lock_);
        // A stop takes precedence over the other results, and clearing the flag keeps it from
        // ending the next run too.
        if (stopped_) {
            stopped_ = false;
            return kCFRunLoopRunStopped;
        }
        if (handled && returnAfterSourceHandled) return kCFRunLoopRunHandledSource;
        // With no timers and no work the run ends at once, however much time is left.
        if (timers_.empty() && work_.empty()) return kCFRunLoopRunFinished;
        now = platform::clockAbsoluteTime();
        if (now >= deadline) return kCFRunLoopRunTimedOut;
        // Comes after the deadline test, so functions that keep queuing themselves cannot hold the
        // loop beyond its time.
        if (!work_.empty()) continue;
        // The earliest valid timer or the deadline, whichever is first: deadline 20 with timers at
        // 16 and 18 gives 16.
        double next = deadline;
        for (RunLoopTimer* t : timers_)
            if (t->valid_.load()) next = std::min(next, t->fireDate_.load());
        // A wake-up that arrived during the pass is not lost: it causes another pass instead of a
        // sleep.
        if (woken_) {
            woken_ = false;
            continue;
        }
        if (platform::clockIsFake()) {
            // Nothing happens between now and the next timer: jump there.
            g.unlock();
            platform::advanceFakeClockTo(platform::clockSecondsForAbsoluteTime(next));
            continue;
        }
        auto wait = std::chrono::duration<double>(std::max(0.0, next - now));
        // The wait gives up the lock while sleeping. The predicate filters out spurious wake-ups,
        // and reaching the time limit leads to the next pass, where the timer is due or the
        // deadline has passed.
        cv_.wait_for(g, wait, [this] { return stopped_ || woken_ || !work_.empty(); });
        woken_ = false;
    }
}

namespace {

// On Linux the main thread's id equals the process id.
bool isMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

RunLoop& mainLoop() {
    static RunLoop* loop = [] {
        RunLoop* l = new RunLoop;
        // Any thread can obtain this loop through CFRunLoopGetMain, so it must outlive all
        // balanced or stray releases.
        l->makeImmortal();
        return l;
    }();
    return *loop;
}

// Drops the thread's reference when the thread ends; a loop retained elsewhere lives on.
struct ThreadLoop {
    RunLoop* loop = nullptr;
    ~ThreadLoop() {
        if (loop) loop->release();
    }
};

RunLoop& currentLoop() {
    // The main thread leaves before the thread-local holder is used, so it gets the same loop that
    // CFRunLoopGetMain returns.
    if (isMainThread()) return mainLoop();
    thread_local ThreadLoop holder;
    if (!holder.loop) holder.loop = new RunLoop;
    return *holder.loop;
}

CFRunLoopRef toRef(RunLoop& l) { return static_cast<CFRunLoopRef>(const_cast<void*>(ref(&l))); }

}  // namespace

}  // namespace cf

using cf::RunLoop;
using cf::RunLoopTimer;

extern "C" {

const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

CFTypeID CFRunLoopGetTypeID(void) { return cf::kTypeRunLoop; }
CFTypeID CFRunLoopTimerGetTypeID(void) { return cf::kTypeRunLoopTimer; }

CFRunLoopRef CFRunLoopGetCurrent(void) { return cf::toRef(cf::currentLoop()); }
CFRunLoopRef CFRunLoopGetMain(void) { return cf::toRef(cf::mainLoop()); }

CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode, CFTimeInterval seconds, Boolean returnAfterSourceHandled) {
    return cf::currentLoop().run(seconds, returnAfterSourceHandled);
}

void CFRunLoopStop(CFRunLoopRef rl) {
    if (RunLoop* l = cf::asMutable<RunLoop>(rl)) l->stop();
}

void CFRunLoopWakeUp(CFRunLoopRef rl) {
    if (RunLoop* l = cf::asMutable<RunLoop>(rl)) l->wakeUp();
}

void CFRunLoopPerformFunction(CFRunLoopRef rl, CFRunLoopPerformCallBack function, void* info) {
    if (RunLoop* l = cf::asMutable<RunLoop>(rl)) l->perform(function, info);
}

// The timer is returned with one reference for the caller and does not fire until it is added to a
// loop.
CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags,
                                       CFIndex, CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context) {
    return static_cast<CFRunLoopTimerRef>(const_cast<void*>(cf::ref(new RunLoopTimer(fireDate, interval, callout, context))));
}

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode) {
    RunLoop* l = cf::asMutable<RunLoop>(rl);
    RunLoopTimer* t = cf::asMutable<RunLoopTimer>(timer);
    if (l && t) l->addTimer(t);
}

void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode) {
    RunLoop* l = cf::asMutable<RunLoop>(rl);
    RunLoopTimer* t = cf::asMutable<RunLoopTimer>(timer);
    if (l && t) l->removeTimer(t);
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer) {
    RunLoopTimer* t = cf::asMutable<RunLoopTimer>(timer);
    if (!t) return;
    // Cleared before removal, so a run that has already collected this timer but not yet reached
    // it will skip it.
    t->valid_.store(false);
    if (RunLoop* l = t->loop_.load()) l->removeTimer(t);
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer) {
    RunLoopTimer* t = cf::asMutable<RunLoopTimer>(timer);
    return t && t->valid_.load();
}

CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer) {
    RunLoopTimer* t = cf::asMutable<RunLoopTimer>(timer);
    return t ? t->fireDate_.load() : 0.0;
}

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate) {
    RunLoopTimer* t = cf::asMutable<RunLoopTimer>(timer);
    if (!t) return;
    t->fireDate_.store(fireDate);
    if (RunLoop* l = t->loop_.load()) l->timerChanged();
}

CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer) {
    RunLoopTimer* t = cf::asMutable<RunLoopTimer>(timer);
    return t ? t->interval_ : 0.0;
}

}  // extern "C"
