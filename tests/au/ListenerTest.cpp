// Parameter and event notifications: the log tests read, and delivery to listeners on the main
// loop, value changes coalesced per parameter within the listener's interval.
#include "AuTestSupport.h"
#include "platform/sdk/au/AUEffectBase.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "tests/NewCounter.h"
#include "Racing.h"

namespace {

struct Received {
  std::vector<AudioUnitEventType> types;
  std::vector<AudioUnitParameterValue> values;
};

void onEvent(void* ref, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue value) {
  auto* r = static_cast<Received*>(ref);
  r->types.push_back(event->mEventType);
  r->values.push_back(value);
}

AudioUnitEvent eventOf(AudioUnitEventType type, AudioUnit unit, AudioUnitParameterID id) {
  AudioUnitEvent e{};
  e.mEventType = type;
  e.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
  return e;
}

TEST(Listeners, NotificationsAreLoggedWithTheValueAtTheTime) {
  autest::Unit unit(autest::testGain());
  AUNotificationLogClear();
  const AudioUnitEvent begin = eventOf(kAudioUnitEvent_BeginParameterChangeGesture, unit, 0);
  const AudioUnitEvent end = eventOf(kAudioUnitEvent_EndParameterChangeGesture, unit, 0);
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &begin), noErr);
  AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
  ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, -4.0f, 0), noErr);
  ASSERT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, -5.0f, 0), noErr);
  ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &gain), noErr);
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &end), noErr);

  ASSERT_EQ(AUNotificationLogCount(), 4u);
  AURecordedNotification n{};
  const AudioUnitEventType types[] = {1, 0, 0, 2};
  const Float32 values[] = {0, -4.0f, -5.0f, 0};
  for (UInt32 i = 0; i < 4; ++i) {
    ASSERT_TRUE(AUNotificationLogGet(i, &n));
    EXPECT_EQ(n.event.mEventType, types[i]) << i;
    EXPECT_EQ(n.event.mArgument.mParameter.mAudioUnit, static_cast<AudioUnit>(unit));
    EXPECT_EQ(n.value, values[i]) << i;
  }
  EXPECT_FALSE(AUNotificationLogGet(4, &n));
  AudioUnitEvent bogus = begin;
  bogus.mEventType = 9;
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &bogus), paramErr);
}

TEST(Listeners, ValueChangesAreCoalescedWithinTheInterval) {
  autest::Unit unit(autest::testGain());
  Received received;
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(&onEvent, &received, nullptr, nullptr, 0.1f, 0.1f, &listener),
            noErr);
  const AudioUnitEvent change = eventOf(kAudioUnitEvent_ParameterValueChange, unit, 0);
  const AudioUnitEvent begin = eventOf(kAudioUnitEvent_BeginParameterChangeGesture, unit, 0);
  ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &change), noErr);
  ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &begin), noErr);
  AUListenerDeliverPending(0.0);  // nothing from earlier tests

  AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &begin), noErr);
  for (Float32 v : {-1.0f, -2.0f, -3.0f}) ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, v, 0), noErr);
  EXPECT_EQ(AUListenerDeliverPending(10.0), 2u);
  EXPECT_EQ(received.types, (std::vector<AudioUnitEventType>{1, 0}));
  EXPECT_EQ(received.values.back(), -3.0f);

  // Within 0.1 s of the last delivery a change waits; after it, it arrives with the latest value.
  ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, -7.0f, 0), noErr);
  EXPECT_EQ(AUListenerDeliverPending(10.05), 0u);
  ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, -8.0f, 0), noErr);
  EXPECT_EQ(AUListenerDeliverPending(10.11), 1u);
  EXPECT_EQ(received.values.back(), -8.0f);
  EXPECT_EQ(received.types.size(), 3u);

  // The sender itself is not told; a disposed listener hears nothing more.
  ASSERT_EQ(AUParameterSet(listener, nullptr, &gain, -9.0f, 0), noErr);
  EXPECT_EQ(AUListenerDeliverPending(20.0), 0u);
  ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, -10.0f, 0), noErr);
  ASSERT_EQ(AUListenerDispose(listener), noErr);
  EXPECT_EQ(AUListenerDeliverPending(30.0), 0u);
  EXPECT_EQ(received.types.size(), 3u);
}

