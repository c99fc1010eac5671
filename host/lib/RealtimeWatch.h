// What a render call does on its thread that real-time code must not do: allocate memory or
// take a blocking lock. The host brackets each render call with enter()/leave() on the audio
// thread; a process that can count (host/alloccount, linked into plughost and the host tests)
// installs the one watch. Without one, nothing is counted.
#pragma once

#include <cstdint>

namespace host {

struct RealtimeCounts {
    uint64_t calls = 0;        // render calls watched
    uint64_t allocations = 0;  // malloc, calloc, realloc, aligned allocations, operator new
    uint64_t locks = 0;        // blocking mutex and read-write lock acquisitions
};

class RealtimeWatch {
public:
    virtual ~RealtimeWatch() = default;
    // Audio thread: the calling thread enters or leaves a render call.
    virtual void enter() = 0;
    virtual void leave() = 0;
    // Any thread: the totals since the last reset, over every watched thread.
    virtual RealtimeCounts counts() const = 0;
    virtual void reset() = 0;
};

// The process's watch, or null. Set once at start-up, before any render.
void setRealtimeWatch(RealtimeWatch* watch);
RealtimeWatch* realtimeWatch();

// Brackets one render call on the calling thread.
class WatchedCall {
public:
    WatchedCall() : watch_(realtimeWatch()) {
        if (watch_) watch_->enter();
    }
    ~WatchedCall() {
        if (watch_) watch_->leave();
    }
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;

private:
    RealtimeWatch* watch_;
};

}  // namespace host
