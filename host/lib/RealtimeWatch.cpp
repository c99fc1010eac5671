/*
 * Keeps the process-wide watch in one atomic pointer; the release store pairs with the acquire
 * load.
 */
#include "host/lib/RealtimeWatch.h"

#include <atomic>

namespace host {

namespace {
std::atomic<RealtimeWatch*> installed{nullptr};
}

void setRealtimeWatch(RealtimeWatch* watch) { installed.store(watch, std::memory_order_release); }

RealtimeWatch* realtimeWatch() { return installed.load(std::memory_order_acquire); }

}  // namespace host