TEST(Listeners, ParameterListenersHearTheirParameterOnly) {
  autest::Unit unit(autest::testGain());
  struct Heard {
    std::vector<AudioUnitParameterID> ids;
  } heard;
  auto proc = [](void* ref, void*, const AudioUnitParameter* p, AudioUnitParameterValue) {
    static_cast<Heard*>(ref)->ids.push_back(p->mParameterID);
  };
  AUParameterListenerRef listener = nullptr;
  ASSERT_EQ(AUListenerCreate(proc, &heard, nullptr, nullptr, 0.0f, &listener), noErr);
  AudioUnitParameter mute{unit, 1, kAudioUnitScope_Global, 0};
  AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
  ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &mute), noErr);
  AUListenerDeliverPending(0.0);
  ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &gain), noErr);
  ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &mute), noErr);
  // A state load tells of every parameter at once.
  AudioUnitParameter any{unit, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
  ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &any), noErr);
  AUListenerDeliverPending(1.0);
  EXPECT_EQ(heard.ids, (std::vector<AudioUnitParameterID>{1, kAUParameterListener_AnyParameter}));
  ASSERT_EQ(AUListenerDispose(listener), noErr);
  EXPECT_EQ(AUListenerDispose(listener), paramErr);
}

TEST(Listeners, AnAudioThreadSendsWithoutAllocatingAndTheMainThreadReceives) {
  autest::Unit unit(autest::testGain());
  Received received;
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(&onEvent, &received, nullptr, nullptr, 0.0f, 0.0f, &listener),
            noErr);
  const AudioUnitEvent change = eventOf(kAudioUnitEvent_ParameterValueChange, unit, 0);
  const AudioUnitEvent begin = eventOf(kAudioUnitEvent_BeginParameterChangeGesture, unit, 0);
  ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &change), noErr);
  ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &begin), noErr);
  AUListenerDeliverPending(0.0);
  AUNotificationLogClear();

  // More notifications than the queue and the log hold, from another thread: nothing allocates,
  // the log stops at its capacity and the queue drops what it has no room for.
  long allocations = -1;
  std::thread audio([&] {
    test_alloc::NewCounter counter;
    AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
    AUEventListenerNotify(nullptr, nullptr, &begin);
    for (int i = 0; i < 10000; ++i) AUParameterSet(nullptr, nullptr, &gain, -float(i % 50), 0);
    allocations = counter.count();
  });
  audio.join();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(AUNotificationLogCount(), UInt32(kAUNotificationLogCapacity));
  AURecordedNotification n{};
  ASSERT_TRUE(AUNotificationLogGet(kAUNotificationLogCapacity - 1, &n));
  EXPECT_FALSE(AUNotificationLogGet(kAUNotificationLogCapacity, &n));

  // The main thread hears the gesture and one coalesced value change with the latest value.
  EXPECT_EQ(AUListenerDeliverPending(1.0), 2u);
  EXPECT_EQ(received.types, (std::vector<AudioUnitEventType>{1, 0}));
  EXPECT_EQ(received.values.back(), -float(9999 % 50));
  EXPECT_EQ(AUListenerDeliverPending(2.0), 0u);

  // After the overflow the queue works again.
  AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
  ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, -3.0f, 0), noErr);
  EXPECT_EQ(AUListenerDeliverPending(3.0), 1u);
  EXPECT_EQ(received.values.back(), -3.0f);
  ASSERT_EQ(AUListenerDispose(listener), noErr);
  AUNotificationLogClear();
  EXPECT_EQ(AUNotificationLogCount(), 0u);
}

