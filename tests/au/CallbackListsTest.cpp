// The unit's callback lists another thread walks: render notifications, called before and after
// each render in the order they were added, and property listeners. Adding and removing may
// happen while another thread calls them; once a removal has returned, the removed callback is
// never called again. The thread sanitizer cannot show a call that comes too late, so the stress
// tests count them.
#include "AuTestSupport.h"
#include "platform/sdk/au/AUBase.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr UInt32 kFrames = 64;

struct GainRig : autest::GainRig {
  GainRig() : autest::GainRig(kFrames) {}
};

// What the notifications of one render saw, in order: the tag of each and the phase flags.
struct Trace {
  int tags[16] = {};
  AudioUnitRenderActionFlags flags[16] = {};
  int count = 0;
};
struct Tagged {
  Trace* trace;
  int tag;
};

OSStatus traced(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32,
                UInt32, AudioBufferList*) {
  auto* t = static_cast<Tagged*>(refCon);
  if (t->trace->count < 16) {
    t->trace->tags[t->trace->count] = t->tag;
    t->trace->flags[t->trace->count] = *flags;
    ++t->trace->count;
  }
  return noErr;
}

OSStatus quiet(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
               AudioBufferList*) {
  return noErr;
}

TEST(RenderNotifications, CalledInTheirOrderBeforeAndAfterEachRender) {
  GainRig rig;
  Trace trace;
  Tagged a{&trace, 1}, b{&trace, 2}, c{&trace, 3}, d{&trace, 4};
  for (Tagged* t : {&a, &b, &c}) ASSERT_EQ(AudioUnitAddRenderNotify(rig.unit, &traced, t), noErr);
  ASSERT_EQ(AudioUnitAddRenderNotify(rig.unit, &traced, &a), noErr);  // already there: once
  ASSERT_EQ(AudioUnitRemoveRenderNotify(rig.unit, &traced, &b), noErr);
  ASSERT_EQ(AudioUnitAddRenderNotify(rig.unit, &traced, &d), noErr);
  ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames), noErr);
  const int tags[] = {1, 3, 4, 1, 3, 4};
  ASSERT_EQ(trace.count, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(trace.tags[i], tags[i]) << i;
    EXPECT_EQ(trace.flags[i] & (kAudioUnitRenderAction_PreRender | kAudioUnitRenderAction_PostRender),
              i < 3 ? kAudioUnitRenderAction_PreRender : kAudioUnitRenderAction_PostRender)
        << i;
  }
  for (Tagged* t : {&a, &c, &d}) ASSERT_EQ(AudioUnitRemoveRenderNotify(rig.unit, &traced, t), noErr);
  trace.count = 0;
  ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames), noErr);
  EXPECT_EQ(trace.count, 0);

  // The list holds 32.
  int refs[33];
  for (int i = 0; i < 32; ++i) ASSERT_EQ(AudioUnitAddRenderNotify(rig.unit, &quiet, &refs[i]), noErr);
  EXPECT_EQ(AudioUnitAddRenderNotify(rig.unit, &quiet, &refs[32]), kAudio_MemFullError);
  EXPECT_EQ(AudioUnitAddRenderNotify(rig.unit, nullptr, nullptr), kAudio_ParamError);
  EXPECT_EQ(autest::render(rig.unit, rig.buffers, kFrames), noErr);
}

// A callback that counts the calls it gets after its removal returned.
struct Watched {
  std::atomic<bool> removed{false};
  std::atomic<long> calls{0};
  std::atomic<long> late{0};
  void called() {
    if (removed.load(std::memory_order_seq_cst)) late.fetch_add(1, std::memory_order_relaxed);
    calls.fetch_add(1, std::memory_order_relaxed);
  }
};

OSStatus watchedRender(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                       UInt32, AudioBufferList*) {
  static_cast<Watched*>(refCon)->called();
  return noErr;
}

// Waits (boundedly) until w has been called since calls read before.
void awaitCall(const Watched& w, long before) {
  for (int spin = 0; spin < 10000 && w.calls.load(std::memory_order_relaxed) == before; ++spin)
    std::this_thread::yield();
}

