// A unit's lists of callbacks that other threads walk without a lock: render notifications
// (walked by each render) and property listeners (walked by PropertyChanged, from any thread).
// They are the platform's callback lists (platform/CallbackList.h): a walk calls the entries in the
// order they were added, each once, and a removal, also from inside a callback, clears the slot at
// once and returns when no call of the entry still runs on another thread, except a call on a
// thread that is waiting, in a removal from inside a callback, for a call this thread is inside
// now (directly or through a chain of such waits).
#pragma once

#include "platform/CallbackList.h"

#include <cstdint>

template <typename Proc>
struct AUCallbackEntry {
  Proc proc = nullptr;
  void* data = nullptr;
  uint32_t id = 0;  // the property a listener listens to

  bool operator==(const AUCallbackEntry& o) const {
    return proc == o.proc && data == o.data && id == o.id;
  }
};

template <typename Proc, int Capacity>
using AUCallbackList = platform::CallbackList<AUCallbackEntry<Proc>, Capacity>;