TEST(Listeners, AFullQueueStillDeliversEveryParametersLastValue) {
  autest::Unit gainUnit(autest::testGain());
  autest::Unit synthUnit(autest::testSynth());
  struct Heard {
    std::vector<std::pair<AudioUnitParameter, AudioUnitParameterValue>> changes;
    int count(AudioUnit unit, AudioUnitParameterID id) const {
      int n = 0;
      for (const auto& c : changes) n += c.first.mAudioUnit == unit && c.first.mParameterID == id;
      return n;
    }
    AudioUnitParameterValue last(AudioUnit unit, AudioUnitParameterID id) const {
      AudioUnitParameterValue v = -12345;
      for (const auto& c : changes)
        if (c.first.mAudioUnit == unit && c.first.mParameterID == id) v = c.second;
      return v;
    }
  } heard;
  auto proc = [](void* ref, void*, const AudioUnitParameter* p, AudioUnitParameterValue value) {
    static_cast<Heard*>(ref)->changes.push_back({*p, value});
  };
  AUParameterListenerRef listener = nullptr;
  ASSERT_EQ(AUListenerCreate(proc, &heard, nullptr, nullptr, 0.0f, &listener), noErr);
  const AudioUnit gainAU = gainUnit;
  const AudioUnit synthAU = synthUnit;
  AudioUnitParameter gain{gainAU, 0, kAudioUnitScope_Global, 0};
  AudioUnitParameter gainMute{gainAU, 1, kAudioUnitScope_Global, 0};
  ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &gain), noErr);
  ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &gainMute), noErr);
  for (AudioUnitParameterID id = 0; id < 4; ++id) {
    AudioUnitParameter p{synthAU, id, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &p), noErr);
  }
  AUListenerDeliverPending(0.0);

  // The queue fills with changes of the gain; then each synth parameter and the gain's mute
  // change once or more, and the gain once more, all past its capacity.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, -1.0f, 0), noErr);
  const AudioUnitParameterValue synthValues[4] = {0.25f, 700.0f, 3.0f, 1.0f};
  for (int round = 0; round < 3; ++round) {
    for (AudioUnitParameterID id = 0; id < 4; ++id) {
      AudioUnitParameter p{synthAU, id, kAudioUnitScope_Global, 0};
      const AudioUnitParameterValue v = round == 2 ? synthValues[id] : 0.0f;
      ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p, v, 0), noErr);
    }
  }
  ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gainMute, 1.0f, 0), noErr);
  ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, -9.0f, 0), noErr);

  AUListenerDeliverPending(1.0);
  EXPECT_EQ(heard.count(gainAU, 0), 1);
  EXPECT_EQ(heard.last(gainAU, 0), -9.0f);
  EXPECT_EQ(heard.count(gainAU, 1), 1);
  EXPECT_EQ(heard.last(gainAU, 1), 1.0f);
  for (AudioUnitParameterID id = 0; id < 4; ++id) {
    EXPECT_EQ(heard.count(synthAU, id), 1) << id;
    EXPECT_EQ(heard.last(synthAU, id), synthValues[id]) << id;
  }
  // Nothing is left over, and the queue works again.
  heard.changes.clear();
  EXPECT_EQ(AUListenerDeliverPending(2.0), 0u);
  ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gainMute, 0.0f, 0), noErr);
  EXPECT_EQ(AUListenerDeliverPending(3.0), 1u);
  EXPECT_EQ(heard.last(gainAU, 1), 0.0f);
  ASSERT_EQ(AUListenerDispose(listener), noErr);
}

// Gestures as a listener hears them: how many begins and ends, and whether an end ever came
// without its begin or a begin inside an open one.
struct GestureTally {
  long begins = 0, ends = 0, misordered = 0, depth = 0;
  void add(const std::vector<AudioUnitEventType>& types) {
    for (AudioUnitEventType t : types) {
      if (t == kAudioUnitEvent_BeginParameterChangeGesture) {
        ++begins;
        misordered += depth != 0;
        depth = 1;
      } else if (t == kAudioUnitEvent_EndParameterChangeGesture) {
        ++ends;
        misordered += depth != 1;
        depth = 0;
      }
    }
  }
};

