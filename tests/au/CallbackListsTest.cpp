// The unit's callback lists another thread walks: render notifications, called before and after
// each render in the order they were added, and property listeners. Adding and removing may
// happen while another thread calls them; once a removal has returned, the removed callback is
// never called again. The thread sanitizer cannot show a call that comes too late, so the stress
// tests count them.
#include "AuTestSupport.h"
#include "platform/sdk/au/AUBase.h"

#include <atomic>
#include <chrono>
#include <memory>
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

// The two lists behind one face, each walked on a thread of its own: render notifications by
// renders, property listeners by property changes. Each walk carries its own number (the
// render's sample time and phase, the property change's element), so a callee can tell a second
// call in one walk.
class WalkedList {
 public:
  struct Callee;
  using Action = void (*)(WalkedList&, Callee&);
  struct Callee {
    Action action = nullptr;  // run inside each call, on the walking thread
    std::atomic<bool> removed{false};
    std::atomic<long> calls{0};
    std::atomic<long> late{0};     // calls after its removal returned
    std::atomic<long> twice{0};    // second calls within one walk
    std::atomic<long> refused{0};  // removals from inside a call that failed
    long lastWalk = -1;
    Callee* other = nullptr;
    Callee* spare = nullptr;
    WalkedList* list = nullptr;  // set before its first registration
  };

  virtual ~WalkedList() = default;
  virtual const char* name() const = 0;
  OSStatus add(Callee& c) {
    if (!c.list) c.list = this;
    return addCallee(c);
  }
  virtual OSStatus remove(Callee& c) = 0;
  virtual void walk(long number) = 0;

  // Walks once on another thread.
  void walkOnAnotherThread(long number) {
    std::thread walker([&] { walk(number); });
    walker.join();
  }
  // Walks on another thread until stop().
  void startWalking() {
    mStop.store(false);
    mWalker = std::thread([this] {
      for (long n = 0; !mStop.load(std::memory_order_relaxed); ++n) walk(n);
    });
  }
  void stop() {
    mStop.store(true);
    if (mWalker.joinable()) mWalker.join();
  }

 protected:
  virtual OSStatus addCallee(Callee& c) = 0;
  static void called(Callee& c, long walk) {
    WalkedList& list = *c.list;
    if (c.removed.load(std::memory_order_seq_cst)) c.late.fetch_add(1, std::memory_order_relaxed);
    if (walk == c.lastWalk) c.twice.fetch_add(1, std::memory_order_relaxed);
    c.lastWalk = walk;
    c.calls.fetch_add(1, std::memory_order_relaxed);
    if (c.action) c.action(list, c);
  }

 private:
  std::thread mWalker;
  std::atomic<bool> mStop{false};
};

class RenderNotifyList : public WalkedList {
 public:
  const char* name() const override { return "render notifications"; }
  OSStatus remove(Callee& c) override { return AudioUnitRemoveRenderNotify(mRig.unit, &notified, &c); }
  void walk(long number) override {
    autest::render(mRig.unit, mRig.buffers, kFrames, Float64(number));
  }

 private:
  OSStatus addCallee(Callee& c) override {
    return AudioUnitAddRenderNotify(mRig.unit, &notified, &c);
  }
  static OSStatus notified(void* refCon, AudioUnitRenderActionFlags* flags,
                           const AudioTimeStamp* ts, UInt32, UInt32, AudioBufferList*) {
    const bool post = (*flags & kAudioUnitRenderAction_PostRender) != 0;
    called(*static_cast<Callee*>(refCon), long(ts->mSampleTime) * 2 + (post ? 1 : 0));
    return noErr;
  }
  GainRig mRig;
};

class PropertyListenerList : public WalkedList {
 public:
  const char* name() const override { return "property listeners"; }
  OSStatus remove(Callee& c) override {
    return mUnit.RemovePropertyListener(kWatchedProperty, &heard, &c, true);
  }
  void walk(long number) override {
    mUnit.PropertyChanged(kWatchedProperty, kAudioUnitScope_Global, AudioUnitElement(number));
  }

 private:
  OSStatus addCallee(Callee& c) override {
    return mUnit.AddPropertyListener(kWatchedProperty, &heard, &c);
  }
  static void heard(void* ref, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                    AudioUnitElement element) {
    called(*static_cast<Callee*>(ref), long(element));
  }
  BareUnit mUnit;
};

std::unique_ptr<WalkedList> makeList(int kind) {
  if (kind == 0) return std::make_unique<RenderNotifyList>();
  return std::make_unique<PropertyListenerList>();
}

// The callee's first call removes its other; or removes it, registers the spare in the slot it
// left and then the other again.
void removeOther(WalkedList& list, WalkedList::Callee& c) {
  if (c.calls.load() != 1) return;
  if (list.remove(*c.other) != noErr) c.refused.fetch_add(1);
  c.other->removed.store(true, std::memory_order_seq_cst);
}
void removeAndAddOther(WalkedList& list, WalkedList::Callee& c) {
  if (c.calls.load() != 1) return;
  if (list.remove(*c.other) != noErr) c.refused.fetch_add(1);
  if (list.add(*c.spare) != noErr) c.refused.fetch_add(1);
  if (list.add(*c.other) != noErr) c.refused.fetch_add(1);
}

