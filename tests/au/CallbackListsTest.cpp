// The unit's callback lists another thread walks: render notifications, called before and after
// each render in the order they were added, and property listeners. Adding and removing may
// happen while another thread calls them; once a removal has returned, the removed callback is
// never called again. The thread sanitizer cannot show a call that comes too late, so the stress
// tests count them.
#include "AuTestSupport.h"
#include "platform/sdk/au/AUBase.h"
#include "Racing.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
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

// How long a held call stays inside, at most, once its removal has begun: a removal that does
// not wait for the call returns in far less.
constexpr std::chrono::milliseconds kHeldCall{5};

// A callback that counts the calls it gets after its removal returned. When `hold` is set, its
// next call says it is inside, waits until its removal begins, and stays until the removal has
// returned (one that waits for the call never does) or kHeldCall has passed: a call still
// running when its removal returned (or when the next round began) was late too.
struct Watched {
  std::atomic<long> round{0};
  std::atomic<bool> removing{false};
  std::atomic<bool> removed{false};
  std::atomic<bool> hold{false};
  std::atomic<bool> inside{false};
  std::atomic<long> calls{0};
  std::atomic<long> late{0};
  void called() {
    if (removed.load(std::memory_order_seq_cst)) late.fetch_add(1, std::memory_order_relaxed);
    if (hold.exchange(false, std::memory_order_seq_cst)) {
      const long mine = round.load(std::memory_order_seq_cst);
      const auto over = [&] { return removed.load(std::memory_order_seq_cst) || round.load() != mine; };
      inside.store(true, std::memory_order_seq_cst);
      if (!racing::awaitUntil([&] { return removing.load(std::memory_order_seq_cst) || over(); }))
        racing::failStuck("a held call waiting for its removal to begin");
      const auto until = std::chrono::steady_clock::now() + kHeldCall;
      racing::Pause pause;
      while (!over() && std::chrono::steady_clock::now() < until) pause();
      if (over()) late.fetch_add(1, std::memory_order_relaxed);
    }
    calls.fetch_add(1, std::memory_order_relaxed);
  }
  // Sets up the next round: held or not.
  void arm(bool held) {
    removing.store(false, std::memory_order_seq_cst);
    removed.store(false, std::memory_order_seq_cst);
    inside.store(false, std::memory_order_seq_cst);
    round.fetch_add(1, std::memory_order_seq_cst);
    hold.store(held, std::memory_order_seq_cst);
  }
};

OSStatus watchedRender(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                       UInt32, AudioBufferList*) {
  static_cast<Watched*>(refCon)->called();
  return noErr;
}

// Waits until w has been called since calls read before (false when it was not within the
// round's bound).
bool awaitCall(const Watched& w, long before) { return racing::awaitAtLeast(w.calls, before + 1); }

TEST(RenderNotifications, NoneIsCalledAfterItsRemovalReturned) {
  GainRig rig;
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load(std::memory_order_relaxed)) autest::render(rig.unit, rig.buffers, kFrames);
  });
  Watched w;
  Watched other;
  ASSERT_EQ(AudioUnitAddRenderNotify(rig.unit, &watchedRender, &other), noErr);
  // Every other round removes the notification once a render has called it, the others at once;
  // one in 32 removes it while a render's call of it is held inside.
  long uncalled = 0;
  for (int round = 0; round < 2000; ++round) {
    const bool held = round % 32 == 0;
    w.arm(held);
    const long before = w.calls.load(std::memory_order_relaxed);
    ASSERT_EQ(AudioUnitAddRenderNotify(rig.unit, &watchedRender, &w), noErr);
    const bool called = round % 2 != 0 || (held ? racing::awaitUntil([&] { return w.inside.load(); })
                                               : awaitCall(w, before));
    w.removing.store(true, std::memory_order_seq_cst);
    ASSERT_EQ(AudioUnitRemoveRenderNotify(rig.unit, &watchedRender, &w), noErr);
    w.removed.store(true, std::memory_order_seq_cst);
    if (!called) {
      ++uncalled;
      break;
    }
  }
  // A notification that stays keeps being called.
  const long before = other.calls.load();
  const bool stillCalled = awaitCall(other, before);
  stop.store(true);
  audio.join();
  EXPECT_EQ(w.late.load(), 0);
  EXPECT_EQ(uncalled, 0) << "rounds whose notification no render called";
  EXPECT_TRUE(stillCalled);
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
  long uncalled = 0;
  // As the render notifications' rounds: at once, once called, or while a call is held inside.
  for (int round = 0; round < 2000; ++round) {
    const bool held = round % 32 == 0;
    w.arm(held);
    const long before = w.calls.load(std::memory_order_relaxed);
    ASSERT_EQ(unit.AddPropertyListener(kWatchedProperty, &watchedListener, &w), noErr);
    const bool called = round % 2 != 0 || (held ? racing::awaitUntil([&] { return w.inside.load(); })
                                               : awaitCall(w, before));
    w.removing.store(true, std::memory_order_seq_cst);
    ASSERT_EQ(unit.RemovePropertyListener(kWatchedProperty, &watchedListener, &w, true), noErr);
    w.removed.store(true, std::memory_order_seq_cst);
    if (!called) {
      ++uncalled;
      break;
    }
  }
  stop.store(true);
  sender.join();
  EXPECT_EQ(w.late.load(), 0);
  EXPECT_EQ(uncalled, 0) << "rounds whose listener no change called";
}