// A listener of the gestures and value changes of the gain's first parameter.
struct GestureListener {
  explicit GestureListener(AudioUnit unit)
      : begin(eventOf(kAudioUnitEvent_BeginParameterChangeGesture, unit, 0)),
        end(eventOf(kAudioUnitEvent_EndParameterChangeGesture, unit, 0)),
        change(eventOf(kAudioUnitEvent_ParameterValueChange, unit, 0)) {
    EXPECT_EQ(AUEventListenerCreate(&onEvent, &received, nullptr, nullptr, 0.0f, 0.0f, &listener),
              noErr);
    for (const AudioUnitEvent* e : {&begin, &end, &change})
      EXPECT_EQ(AUEventListenerAddEventType(listener, nullptr, e), noErr);
    AUListenerDeliverPending(0.0);
  }
  ~GestureListener() { EXPECT_EQ(AUListenerDispose(listener), noErr); }
  GestureListener(const GestureListener&) = delete;
  GestureListener& operator=(const GestureListener&) = delete;

  const AudioUnitEvent begin, end, change;
  Received received;
  AUEventListenerRef listener = nullptr;
};

// A sender on another thread fills the queue to a given depth with value changes, then sends a
// begin and its end: the listener hears both or neither, and a dropped pair is counted.
TEST(Listeners, AGesturePastAFullQueueArrivesWholeOrNotAtAll) {
  autest::Unit unit(autest::testGain());
  GestureListener heard(unit);
  const AudioUnitEvent& begin = heard.begin;
  const AudioUnitEvent& end = heard.end;
  Received& received = heard.received;

  const UInt32 q = kAUListenerQueueCapacity;
  const UInt32 fills[] = {0, q - 2, q - 1, q, q + 2000};
  Float64 now = 1.0;
  for (UInt32 fill : fills) {
    received = {};
    const UInt32 droppedBefore = AUListenerDroppedGestureCount();
    std::thread sender([&] {
      AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
      for (UInt32 i = 0; i < fill; ++i) AUParameterListenerNotify(nullptr, nullptr, &gain);
      AUEventListenerNotify(nullptr, nullptr, &begin);
      AUEventListenerNotify(nullptr, nullptr, &end);
    });
    sender.join();
    AUListenerDeliverPending(now += 1.0);
    AUListenerDeliverPending(now += 1.0);
    GestureTally tally;
    tally.add(received.types);
    const UInt32 dropped = AUListenerDroppedGestureCount() - droppedBefore;
    EXPECT_EQ(tally.begins, tally.ends) << "fill " << fill;
    EXPECT_EQ(tally.misordered, 0) << "fill " << fill;
    EXPECT_EQ(tally.begins * 2 + long(dropped), 2) << "fill " << fill;
    // A begin that finds room is queued, and its end follows.
    if (fill < q) {
      EXPECT_EQ(tally.begins, 1) << "fill " << fill;
    }
  }
}

// A sender on another thread that never stops: one delivery still returns, having taken no more
// than the queue held when it began; afterwards every pair has arrived whole or been counted.
TEST(Listeners, ADeliveryTakesAtMostWhatWaitedWhenItBegan) {
  autest::Unit unit(autest::testGain());
  Received received;
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(&onEvent, &received, nullptr, nullptr, 0.0f, 0.0f, &listener),
            noErr);
  const AudioUnitEvent begin = eventOf(kAudioUnitEvent_BeginParameterChangeGesture, unit, 0);
  const AudioUnitEvent end = eventOf(kAudioUnitEvent_EndParameterChangeGesture, unit, 0);
  for (const AudioUnitEvent* e : {&begin, &end})
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, e), noErr);
  AUListenerDeliverPending(0.0);
  const UInt32 droppedBefore = AUListenerDroppedGestureCount();

  std::atomic<bool> stop{false};
  std::atomic<long> pairs{0};
  std::atomic<bool> senderGaveUp{false};
  std::thread sender([&] {
    // Bounded in time only, so that a delivery that never returns shows as a failure, not a
    // hang: a bound on the count of pairs would also end a sender that outran a delivery kept
    // from running.
    const auto deadline = std::chrono::steady_clock::now() + racing::kRoundBound;
    for (long n = 0; !stop.load(std::memory_order_relaxed); ++n) {
      if ((n & 255) == 255 && std::chrono::steady_clock::now() > deadline) {
        senderGaveUp.store(true);
        break;
      }
      AUEventListenerNotify(nullptr, nullptr, &begin);
      AUEventListenerNotify(nullptr, nullptr, &end);
      pairs.store(n + 1, std::memory_order_relaxed);
    }
  });
  racing::awaitUntil([&] {
    return pairs.load(std::memory_order_relaxed) >= long(kAUListenerQueueCapacity) || senderGaveUp.load();
  });
  const UInt32 delivered = AUListenerDeliverPending(1.0);
  const bool senderStillRunning = !senderGaveUp.load();
  stop.store(true);
  sender.join();
  // The queue's capacity, and the room the queued begins kept for their ends.
  EXPECT_LE(delivered, 2 * UInt32(kAUListenerQueueCapacity));
  EXPECT_TRUE(senderStillRunning);

  Float64 now = 2.0;
  for (int round = 0; round < 10 && AUListenerDeliverPending(now += 1.0) > 0; ++round) {
  }
  GestureTally tally;
  tally.add(received.types);
  EXPECT_EQ(tally.begins, tally.ends);
  EXPECT_EQ(tally.misordered, 0);
  EXPECT_GT(tally.begins, 0);
  EXPECT_EQ(tally.begins * 2 + long(AUListenerDroppedGestureCount() - droppedBefore),
            2 * pairs.load());
  ASSERT_EQ(AUListenerDispose(listener), noErr);
}