TEST(CallbackLists, OneRemovedInsideAnothersCallIsNotCalledInThatWalk) {
  for (int kind = 0; kind < 2; ++kind) {
    // A then B: A's call removes B, which the walk has not reached yet.
    {
      auto list = makeList(kind);
      WalkedList::Callee a, b;
      a.action = &removeOther;
      a.other = &b;
      ASSERT_EQ(list->add(a), noErr);
      ASSERT_EQ(list->add(b), noErr);
      list->walkOnAnotherThread(1);
      EXPECT_EQ(a.refused.load(), 0) << list->name();
      EXPECT_EQ(b.calls.load(), 0) << list->name();
      list->walkOnAnotherThread(2);
      EXPECT_EQ(b.calls.load(), 0) << list->name();
      EXPECT_GT(a.calls.load(), 1) << list->name();
    }
    // B then A: A's call removes B, already called, adds C and B again; the walk does not call
    // B a second time, the next walk calls it.
    {
      auto list = makeList(kind);
      WalkedList::Callee a, b, c;
      a.action = &removeAndAddOther;
      a.other = &b;
      a.spare = &c;
      ASSERT_EQ(list->add(b), noErr);
      ASSERT_EQ(list->add(a), noErr);
      list->walkOnAnotherThread(1);
      EXPECT_EQ(a.refused.load(), 0) << list->name();
      EXPECT_EQ(b.twice.load(), 0) << list->name();
      const long before = b.calls.load();
      list->walkOnAnotherThread(2);
      EXPECT_GT(b.calls.load(), before) << list->name();
      EXPECT_EQ(b.twice.load(), 0) << list->name();
    }
  }
}

// The callee's first call removes the callee itself.
void removeSelfOnce(WalkedList& list, WalkedList::Callee& c) {
  if (c.removed.load(std::memory_order_seq_cst)) return;
  if (list.remove(c) != noErr) {
    c.refused.fetch_add(1);
    return;
  }
  c.removed.store(true, std::memory_order_seq_cst);
}

TEST(CallbackLists, ASelfRemovalRacingMainThreadEditsSucceeds) {
  for (int kind = 0; kind < 2; ++kind) {
    auto list = makeList(kind);
    WalkedList::Callee filler;
    list->startWalking();
    long refused = 0, late = 0, calls = 0;
    for (int round = 0; round < 200; ++round) {
      WalkedList::Callee self;
      self.action = &removeSelfOnce;
      ASSERT_EQ(list->add(self), noErr);
      // The main thread edits the list until the callee has left it.
      for (long spin = 0; !self.removed.load() && spin < 2000000; ++spin) {
        ASSERT_EQ(list->add(filler), noErr);
        ASSERT_EQ(list->remove(filler), noErr);
      }
      ASSERT_TRUE(self.removed.load()) << list->name() << " round " << round;
      // A few more walks: none calls it.
      for (int k = 0; k < 20; ++k) std::this_thread::yield();
      refused += self.refused.load();
      late += self.late.load();
      calls += self.calls.load();
    }
    list->stop();
    EXPECT_EQ(refused, 0) << list->name();
    EXPECT_EQ(late, 0) << list->name();
    EXPECT_GT(calls, 0) << list->name();
  }
}

// Two threads inside calls of one unit's listeners at once, each removing a listener from there:
// each removal waits only for calls that could still reach what it removed, so neither waits for
// the other and both succeed.
struct CrossRemoval {
  BareUnit* unit;
  std::atomic<int> inside{0};
  std::atomic<int> results[2] = {{1}, {1}};
  std::atomic<long> lateCalls{0};
  std::atomic<bool> removed[2] = {{false}, {false}};
};
CrossRemoval* gCross = nullptr;

void removedListener(void* ref, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                     AudioUnitElement) {
  if (static_cast<std::atomic<bool>*>(ref)->load(std::memory_order_seq_cst))
    gCross->lateCalls.fetch_add(1);
}

void crossRemover(void* ref, AudioUnit, AudioUnitPropertyID id, AudioUnitScope,
                  AudioUnitElement element) {
  auto* c = static_cast<CrossRemoval*>(ref);
  c->inside.fetch_add(1);
  for (int spin = 0; spin < 2000000 && c->inside.load() < 2; ++spin) std::this_thread::yield();
  c->results[element].store(c->unit->RemovePropertyListener(id, &removedListener,
                                                            &c->removed[element], true));
  c->removed[element].store(true, std::memory_order_seq_cst);
}

TEST(CallbackLists, TwoThreadsRemovingFromInsideCallsBothSucceed) {
  BareUnit unit;
  CrossRemoval cross;
  cross.unit = &unit;
  gCross = &cross;
  ASSERT_EQ(unit.AddPropertyListener(kWatchedProperty, &crossRemover, &cross), noErr);
  for (int e = 0; e < 2; ++e)
    ASSERT_EQ(unit.AddPropertyListener(kWatchedProperty, &removedListener, &cross.removed[e]),
              noErr);
  std::thread first([&] { unit.PropertyChanged(kWatchedProperty, kAudioUnitScope_Global, 0); });
  std::thread second([&] { unit.PropertyChanged(kWatchedProperty, kAudioUnitScope_Global, 1); });
  first.join();
  second.join();
  EXPECT_EQ(cross.inside.load(), 2);
  EXPECT_EQ(cross.results[0].load(), noErr);
  EXPECT_EQ(cross.results[1].load(), noErr);
  EXPECT_EQ(cross.lateCalls.load(), 0);
  ASSERT_EQ(unit.RemovePropertyListener(kWatchedProperty, &crossRemover, &cross, true), noErr);
  gCross = nullptr;
}

}  // namespace