TEST(RenderNotifications, NoneIsCalledAfterItsRemovalReturned) {
  GainRig rig;
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load(std::memory_order_relaxed)) autest::render(rig.unit, rig.buffers, kFrames);
  });
  Watched w;
  Watched other;
  ASSERT_EQ(AudioUnitAddRenderNotify(rig.unit, &watchedRender, &other), noErr);
  for (int round = 0; round < 2000; ++round) {
    w.removed.store(false, std::memory_order_seq_cst);
    const long before = w.calls.load(std::memory_order_relaxed);
    ASSERT_EQ(AudioUnitAddRenderNotify(rig.unit, &watchedRender, &w), noErr);
    if (round % 2 == 0) awaitCall(w, before);
    ASSERT_EQ(AudioUnitRemoveRenderNotify(rig.unit, &watchedRender, &w), noErr);
    w.removed.store(true, std::memory_order_seq_cst);
  }
  // A notification that stays keeps being called.
  const long before = other.calls.load();
  awaitCall(other, before);
  stop.store(true);
  audio.join();
  EXPECT_EQ(w.late.load(), 0);
  EXPECT_GT(w.calls.load(), 0);
  EXPECT_GT(other.calls.load(), before);
  EXPECT_EQ(other.late.load(), 0);
}

// A bare unit whose property changes a test may send from any thread.
class BareUnit : public AUBase {
 public:
  BareUnit() : AUBase(nullptr, 0, 1) { PostConstructor(); }
};

constexpr AudioUnitPropertyID kWatchedProperty = 64100;

void watchedListener(void* ref, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                     AudioUnitElement) {
  static_cast<Watched*>(ref)->called();
}

TEST(PropertyListeners, NoneIsCalledAfterItsRemovalReturned) {
  BareUnit unit;
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    while (!stop.load(std::memory_order_relaxed))
      unit.PropertyChanged(kWatchedProperty, kAudioUnitScope_Global, 0);
  });
  Watched w;
  for (int round = 0; round < 10000; ++round) {
    w.removed.store(false, std::memory_order_seq_cst);
    const long before = w.calls.load(std::memory_order_relaxed);
    ASSERT_EQ(unit.AddPropertyListener(kWatchedProperty, &watchedListener, &w), noErr);
    if (round % 2 == 0) awaitCall(w, before);
    ASSERT_EQ(unit.RemovePropertyListener(kWatchedProperty, &watchedListener, &w, true), noErr);
    w.removed.store(true, std::memory_order_seq_cst);
  }
  stop.store(true);
  sender.join();
  EXPECT_EQ(w.late.load(), 0);
  EXPECT_GT(w.calls.load(), 0);
}

// A listener that removes itself from inside its call on another thread while this thread
// removes it too and waits for that call: neither removal waits for the other forever.
std::atomic<int> gSelfRemovingCalls{0};
std::atomic<bool> gSelfRemoverInside{false};

void removeSelf(void* ref, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
  gSelfRemovingCalls.fetch_add(1);
  gSelfRemoverInside.store(true);
  // Time for the other thread's removal to start waiting for this call.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  static_cast<BareUnit*>(ref)->RemovePropertyListener(id, &removeSelf, ref, true);
}

TEST(PropertyListeners, RemovalsFromInsideACallAndFromOutsideBothFinish) {
  BareUnit unit;
  for (int round = 0; round < 20; ++round) {
    gSelfRemoverInside.store(false);
    ASSERT_EQ(unit.AddPropertyListener(kWatchedProperty, &removeSelf, &unit), noErr);
    std::thread sender([&] { unit.PropertyChanged(kWatchedProperty, kAudioUnitScope_Global, 0); });
    while (!gSelfRemoverInside.load()) std::this_thread::yield();
    EXPECT_EQ(unit.RemovePropertyListener(kWatchedProperty, &removeSelf, &unit, true), noErr);
    sender.join();
  }
  EXPECT_EQ(gSelfRemovingCalls.load(), 20);
  unit.PropertyChanged(kWatchedProperty, kAudioUnitScope_Global, 0);
  EXPECT_EQ(gSelfRemovingCalls.load(), 20);
}

}  // namespace