// Editors closed in the middle of a gesture leave begins whose ends never come, each on its own
// parameter. However many are open, a later gesture arrives whole or is dropped and counted
// whole, also when its end meets a full queue; the late ends close what was left open, and
// gestures arrive again.
TEST(Listeners, AGestureBeyondTheOpenOnesArrivesWholeOrIsCountedWhole) {
  autest::Unit unit(autest::testGain());
  GestureListener heard(unit);
  const AudioUnitEvent& begin = heard.begin;
  const AudioUnitEvent& end = heard.end;
  Received& received = heard.received;

  constexpr AudioUnitParameterID kFirstLeftOpen = 1000;
  constexpr UInt32 kLeftOpen = 1024;
  for (UInt32 i = 0; i < kLeftOpen; ++i) {
    const AudioUnitEvent open =
        eventOf(kAudioUnitEvent_BeginParameterChangeGesture, unit, kFirstLeftOpen + i);
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &open), noErr);
  }
  AUListenerDeliverPending(1.0);
  received = {};

  const UInt32 droppedBefore = AUListenerDroppedGestureCount();
  AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &begin), noErr);
  for (UInt32 i = 0; i < kAUListenerQueueCapacity; ++i)
    ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &gain), noErr);
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &end), noErr);
  AUListenerDeliverPending(2.0);
  AUListenerDeliverPending(3.0);
  GestureTally tally;
  tally.add(received.types);
  EXPECT_EQ(tally.begins, tally.ends);
  EXPECT_EQ(tally.misordered, 0);
  EXPECT_EQ(tally.begins * 2 + long(AUListenerDroppedGestureCount() - droppedBefore), 2);

  for (UInt32 i = 0; i < kLeftOpen; ++i) {
    const AudioUnitEvent close =
        eventOf(kAudioUnitEvent_EndParameterChangeGesture, unit, kFirstLeftOpen + i);
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &close), noErr);
  }
  AUListenerDeliverPending(4.0);
  received = {};
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &begin), noErr);
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &end), noErr);
  AUListenerDeliverPending(5.0);
  EXPECT_EQ(received.types, (std::vector<AudioUnitEventType>{1, 2}));
}