// The two lists behind one face, each walked on a thread of its own: render notifications by
// renders, property listeners by property changes. Each walk carries its own number (the
// render's sample time, the property change's element) and each call an id of its own walk (the
// number and, for renders, the phase), so a callee can tell a second call in one walk.
class WalkedList {
 public:
  struct Callee;
  using Action = void (*)(WalkedList&, Callee&);
  struct Callee {
    Action action = nullptr;  // run inside its calls, on the walking thread
    long actOn = -1;          // the walk whose first call runs the action (-1: every call)
    std::atomic<bool> acted{false};
    std::atomic<bool> removed{false};
    std::atomic<long> calls{0};
    std::atomic<long> late{0};     // calls after its removal returned
    std::atomic<long> twice{0};    // second calls within one walk
    std::atomic<long> refused{0};  // removals from inside a call that failed
    std::atomic<long> lastWalk{-1};
    Callee* other = nullptr;
    Callee* spare = nullptr;
    WalkedList* list = nullptr;   // set before its first registration
    WalkedList* otherList = nullptr;  // the list of `other` when it is not this one's
    void* race = nullptr;         // what a racing test shares with its actions
  };

  virtual ~WalkedList() = default;
  virtual const char* name() const = 0;
  OSStatus add(Callee& c) {
    if (!c.list) c.list = this;
    return addCallee(c);
  }
  virtual OSStatus remove(Callee& c) = 0;
  virtual void walk(long number) = 0;
  // Whether two threads may walk this list at once (a unit renders on one thread at a time).
  virtual bool walkedByManyThreads() const = 0;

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
  static void called(Callee& c, long number, long walk) {
    WalkedList& list = *c.list;
    if (c.removed.load(std::memory_order_seq_cst)) c.late.fetch_add(1, std::memory_order_relaxed);
    if (c.lastWalk.exchange(walk, std::memory_order_relaxed) == walk)
      c.twice.fetch_add(1, std::memory_order_relaxed);
    c.calls.fetch_add(1, std::memory_order_relaxed);
    if (!c.action) return;
    if (c.actOn < 0 || (c.actOn == number && !c.acted.exchange(true))) c.action(list, c);
  }

 private:
  std::thread mWalker;
  std::atomic<bool> mStop{false};
};

// A unit of one of the two fixture bundles, initialised, with its render buffers. Each bundle
// has its own copy of the kit, so lists of two bundles are two copies of the list code.
struct SynthRig {
  autest::Unit unit{autest::testSynth()};
  autest::StereoBuffers buffers{kFrames};
  SynthRig() { EXPECT_EQ(AudioUnitInitialize(unit), noErr); }
};

template <typename Rig>
class RenderNotifyList : public WalkedList {
 public:
  const char* name() const override { return "render notifications"; }
  OSStatus remove(Callee& c) override { return AudioUnitRemoveRenderNotify(mRig.unit, &notified, &c); }
  void walk(long number) override {
    autest::render(mRig.unit, mRig.buffers, kFrames, Float64(number));
  }
  bool walkedByManyThreads() const override { return false; }

 private:
  OSStatus addCallee(Callee& c) override {
    return AudioUnitAddRenderNotify(mRig.unit, &notified, &c);
  }
  static OSStatus notified(void* refCon, AudioUnitRenderActionFlags* flags,
                           const AudioTimeStamp* ts, UInt32, UInt32, AudioBufferList*) {
    const bool post = (*flags & kAudioUnitRenderAction_PostRender) != 0;
    const long number = long(ts->mSampleTime);
    called(*static_cast<Callee*>(refCon), number, number * 2 + (post ? 1 : 0));
    return noErr;
  }
  Rig mRig;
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
  bool walkedByManyThreads() const override { return true; }