// More parameters change past a full queue than the table that keeps such changes holds: each
// still reaches its listener once, with its last value, and never its sender.
TEST(Listeners, PastAFullQueueEveryChangedParameterArrivesHoweverManyChange) {
  autest::Unit unit(autest::testGain());
  const AudioUnit au = unit;
  struct Heard {
    std::map<AudioUnitParameterID, std::pair<int, AudioUnitParameterValue>> byId;
  } heard, senderHeard;
  auto proc = [](void* ref, void*, const AudioUnitParameter* p, AudioUnitParameterValue value) {
    auto& entry = static_cast<Heard*>(ref)->byId[p->mParameterID];
    ++entry.first;
    entry.second = value;
  };
  AUParameterListenerRef listener = nullptr, sender = nullptr;
  ASSERT_EQ(AUListenerCreate(proc, &heard, nullptr, nullptr, 0.0f, &listener), noErr);
  ASSERT_EQ(AUListenerCreate(proc, &senderHeard, nullptr, nullptr, 0.0f, &sender), noErr);
  constexpr AudioUnitParameterID kParameters = 10240;  // the gain's two and unknown ids
  for (AudioUnitParameterID id = 0; id < kParameters; ++id) {
    AudioUnitParameter p{au, id, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &p), noErr);
    if (id < 2) {
      ASSERT_EQ(AUListenerAddParameter(sender, nullptr, &p), noErr);
    }
  }
  AUListenerDeliverPending(0.0);

  AudioUnitParameter mute{au, 1, kAudioUnitScope_Global, 0};
  for (UInt32 i = 0; i < kAUListenerQueueCapacity; ++i)
    ASSERT_EQ(AUParameterListenerNotify(sender, nullptr, &mute), noErr);
  ASSERT_EQ(AudioUnitSetParameter(au, 0, kAudioUnitScope_Global, 0, -6.0f, 0), noErr);
  for (AudioUnitParameterID id = 0; id < kParameters; ++id) {
    AudioUnitParameter p{au, id, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUParameterListenerNotify(sender, nullptr, &p), noErr);
  }
  ASSERT_EQ(AudioUnitSetParameter(au, 1, kAudioUnitScope_Global, 0, 1.0f, 0), noErr);
  ASSERT_EQ(AUParameterListenerNotify(sender, nullptr, &mute), noErr);

  AUListenerDeliverPending(1.0);
  long missing = 0, repeated = 0;
  for (AudioUnitParameterID id = 0; id < kParameters; ++id) {
    const auto it = heard.byId.find(id);
    if (it == heard.byId.end())
      ++missing;
    else
      repeated += it->second.first > 1;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(repeated, 0);
  EXPECT_EQ(heard.byId[0].second, -6.0f);
  EXPECT_EQ(heard.byId[1].second, 1.0f);
  EXPECT_TRUE(senderHeard.byId.empty());
  heard.byId.clear();
  EXPECT_EQ(AUListenerDeliverPending(2.0), 0u);
  ASSERT_EQ(AUListenerDispose(listener), noErr);
  ASSERT_EQ(AUListenerDispose(sender), noErr);
}

// Two listeners of one parameter, delivered in one round: the first one's callback removes the
// second one's registration, which is then not delivered in that round.
TEST(Listeners, ARegistrationRemovedDuringADeliveryIsNotDeliveredInIt) {
  autest::Unit unit(autest::testGain());
  struct Heard {
    AUParameterListenerRef other = nullptr;
    AudioUnitParameter parameter{};
    int calls = 0;
    bool removeOther = false;
  } first, second;
  auto proc = [](void* ref, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
    auto* h = static_cast<Heard*>(ref);
    ++h->calls;
    if (h->removeOther) AUListenerRemoveParameter(h->other, nullptr, &h->parameter);
  };
  AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
  AUParameterListenerRef a = nullptr, b = nullptr;
  ASSERT_EQ(AUListenerCreate(proc, &first, nullptr, nullptr, 0.0f, &a), noErr);
  ASSERT_EQ(AUListenerCreate(proc, &second, nullptr, nullptr, 0.0f, &b), noErr);
  ASSERT_EQ(AUListenerAddParameter(a, nullptr, &gain), noErr);
  ASSERT_EQ(AUListenerAddParameter(b, nullptr, &gain), noErr);
  AUListenerDeliverPending(0.0);
  first.removeOther = true;
  first.other = b;
  first.parameter = gain;
  ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &gain), noErr);
  AUListenerDeliverPending(1.0);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0) << "delivered after its registration was removed";
  ASSERT_EQ(AUListenerDispose(a), noErr);
  ASSERT_EQ(AUListenerDispose(b), noErr);
}

// The main loop delivers a change whose callback meets another thread at a barrier and goes on;
// that thread disposes the listener: the disposal returns only when the callback has returned.
RACING_TEST(Listeners, DisposingAListenerOnAnotherThreadWaitsForItsRunningCallback) {
  autest::Unit unit(autest::testGain());
  AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
  struct Round {
    racing::Barrier met{2};
    std::atomic<int> inside{0};
    std::atomic<long> early{0};
  };
  std::unique_ptr<Round> round;
  auto proc = [](void* ref, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
    auto* r = static_cast<Round*>(ref);
    r->inside.store(1, std::memory_order_seq_cst);
    r->met.arrive();
    racing::linger();
    r->inside.store(0, std::memory_order_seq_cst);
  };
  AUParameterListenerRef listener = nullptr;
  racing::RoundThreads threads({
      [&](int n) { AUListenerDeliverPending(double(n + 1)); },
      [&](int) {
        round->met.arrive();
        EXPECT_EQ(AUListenerDispose(listener), noErr);
        if (round->inside.load(std::memory_order_seq_cst)) round->early.fetch_add(1);
      },
  });
  long early = 0;
  for (int n = 0; n < 300; ++n) {
    round = std::make_unique<Round>();
    ASSERT_EQ(AUListenerCreate(proc, round.get(), nullptr, nullptr, 0.0f, &listener), noErr);
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &gain), noErr);
    ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &gain), noErr);
    threads.run(n, "a disposal beside its listener's callback");
    early += round->early.load();
  }
  EXPECT_EQ(early, 0) << "disposals that returned while the callback still ran, of 300";
}

// Many listeners live at once, as a session of many instances, each with a listener and an
// open view, has them: each is delivered its change, a disposed one is not, and their places
// are taken again.
TEST(Listeners, FiveThousandListenersLiveAtOnceEachHearTheirChange) {
  autest::Unit unit(autest::testGain());
  AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
  constexpr int kListeners = 5000;
  std::vector<int> calls(kListeners, 0);
  std::vector<AUParameterListenerRef> listeners(kListeners, nullptr);
  auto proc = [](void* ref, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
    ++*static_cast<int*>(ref);
  };
  for (int i = 0; i < kListeners; ++i) {
    ASSERT_EQ(AUListenerCreate(proc, &calls[i], nullptr, nullptr, 0.0f, &listeners[i]), noErr)
        << "listener " << i + 1;
    ASSERT_EQ(AUListenerAddParameter(listeners[i], nullptr, &gain), noErr);
  }
  ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &gain), noErr);
  EXPECT_EQ(AUListenerDeliverPending(1.0), UInt32(kListeners));
  // Every other one disposed, then as many made again.
  for (int i = 0; i < kListeners; i += 2) ASSERT_EQ(AUListenerDispose(listeners[i]), noErr);
  ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &gain), noErr);
  EXPECT_EQ(AUListenerDeliverPending(2.0), UInt32(kListeners / 2));
  for (int i = 0; i < kListeners; i += 2) {
    ASSERT_EQ(AUListenerCreate(proc, &calls[i], nullptr, nullptr, 0.0f, &listeners[i]), noErr)
        << "listener " << i + 1 << " made again";
    ASSERT_EQ(AUListenerAddParameter(listeners[i], nullptr, &gain), noErr);
  }
  ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &gain), noErr);
  EXPECT_EQ(AUListenerDeliverPending(3.0), UInt32(kListeners));
  int wrong = 0;
  for (int i = 0; i < kListeners; ++i) wrong += calls[i] != (i % 2 == 0 ? 2 : 3);
  EXPECT_EQ(wrong, 0) << "listeners called other than once per delivery they were live for";
  for (AUParameterListenerRef l : listeners) ASSERT_EQ(AUListenerDispose(l), noErr);
}

}  // namespace