 private:
  OSStatus addCallee(Callee& c) override {
    return mUnit.AddPropertyListener(kWatchedProperty, &heard, &c);
  }
  static void heard(void* ref, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                    AudioUnitElement element) {
    called(*static_cast<Callee*>(ref), long(element), long(element));
  }
  BareUnit mUnit;
};

enum ListKind { kGainRenderNotifications, kSynthRenderNotifications, kPropertyListeners };

std::unique_ptr<WalkedList> makeList(int kind) {
  if (kind == kGainRenderNotifications) return std::make_unique<RenderNotifyList<GainRig>>();
  if (kind == kSynthRenderNotifications) return std::make_unique<RenderNotifyList<SynthRig>>();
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
  for (int kind : {kGainRenderNotifications, kPropertyListeners}) {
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
  for (int kind : {kGainRenderNotifications, kPropertyListeners}) {
    auto list = makeList(kind);
    WalkedList::Callee filler;
    list->startWalking();
    long refused = 0, late = 0, calls = 0;
    for (int round = 0; round < 200; ++round) {
      WalkedList::Callee self;
      self.action = &removeSelfOnce;
      ASSERT_EQ(list->add(self), noErr);
      // The main thread edits the list until the callee has left it.
      long edits = 0, editsRefused = 0;
      const bool left = racing::awaitUntil([&] {
        if (self.removed.load()) return true;
        for (int k = 0; k < 16; ++k, ++edits)
          editsRefused += list->add(filler) != noErr || list->remove(filler) != noErr;
        return false;
      });
      ASSERT_EQ(editsRefused, 0) << list->name() << " round " << round << ", of " << edits << " edits";
      ASSERT_TRUE(left) << list->name() << " round " << round;
      // A few more walks: none calls it.
      racing::linger();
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
  racing::awaitAtLeast(c->inside, 2);
  c->results[element].store(c->unit->RemovePropertyListener(id, &removedListener,
                                                            &c->removed[element], true));
  c->removed[element].store(true, std::memory_order_seq_cst);
}

RACING_TEST(CallbackLists, TwoThreadsRemovingFromInsideCallsBothSucceed) {
  BareUnit unit;
  CrossRemoval cross;
  cross.unit = &unit;
  gCross = &cross;
  ASSERT_EQ(unit.AddPropertyListener(kWatchedProperty, &crossRemover, &cross), noErr);
  for (int e = 0; e < 2; ++e)
    ASSERT_EQ(unit.AddPropertyListener(kWatchedProperty, &removedListener, &cross.removed[e]),
              noErr);
  {
    racing::RoundThreads threads({
        [&](int) { unit.PropertyChanged(kWatchedProperty, kAudioUnitScope_Global, 0); },
        [&](int) { unit.PropertyChanged(kWatchedProperty, kAudioUnitScope_Global, 1); },
    });
    threads.run(0, "two removals from inside calls");
  }
  EXPECT_EQ(cross.inside.load(), 2);
  EXPECT_EQ(cross.results[0].load(), noErr);
  EXPECT_EQ(cross.results[1].load(), noErr);
  EXPECT_EQ(cross.lateCalls.load(), 0);
  ASSERT_EQ(unit.RemovePropertyListener(kWatchedProperty, &crossRemover, &cross, true), noErr);
  gCross = nullptr;
}

// ---- Removals racing calls: the threads meet at a barrier inside the raced call ----

// What the threads of one round share.
struct RemovalRace {
  explicit RemovalRace(int threads) : barrier(threads) {}
  racing::Barrier barrier;
  std::atomic<int> inside{0};  // calls of the raced callee running now
  std::atomic<long> early{0};  // removals of it that returned while one ran
  bool removeThird = false;    // the chain: whether the second callee removes the third
};

RemovalRace& raceOf(const WalkedList::Callee& c) { return *static_cast<RemovalRace*>(c.race); }

// A raced call goes on a while after the barrier released the removers.
void linger() { racing::linger(); }

// Removes c from list and counts the removal as early if a call of it still runs.
void removeAndCheck(WalkedList& list, WalkedList::Callee& c, RemovalRace& race) {
  EXPECT_EQ(list.remove(c), noErr) << list.name();
  if (race.inside.load(std::memory_order_seq_cst) != 0) race.early.fetch_add(1);
}

// The first call meets the removers at the barrier and goes on after they were released.
void meetRemovers(WalkedList&, WalkedList::Callee& c) {
  RemovalRace& race = raceOf(c);
  race.inside.fetch_add(1, std::memory_order_seq_cst);
  if (c.calls.load() == 1) {
    race.barrier.arrive();
    linger();
  }
  race.inside.fetch_sub(1, std::memory_order_seq_cst);
}

// The first call meets the outside remover at the barrier, removes itself and goes on.
void removeSelfWithOutsideRemover(WalkedList& list, WalkedList::Callee& c) {
  RemovalRace& race = raceOf(c);
  race.inside.fetch_add(1, std::memory_order_seq_cst);
  if (c.calls.load() == 1) {
    race.barrier.arrive();
    if (list.remove(c) != noErr) c.refused.fetch_add(1);
    linger();
  }
  race.inside.fetch_sub(1, std::memory_order_seq_cst);
}

// One callee, its call held at a barrier, removed by `removers` threads released with it (and,
// with removeSelfWithOutsideRemover, by itself from inside that call): each removal returns only
// when the call has ended, and the callee is never called again.
void raceRemovals(int kind, int removers, WalkedList::Action action, const char* what) {
  auto list = makeList(kind);
  struct Round {
    explicit Round(int threads) : race(threads) {}
    WalkedList::Callee x;
    RemovalRace race;
  };
  std::unique_ptr<Round> round;
  std::vector<std::function<void(int)>> bodies{[&](int n) { list->walk(n); }};
  for (int r = 0; r < removers; ++r) {
    bodies.push_back([&](int) {
      round->race.barrier.arrive();
      removeAndCheck(*list, round->x, round->race);
    });
  }
  racing::RoundThreads threads(std::move(bodies));
  long early = 0, late = 0, refused = 0;
  for (int n = 0; n < 300; ++n) {
    round = std::make_unique<Round>(removers + 1);
    round->x.action = action;
    round->x.race = &round->race;
    ASSERT_EQ(list->add(round->x), noErr);
    threads.run(n, what);
    round->x.removed.store(true, std::memory_order_seq_cst);
    list->walk(n);
    early += round->race.early.load();
    late += round->x.late.load();
    refused += round->x.refused.load();
  }
  EXPECT_EQ(early, 0) << list->name() << ": " << what;
  EXPECT_EQ(late, 0) << list->name() << ": " << what;
  EXPECT_EQ(refused, 0) << list->name() << ": " << what;
}

RACING_TEST(CallbackLists, TwoRemovalsOfOneCallbackAtOnceBothWaitForItsRunningCall) {
  for (int kind : {kGainRenderNotifications, kPropertyListeners})
    raceRemovals(kind, 2, &meetRemovers, "two removals of one running callback");
}

RACING_TEST(CallbackLists, AnOutsideRemovalWaitsForACallThatRemovesItself) {
  for (int kind : {kGainRenderNotifications, kPropertyListeners})
    raceRemovals(kind, 1, &removeSelfWithOutsideRemover, "a removal racing a self-removal");
}

// The lists of a race, one per walking thread: kinds that many threads may walk share one list.
struct RaceLists {
  explicit RaceLists(const std::vector<int>& kinds) {
    for (size_t i = 0; i < kinds.size(); ++i) {
      WalkedList* shared = nullptr;
      for (size_t j = 0; j < i && !shared; ++j)
        if (kinds[j] == kinds[i] && lists[j]->walkedByManyThreads()) shared = lists[j];
      if (!shared) {
        owned.push_back(makeList(kinds[i]));
        shared = owned.back().get();
      }
      lists.push_back(shared);
    }
  }
  // Thread i walks list i with the number i + 1.
  std::vector<std::function<void(int)>> walkers() {
    std::vector<std::function<void(int)>> bodies;
    for (size_t i = 0; i < lists.size(); ++i)
      bodies.push_back([this, i](int) { lists[i]->walk(long(i) + 1); });
    return bodies;
  }
  std::vector<std::unique_ptr<WalkedList>> owned;
  std::vector<WalkedList*> lists;
};

// One round of a race: a callee per walking thread.
struct CalleeRound {
  explicit CalleeRound(int threads) : race(threads) {}
  RemovalRace race;
  WalkedList::Callee callees[3];
};

// The chain: A's call (walk 1) removes B while B's call runs on another thread (walk 2); B's
// call may itself be removing C, whose call runs on a third thread (walk 3). No removal waits for
// A's thread, so A's removal must wait until B's call has ended.
void chainA(WalkedList&, WalkedList::Callee& c) {
  RemovalRace& race = raceOf(c);
  race.barrier.arrive();
  removeAndCheck(*c.otherList, *c.other, race);
}
void chainB(WalkedList&, WalkedList::Callee& c) {
  RemovalRace& race = raceOf(c);
  race.inside.fetch_add(1, std::memory_order_seq_cst);
  race.barrier.arrive();
  if (race.removeThird && c.otherList->remove(*c.other) != noErr) c.refused.fetch_add(1);
  linger();
  race.inside.fetch_sub(1, std::memory_order_seq_cst);
}
void chainC(WalkedList&, WalkedList::Callee& c) {
  raceOf(c).barrier.arrive();
  linger();
  linger();
}

RACING_TEST(CallbackLists, ARemovalInsideACallWaitsForTheRemovedCallOnAnotherThread) {
  // The lists of A and B, or of A, B and C when B removes C.
  const std::vector<std::vector<int>> cases = {
      {kPropertyListeners, kPropertyListeners},
      {kPropertyListeners, kPropertyListeners, kPropertyListeners},
      {kGainRenderNotifications, kSynthRenderNotifications, kPropertyListeners},
  };
  for (const auto& kinds : cases) {
    RaceLists race(kinds);
    const std::vector<WalkedList*>& lists = race.lists;
    const int count = int(lists.size());
    std::unique_ptr<CalleeRound> round;
    racing::RoundThreads walkers(race.walkers());
    long early = 0, refused = 0;
    for (int n = 0; n < 200; ++n) {
      round = std::make_unique<CalleeRound>(count);
      round->race.removeThird = count == 3;
      const WalkedList::Action actions[3] = {&chainA, &chainB, &chainC};
      for (int i = 0; i < count; ++i) {
        WalkedList::Callee& c = round->callees[i];
        c.action = actions[i];
        c.actOn = i + 1;
        c.race = &round->race;
        if (i + 1 < count) {
          c.other = &round->callees[i + 1];
          c.otherList = lists[i + 1];
        }
        ASSERT_EQ(lists[i]->add(c), noErr);
      }
      walkers.run(n, "a chain of removals from inside calls");
      for (int i = 0; i < count; ++i) lists[i]->remove(round->callees[i]);
      early += round->race.early.load();
      refused += round->callees[1].refused.load();
    }
    EXPECT_EQ(early, 0) << count << " lists from " << lists[0]->name() << " to "
                        << lists[count - 1]->name();
    EXPECT_EQ(refused, 0);
  }
}

// Calls on two or three threads, each removing the callee of the next thread's call (the last
// the first's): none waits for the others forever (each is waiting in a removal from inside a
// call, for a thread that waits for it in turn), and no removed callee is called again.
void removeNextCallee(WalkedList&, WalkedList::Callee& c) {
  raceOf(c).barrier.arrive();
  if (c.otherList->remove(*c.other) != noErr) c.refused.fetch_add(1);
}

RACING_TEST(CallbackLists, RemovalsInARingOfCallsOnSeveralThreadsAllReturn) {
  const std::vector<std::vector<int>> rings = {
      {kGainRenderNotifications, kSynthRenderNotifications},  // two units of two bundles
      {kGainRenderNotifications, kPropertyListeners},
      {kPropertyListeners, kPropertyListeners},  // one list
      {kGainRenderNotifications, kSynthRenderNotifications, kPropertyListeners},
      {kPropertyListeners, kPropertyListeners, kPropertyListeners},
  };
  for (const auto& ring : rings) {
    RaceLists race(ring);
    const std::vector<WalkedList*>& lists = race.lists;
    const int n = int(lists.size());
    std::string what = "removals in a ring of calls:";
    for (WalkedList* l : lists) what += std::string(" ") + l->name();
    std::unique_ptr<CalleeRound> round;
    racing::RoundThreads walkers(race.walkers());
    long late = 0, refused = 0;
    for (int r = 0; r < 200; ++r) {
      round = std::make_unique<CalleeRound>(n);
      for (int i = 0; i < n; ++i) {
        WalkedList::Callee& c = round->callees[i];
        c.action = &removeNextCallee;
        c.actOn = i + 1;
        c.race = &round->race;
        c.other = &round->callees[(i + 1) % n];
        c.otherList = lists[(i + 1) % n];
        ASSERT_EQ(lists[i]->add(c), noErr);
      }
      walkers.run(r, what);
      for (int i = 0; i < n; ++i) round->callees[i].removed.store(true, std::memory_order_seq_cst);
      for (int i = 0; i < n; ++i) lists[i]->walk(10 + i);
      for (int i = 0; i < n; ++i) {
        late += round->callees[i].late.load();
        refused += round->callees[i].refused.load();
      }
    }
    EXPECT_EQ(late, 0) << what;
    EXPECT_EQ(refused, 0) << what;
  }
}

}  // namespace