// An effect whose parameter reads on one thread (the delivering one) run a hook: a delivery
// reads the value it is about to pass between its check of the listener and its call.
class HookedReadEffect : public AUEffectBase {
 public:
  explicit HookedReadEffect(AudioComponentInstance ci) : AUEffectBase(ci) {
    CreateElements();
    Globals()->UseIndexedParameters(1);
  }
  OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue& value) override {
    if (std::this_thread::get_id() == hookThread.load() && hook) hook();
    return AUEffectBase::GetParameter(id, scope, element, value);
  }
  static std::atomic<std::thread::id> hookThread;
  static std::function<void()> hook;  // set before the hook's thread starts
};
std::atomic<std::thread::id> HookedReadEffect::hookThread{};
std::function<void()> HookedReadEffect::hook;

COMPONENT_ENTRY(HookedReadEffect)

namespace {

AudioComponent hookedReadComponent() {
  static AudioComponent component = [] {
    AudioComponentDescription desc{kAudioUnitType_Effect, FourCharCodeOf("HkRd"),
                                   FourCharCodeOf("Test"), 0, 0};
    return RegisterComponentEntry(&desc, reinterpret_cast<ComponentRoutine>(&HookedReadEffectEntry),
                                  "Test: Hooked read", 1);
  }();
  return component;
}

// A delivery reads the value (a call into the unit) between its check of the listener and its
// call; there it meets another thread, which disposes the listener and makes a new one, which
// the allocator mostly places at the disposed one's address. Once the disposal has returned the
// disposed listener's callback never runs, whoever has its address now.
RACING_TEST(Listeners, NoCallbackRunsAfterItsDisposalReturnedThoughANewListenerHasItsAddress) {
  autest::Unit unit(hookedReadComponent());
  AudioUnitParameter parameter{unit, 0, kAudioUnitScope_Global, 0};
  struct Heard {
    std::atomic<bool> disposed{false};
    std::atomic<long> late{0};
  };
  struct Round {
    racing::Barrier met{2};
    std::atomic<bool> hooked{false};
    std::atomic<bool> replaced{false};
    Heard heard, nextHeard;
    AUParameterListenerRef listener = nullptr;
    AUParameterListenerRef next = nullptr;
  };
  std::unique_ptr<Round> round;
  auto proc = [](void* ref, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
    auto* h = static_cast<Heard*>(ref);
    if (h->disposed.load(std::memory_order_seq_cst)) h->late.fetch_add(1);
  };
  HookedReadEffect::hook = [&] {
    if (round->hooked.exchange(true)) return;
    round->met.arrive();
    EXPECT_TRUE(racing::awaitUntil([&] { return round->replaced.load(std::memory_order_seq_cst); }));
  };
  racing::RoundThreads threads({
      [&](int n) {
        HookedReadEffect::hookThread.store(std::this_thread::get_id());
        AUListenerDeliverPending(double(n + 1));
      },
      [&](int) {
        round->met.arrive();
        EXPECT_EQ(AUListenerDispose(round->listener), noErr);
        round->heard.disposed.store(true, std::memory_order_seq_cst);
        EXPECT_EQ(AUListenerCreate(proc, &round->nextHeard, nullptr, nullptr, 0.0f, &round->next), noErr);
        round->replaced.store(true, std::memory_order_seq_cst);
      },
  });
  constexpr int kRounds = 2000;
  long late = 0, reused = 0;
  for (int n = 0; n < kRounds; ++n) {
    round = std::make_unique<Round>();
    ASSERT_EQ(AUListenerCreate(proc, &round->heard, nullptr, nullptr, 0.0f, &round->listener), noErr);
    ASSERT_EQ(AUListenerAddParameter(round->listener, nullptr, &parameter), noErr);
    ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &parameter), noErr);
    threads.run(n, "a disposal and a new listener beside a delivery");
    ASSERT_TRUE(round->hooked.load()) << "the delivery did not read the value";
    late += round->heard.late.load() + round->nextHeard.late.load();
    reused += round->next == round->listener;
    ASSERT_EQ(AUListenerDispose(round->next), noErr);
  }
  EXPECT_EQ(late, 0) << "callbacks of disposed listeners after their disposal returned, of "
                     << kRounds << " rounds (" << reused << " with the address given again)";
}

}  // namespace
