// Parameter and event listeners, the notification queue the main loop drains, and the
// notification log for tests.
//
// Notifications come from any thread, the audio thread included (a learned controller sets a
// parameter there): sending one takes no lock and allocates nothing. It goes into a bounded
// lock-free queue; the main-thread calls (listener changes and delivery) drain that queue under
// the listeners' lock, match each event with the registrations and coalesce value changes.
// A drain takes only what the queue held when it began, so a sender that never stops cannot hold
// the main loop. Gestures pair up: a begin is queued only with room kept for its end, and a
// listener hears an end only after it heard the begin.
#include <AudioToolbox/AudioToolboxStandIn.h>

#include "platform/CallbackList.h"
#include "platform/EventRing.h"
#include "platform/Slots.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

struct AUListenerBase {
  using GestureKey = std::tuple<AudioUnit, AudioUnitParameterID, AudioUnitScope, AudioUnitElement>;
  AUParameterListenerProc parameterProc = nullptr;
  AUEventListenerProc eventProc = nullptr;
  void* refCon = nullptr;
  Float64 interval = 0.0;
  struct Registration {
    void* object;
    AudioUnitEvent event;
    uint64_t number;  // registrations before it, plus one
  };
  std::vector<Registration> registrations;
  // Begins this listener was given whose ends have not come yet, per parameter (main thread).
  std::map<GestureKey, int> openGestures;
};

namespace {

using ParameterKey = std::tuple<AUListenerBase*, AudioUnit, AudioUnitParameterID, AudioUnitScope,
                                AudioUnitElement>;

struct Sent {
  AUListenerBase* sender;
  AudioUnitEvent event;
  bool keptRoom;  // an end in the room its begin kept
};

// Places of the queue claimed and not yet given back, up to a limit.
class RoomCount {
 public:
  explicit RoomCount(size_t limit) : limit_(limit) {}
  bool claim() {
    size_t used = used_.load(std::memory_order_relaxed);
    do {
      if (used >= limit_) return false;
    } while (!used_.compare_exchange_weak(used, used + 1, std::memory_order_acq_rel,
                                          std::memory_order_relaxed));
    return true;
  }
  void giveBack() { used_.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  const size_t limit_;
  std::atomic<size_t> used_{0};
};

// Notifications sent and not yet taken by the main thread. A main loop that stops draining must
// not make senders wait or allocate: beyond this many, changes go to the overflow table below.
// The ends of queued begins have room of their own beside it, which a begin claims for its end
// when it is queued: an end that does not come (an editor gone mid-gesture) keeps only that.
constexpr size_t kSentQueueCapacity = kAUListenerQueueCapacity;
constexpr size_t kKeptEndCapacity = kAUListenerQueueCapacity;

bool sameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b) {
  return a.mAudioUnit == b.mAudioUnit && a.mScope == b.mScope && a.mElement == b.mElement &&
         a.mParameterID == b.mParameterID;
}

// Value and property changes sent while the queue is full, each kept once per sender and
// parameter (or property): listeners read the value when it is delivered, so the one change kept
// stands for every change before it and the last value is still shown. Gesture notifications,
// which pair up, have no such stand-in (see GestureTable). Fixed storage with open addressing; a
// slot is free again once the main thread takes it, and its generation (the word's bits above
// the phase) grows each time it is claimed, so that a sender that read a key can confirm with
// one exchange that the slot still holds it. Changes that find every slot taken are kept too, as
// one mark: it makes every registration count as changed (but the sender's own, while one
// sender made them all), so each listener is still given the current value of everything it
// listens to.
class OverflowTable {
 public:
  static constexpr size_t kSlots = 8192;

  // Any thread: records the change; false when it is a gesture.
  bool add(AUListenerBase* sender, const AudioUnitEvent& event) {
    Key key;
    if (!keyOf(sender, event, key)) return false;
    const size_t start = key.hash() & (kSlots - 1);
    bool kept = false;
    for (size_t probe = 0; probe < kSlots && !kept; ++probe)
      kept = record(slots_[(start + probe) & (kSlots - 1)], key);
    if (!kept) markPastTheTable(sender);
    // An exchange rather than a store: the main thread's exchange that reads any sender's mark
    // then also sees the slots of the senders that marked before it.
    waiting_.exchange(true, std::memory_order_acq_rel);
    return true;
  }

  // Main thread: hands every change waiting in the table to take and frees its slot; then, when
  // changes found the table full, calls takeEverything(oneSender, sender): every registration
  // counts as changed, but those of sender when oneSender is set.
  template <typename Take, typename TakeEverything>
  void takeAll(Take&& take, TakeEverything&& takeEverything) {
    if (!waiting_.exchange(false, std::memory_order_acq_rel)) return;
    for (Entry& slot : slots_) {
      uint64_t word = slot.word();
      Key key;
      if (!slot.read(word, key)) continue;
      // Only a sender's confirmation may come between: it leaves the word as it was.
      if (!slot.exchange(word, (word & ~uint64_t(Entry::kPhaseMask)) | Entry::kFree)) continue;
      Sent sent{key.sender, {}, false};
      sent.event.mEventType = key.type;
      if (key.type == kAudioUnitEvent_PropertyChange)
        sent.event.mArgument.mProperty = {key.unit, key.id, key.scope, key.element};
      else
        sent.event.mArgument.mParameter = {key.unit, key.id, key.scope, key.element};
      take(sent);
    }
    const uintptr_t past = past_.exchange(kNonePast, std::memory_order_acq_rel);
    if (past != kNonePast)
      takeEverything(past != kManySenders, reinterpret_cast<AUListenerBase*>(past & ~kOneSender));
  }

 private:
  struct Key {
    AUListenerBase* sender = nullptr;
    AudioUnitEventType type = 0;
    AudioUnit unit = nullptr;
    UInt32 id = 0;
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;

    bool operator==(const Key& o) const {
      return sender == o.sender && type == o.type && unit == o.unit && id == o.id &&
             scope == o.scope && element == o.element;
    }
    size_t hash() const {
      uint64_t h = reinterpret_cast<uintptr_t>(unit) * 0x9E3779B97F4A7C15ull;
      h ^= reinterpret_cast<uintptr_t>(sender) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
      h ^= (uint64_t(id) << 32 | uint64_t(scope) << 8 | element) + (h << 6) + (h >> 2);
      h ^= type;
      h *= 0xFF51AFD7ED558CCDull;
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };
  using Entry = platform::Slot<Key>;

  // Records key in slot when the slot is free or already holds it; false when it holds
  // another key or is being written.
  static bool record(Entry& slot, const Key& key) {
    uint64_t word = slot.word();
    for (;;) {
      if (Entry::phase(word) == Entry::kFree) {
        const uint64_t next = ((word >> 2) + 1) << 2;
        if (slot.fill(word, next | Entry::kWriting, key, next | Entry::kReady)) return true;
        continue;
      }
      Key held;
      if (!slot.read(word, held) || !(held == key)) return false;
      // Unchanged since the key was read: the change waiting there stands for this one.
      if (slot.exchange(word, word)) return true;
    }
  }

  static bool keyOf(AUListenerBase* sender, const AudioUnitEvent& event, Key& key) {
    key.sender = sender;
    key.type = event.mEventType;
    if (event.mEventType == kAudioUnitEvent_ParameterValueChange) {
      const AudioUnitParameter& p = event.mArgument.mParameter;
      key.unit = p.mAudioUnit;
      key.id = p.mParameterID;
      key.scope = p.mScope;
      key.element = p.mElement;
      return true;
    }
    if (event.mEventType == kAudioUnitEvent_PropertyChange) {
      const AudioUnitProperty& p = event.mArgument.mProperty;
      key.unit = p.mAudioUnit;
      key.id = p.mPropertyID;
      key.scope = p.mScope;
      key.element = p.mElement;
      return true;
    }
    return false;
  }

  // The mark of changes past the table: none, the one sender that made them all (its address
  // with kOneSender set, a null sender included), or several senders. Always an exchange, so
  // that the main thread's exchange sees the values set before it.
  static constexpr uintptr_t kNonePast = 0, kManySenders = 1, kOneSender = 2;
  void markPastTheTable(AUListenerBase* sender) {
    const uintptr_t mine = reinterpret_cast<uintptr_t>(sender) | kOneSender;
    uintptr_t now = past_.load(std::memory_order_relaxed);
    for (;;) {
      const uintptr_t next = now == kNonePast || now == mine ? mine : kManySenders;
      if (past_.compare_exchange_weak(now, next, std::memory_order_acq_rel,
                                      std::memory_order_relaxed))
        return;
    }
  }

  Entry slots_[kSlots];
  std::atomic<uintptr_t> past_{kNonePast};
  std::atomic<bool> waiting_{false};
};

// The gestures begun and not yet ended, per parameter, in fixed storage: how many begins were
// queued with room kept for their ends, and how many were dropped, whose ends are dropped too.
// Open addressing without a probe order: a lookup reads every slot (gestures come at the pace of
// a hand). Two senders beginning on one parameter at once may take two slots; an end takes from
// any slot of its parameter. A slot whose counts both return to 0 is free again; its word holds
// the phase, the two counts and a generation, so that an exchange also confirms the key read.
// A begin that finds no slot left is dropped; its end, which then finds no slot of its
// parameter, goes with it through a count of such begins per group of parameters (1/64 of them
// by hash: while such a begin waits, an end of another parameter of its group that finds no
// begin of its own is taken for its end, and the real end then counts as one without a begin).
class GestureTable {
 public:
  static constexpr size_t kSlots = 256;
  enum class End { kQueued, kDropped, kUnknown };

  // Records a begin that is about to be queued (room for its end kept): false when no slot
  // was left, and the begin must be dropped.
  bool queued(const AudioUnitParameter& p) { return begun(p, kOneQueued); }

  // Records a dropped begin, so that its end is dropped too.
  void dropped(const AudioUnitParameter& p) {
    if (!begun(p, kOneDropped)) unslotted_[group(p)].fetch_add(1, std::memory_order_acq_rel);
  }

  // An end arrives: it takes the room kept by a queued begin of its parameter, or goes with a
  // dropped begin (of its parameter, or without a slot, of its group); kUnknown when none is
  // open.
  End ended(const AudioUnitParameter& p) {
    for (const uint64_t one : {kOneQueued, kOneDropped}) {
      for (Entry& slot : slots_) {
        uint64_t word = slot.word();
        while (holds(slot, word, p) && count(word, one) > 0) {
          uint64_t next = word - one;
          if ((next & (kCountMask * kOneQueued | kCountMask * kOneDropped)) == 0)
            next = (next & ~uint64_t(Entry::kPhaseMask)) | Entry::kFree;
          if (slot.exchange(word, next)) return one == kOneQueued ? End::kQueued : End::kDropped;
        }
      }
    }
    std::atomic<uint32_t>& unslotted = unslotted_[group(p)];
    uint32_t waiting = unslotted.load(std::memory_order_acquire);
    while (waiting > 0) {
      if (unslotted.compare_exchange_weak(waiting, waiting - 1, std::memory_order_acq_rel))
        return End::kDropped;
    }
    return End::kUnknown;
  }

 private:
  // Phase in bits 0-1, the queued count in bits 2-16, the dropped count in bits 17-31, the
  // generation above.
  static constexpr uint64_t kOneQueued = uint64_t(1) << 2;
  static constexpr uint64_t kOneDropped = uint64_t(1) << 17;
  static constexpr uint64_t kCountMask = (uint64_t(1) << 15) - 1;
  static constexpr uint64_t kMaxCount = kCountMask;
  static constexpr uint64_t kGenerationOne = uint64_t(1) << 32;
  static constexpr uint64_t kGeneration = ~(kGenerationOne - 1);
  static constexpr size_t kGroups = 64;
  using Entry = platform::Slot<AudioUnitParameter>;

  static uint64_t count(uint64_t word, uint64_t one) { return (word / one) & kCountMask; }
  static size_t group(const AudioUnitParameter& p) {
    const uint64_t h = (reinterpret_cast<uintptr_t>(p.mAudioUnit) ^ (uint64_t(p.mParameterID) << 16) ^
                        (uint64_t(p.mScope) << 8) ^ p.mElement) *
                       0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 58) & (kGroups - 1);
  }
  // Whether the slot, whose word was read as `word`, holds a gesture of p (the exchange that
  // follows confirms it: counts change, the generation only when the slot is filled again).
  static bool holds(const Entry& slot, uint64_t word, const AudioUnitParameter& p) {
    AudioUnitParameter held;
    return Entry::phase(word) == Entry::kReady && slot.read(word, held, kGeneration) &&
           sameParameter(held, p);
  }

  // Counts one begin (`one` says which kind) in a slot of its parameter, or in a free slot.
  bool begun(const AudioUnitParameter& p, uint64_t one) {
    for (Entry& slot : slots_) {
      uint64_t word = slot.word();
      while (holds(slot, word, p)) {
        if (count(word, one) == kMaxCount) return false;
        if (slot.exchange(word, word + one)) return true;
      }
    }
    for (Entry& slot : slots_) {
      uint64_t word = slot.word();
      if (Entry::phase(word) != Entry::kFree) continue;
      const uint64_t generation = (word & kGeneration) + kGenerationOne;
      if (slot.fill(word, generation | Entry::kWriting, p, generation | Entry::kReady | one))
        return true;
    }
    return false;
  }

  Entry slots_[kSlots];
  std::atomic<uint32_t> unslotted_[kGroups] = {};
};

// The log: the first kAUNotificationLogCapacity records after a clear, in fixed storage. A
// sender claims an index, writes the record, then marks it ready.
struct NotificationLog {
  AURecordedNotification records[kAUNotificationLogCapacity];
  std::atomic<bool> ready[kAUNotificationLogCapacity];
  std::atomic<UInt32> claimed{0};

  NotificationLog() {
    for (auto& r : ready) r.store(false, std::memory_order_relaxed);
  }

  void add(const AURecordedNotification& record) {
    UInt32 index = claimed.load(std::memory_order_relaxed);
    do {
      if (index >= kAUNotificationLogCapacity) return;
    } while (!claimed.compare_exchange_weak(index, index + 1, std::memory_order_relaxed));
    records[index] = record;
    ready[index].store(true, std::memory_order_release);
  }
};

struct Pending {
  AUListenerBase* listener;
  void* object;
  AudioUnitEvent event;
  uint64_t registration;  // the number of the registration it is for
};

struct ListenerState {
  // Held by the main-thread calls only; senders never take it.
  std::mutex mutex;
  std::vector<std::unique_ptr<AUListenerBase>> listeners;
  std::vector<Pending> pending;
  std::map<ParameterKey, Float64> lastDelivered;
  uint64_t lastRegistration = 0;
  // The live listeners, through which deliveries call them, so that a disposal waits for their
  // running callbacks (added under the mutex: adders take turns).
  platform::CallbackList<AUListenerBase*, kAUListenerCapacity> calls;
  // Listeners alive: with none, a sender queues nothing.
  std::atomic<int> listenerCount{0};
  // Senders claim room (RoomCount) before they push, never more than the ring's capacity in
  // all, so a push always finds its cell free.
  platform::EventRing<Sent, 1> sent{platform::RingCells<kSentQueueCapacity + kKeptEndCapacity>{}};
  RoomCount room{kSentQueueCapacity};
  RoomCount endRoom{kKeptEndCapacity};
  OverflowTable overflow;
  GestureTable gestures;
  std::atomic<UInt32> droppedGestures{0};
  NotificationLog log;
};

ListenerState& state() {
  static ListenerState* s = new ListenerState;  // never destroyed: notified from static teardown
  return *s;
}

// Made while the library loads, so that the first notification (perhaps from an audio thread)
// finds the state and its fixed storage in place.
[[maybe_unused]] const bool kStateMade = (state(), true);

bool isLive(ListenerState& s, AUListenerBase* listener) {
  return std::any_of(s.listeners.begin(), s.listeners.end(),
                     [&](const auto& l) { return l.get() == listener; });
}

bool parameterMatches(const AudioUnitParameter& registered, const AudioUnitParameter& sent) {
  if (registered.mAudioUnit != sent.mAudioUnit) return false;
  if (registered.mParameterID == kAUParameterListener_AnyParameter ||
      sent.mParameterID == kAUParameterListener_AnyParameter)
    return true;
  return registered.mParameterID == sent.mParameterID && registered.mScope == sent.mScope &&
         registered.mElement == sent.mElement;
}

bool registrationMatches(const AUListenerBase::Registration& r, const AudioUnitEvent& e) {
  if (r.event.mEventType != e.mEventType) return false;
  if (e.mEventType == kAudioUnitEvent_PropertyChange) {
    const AudioUnitProperty& a = r.event.mArgument.mProperty;
    const AudioUnitProperty& b = e.mArgument.mProperty;
    return a.mAudioUnit == b.mAudioUnit && a.mPropertyID == b.mPropertyID &&
           a.mScope == b.mScope && a.mElement == b.mElement;
  }
  return parameterMatches(r.event.mArgument.mParameter, e.mArgument.mParameter);
}

bool samePending(const Pending& p, AUListenerBase* listener, const AudioUnitEvent& e) {
  return p.listener == listener && p.event.mEventType == e.mEventType &&
         p.event.mEventType == kAudioUnitEvent_ParameterValueChange &&
         sameParameter(p.event.mArgument.mParameter, e.mArgument.mParameter);
}

AudioUnitParameterValue currentValue(const AudioUnitParameter& p) {
  AudioUnitParameterValue value = 0;
  if (p.mParameterID != kAUParameterListener_AnyParameter)
    AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value);
  return value;
}

// Any thread: logs the notification and queues it for the main thread.
OSStatus notify(AUListenerBase* sender, const AudioUnitEvent& event) {
  AURecordedNotification record{};
  record.event = event;
  if (event.mEventType == kAudioUnitEvent_ParameterValueChange)
    record.value = currentValue(event.mArgument.mParameter);

  ListenerState& s = state();
  s.log.add(record);
  const bool heard = s.listenerCount.load(std::memory_order_acquire) > 0;
  const AudioUnitParameter& parameter = event.mArgument.mParameter;
  if (event.mEventType == kAudioUnitEvent_BeginParameterChangeGesture) {
    // Nobody to hear it: its end then finds no open begin and reaches nobody either.
    if (!heard) return noErr;
    if (s.room.claim()) {
      if (s.endRoom.claim()) {
        // Recorded before it is queued, so that its end always finds it.
        if (s.gestures.queued(parameter)) {
          s.sent.push({sender, event, false});
          return noErr;
        }
        s.endRoom.giveBack();
      }
      s.room.giveBack();
    }
    s.gestures.dropped(parameter);
    s.droppedGestures.fetch_add(1, std::memory_order_relaxed);
    return noErr;
  }
  if (event.mEventType == kAudioUnitEvent_EndParameterChangeGesture) {
    switch (s.gestures.ended(parameter)) {
      case GestureTable::End::kQueued:
        s.sent.push({sender, event, true});
        return noErr;
      case GestureTable::End::kDropped:
        s.droppedGestures.fetch_add(1, std::memory_order_relaxed);
        return noErr;
      case GestureTable::End::kUnknown:
        break;
    }
    if (!heard) return noErr;
    if (s.room.claim())
      s.sent.push({sender, event, false});
    else
      s.droppedGestures.fetch_add(1, std::memory_order_relaxed);
    return noErr;
  }
  if (!heard) return noErr;
  if (s.room.claim())
    s.sent.push({sender, event, false});
  else
    s.overflow.add(sender, event);
  return noErr;
}

AUListenerBase::GestureKey gestureKey(const AudioUnitParameter& p) {
  return {p.mAudioUnit, p.mParameterID, p.mScope, p.mElement};
}

// Whether the listener takes the begins of the parameter an end is about.
bool hearsBegins(const AUListenerBase& l, const AudioUnitEvent& end) {
  AudioUnitEvent begin = end;
  begin.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
  return std::any_of(l.registrations.begin(), l.registrations.end(),
                     [&](const AUListenerBase::Registration& r) {
                       return registrationMatches(r, begin);
                     });
}

// Main thread, under the lock: hands each queued notification to the listeners whose
// registrations match it (every one but its sender).
void takeOne(ListenerState& s, const Sent& sent) {
  const AudioUnitEvent& event = sent.event;
  for (auto& l : s.listeners) {
    if (l.get() == sent.sender) continue;
    for (const auto& r : l->registrations) {
      if (!registrationMatches(r, event)) continue;
      if (event.mEventType == kAudioUnitEvent_BeginParameterChangeGesture) {
        ++l->openGestures[gestureKey(event.mArgument.mParameter)];
      } else if (event.mEventType == kAudioUnitEvent_EndParameterChangeGesture) {
        // An end only after its begin: a listener that takes begins and was given none of this
        // parameter (it came before the listener, or was dropped) is not given the end either.
        if (hearsBegins(*l, event)) {
          auto open = l->openGestures.find(gestureKey(event.mArgument.mParameter));
          if (open == l->openGestures.end()) break;
          if (--open->second == 0) l->openGestures.erase(open);
        }
      } else if (std::any_of(s.pending.begin(), s.pending.end(), [&](const Pending& p) {
                   return samePending(p, l.get(), event);
                 })) {
        break;  // a value change already waiting for this listener and parameter stands for it
      }
      s.pending.push_back({l.get(), r.object, event, r.number});
      break;
    }
  }
}

// What a value or property change is about, for telling whether one already waits.
using ChangeKey = std::tuple<AUListenerBase*, AudioUnitEventType, AudioUnit, UInt32, AudioUnitScope,
                             AudioUnitElement>;
ChangeKey changeKey(AUListenerBase* listener, const AudioUnitEvent& e) {
  if (e.mEventType == kAudioUnitEvent_PropertyChange) {
    const AudioUnitProperty& p = e.mArgument.mProperty;
    return {listener, e.mEventType, p.mAudioUnit, p.mPropertyID, p.mScope, p.mElement};
  }
  const AudioUnitParameter& p = e.mArgument.mParameter;
  return {listener, e.mEventType, p.mAudioUnit, p.mParameterID, p.mScope, p.mElement};
}

// Main thread, under the lock: changes were kept past the overflow table without saying which,
// so every value and property change a listener listens to counts as changed (but those of the
// one sender that made them all), once.
void takeEverything(ListenerState& s, bool oneSender, AUListenerBase* sender) {
  std::set<ChangeKey> waiting;
  for (const Pending& p : s.pending) {
    const AudioUnitEventType type = p.event.mEventType;
    if (type == kAudioUnitEvent_ParameterValueChange || type == kAudioUnitEvent_PropertyChange)
      waiting.insert(changeKey(p.listener, p.event));
  }
  for (auto& l : s.listeners) {
    if (oneSender && l.get() == sender) continue;
    for (const auto& r : l->registrations) {
      const AudioUnitEventType type = r.event.mEventType;
      if (type != kAudioUnitEvent_ParameterValueChange && type != kAudioUnitEvent_PropertyChange)
        continue;
      if (waiting.insert(changeKey(l.get(), r.event)).second)
        s.pending.push_back({l.get(), r.object, r.event, r.number});
    }
  }
}

// Takes what the queue held when this began (a sender that never stops cannot hold the main
// thread), then the changes kept past a full queue.
void takeSent(ListenerState& s) {
  s.sent.drain(
      INT_MAX, 0,
      [&](const Sent& sent, uint64_t) {
        if (sent.keptRoom)
          s.endRoom.giveBack();
        else
          s.room.giveBack();
        takeOne(s, sent);
      },
      [](int, uint32_t, uint64_t) {});
  s.overflow.takeAll([&](const Sent& late) { takeOne(s, late); },
                     [&](bool oneSender, AUListenerBase* sender) {
                       takeEverything(s, oneSender, sender);
                     });
}

OSStatus addRegistration(AUListenerBase* listener, void* object, const AudioUnitEvent& event) {
  ListenerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!isLive(s, listener)) return paramErr;
  // What was sent before the registration is not for it.
  takeSent(s);
  listener->registrations.push_back({object, event, ++s.lastRegistration});
  return noErr;
}

OSStatus removeRegistration(AUListenerBase* listener, void* object, const AudioUnitEvent& event) {
  ListenerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!isLive(s, listener)) return paramErr;
  takeSent(s);
  auto& regs = listener->registrations;
  regs.erase(std::remove_if(regs.begin(), regs.end(),
                            [&](const AUListenerBase::Registration& r) {
                              return r.object == object &&
                                     r.event.mEventType == event.mEventType &&
                                     std::memcmp(&r.event.mArgument, &event.mArgument,
                                                 sizeof(event.mArgument)) == 0;
                            }),
             regs.end());
  return noErr;
}

AudioUnitEvent valueChangeEvent(const AudioUnitParameter& p) {
  AudioUnitEvent e{};
  e.mEventType = kAudioUnitEvent_ParameterValueChange;
  e.mArgument.mParameter = p;
  return e;
}

OSStatus createListener(AUParameterListenerProc pproc, AUEventListenerProc eproc, void* refCon,
                        Float32 interval, AUListenerBase** out) {
  if (!out || (!pproc && !eproc)) return paramErr;
  auto listener = std::make_unique<AUListenerBase>();
  listener->parameterProc = pproc;
  listener->eventProc = eproc;
  listener->refCon = refCon;
  listener->interval = interval > 0 ? interval : 0.0;
  ListenerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.calls.add(listener.get())) return memFullErr;
  takeSent(s);
  *out = listener.get();
  s.listeners.push_back(std::move(listener));
  s.listenerCount.fetch_add(1, std::memory_order_release);
  return noErr;
}

}  // namespace

extern "C" {

OSStatus AUListenerCreate(AUParameterListenerProc proc, void* refCon, AURunLoopRef, CFStringRef,
                          Float32 notificationInterval, AUParameterListenerRef* outListener) {
  return createListener(proc, nullptr, refCon, notificationInterval, outListener);
}

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, AURunLoopRef, CFStringRef,
                               Float32 notificationInterval, Float32,
                               AUEventListenerRef* outListener) {
  return createListener(nullptr, proc, userData, notificationInterval, outListener);
}

OSStatus AUListenerDispose(AUParameterListenerRef listener) {
  ListenerState& s = state();
  std::unique_ptr<AUListenerBase> gone;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find_if(s.listeners.begin(), s.listeners.end(),
                           [&](const auto& l) { return l.get() == listener; });
    if (it == s.listeners.end()) return paramErr;
    takeSent(s);
    s.pending.erase(std::remove_if(s.pending.begin(), s.pending.end(),
                                   [&](const Pending& p) { return p.listener == listener; }),
                    s.pending.end());
    for (auto m = s.lastDelivered.begin(); m != s.lastDelivered.end();) {
      m = std::get<0>(m->first) == listener ? s.lastDelivered.erase(m) : std::next(m);
    }
    gone = std::move(*it);
    s.listeners.erase(it);
    s.listenerCount.fetch_sub(1, std::memory_order_release);
  }
  // Outside the lock, which its callback may take: waits until no callback of it runs on
  // another thread. A delivery that read it before it left the list reads nothing of it after.
  s.calls.remove([&](AUListenerBase* l) { return l == listener; });
  return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object,
                                const AudioUnitParameter* parameter) {
  if (!parameter) return paramErr;
  return addRegistration(listener, object, valueChangeEvent(*parameter));
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object,
                                   const AudioUnitParameter* parameter) {
  if (!parameter) return paramErr;
  return removeRegistration(listener, object, valueChangeEvent(*parameter));
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object,
                                     const AudioUnitEvent* event) {
  if (!event || event->mEventType > kAudioUnitEvent_PropertyChange) return paramErr;
  return addRegistration(listener, object, *event);
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event) {
  if (!event) return paramErr;
  return removeRegistration(listener, object, *event);
}

OSStatus AUParameterSet(AUParameterListenerRef sendingListener, void*,
                        const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                        UInt32 bufferOffsetInFrames) {
  if (!parameter) return paramErr;
  const OSStatus result =
      AudioUnitSetParameter(parameter->mAudioUnit, parameter->mParameterID, parameter->mScope,
                            parameter->mElement, value, bufferOffsetInFrames);
  if (result != noErr) return result;
  return notify(sendingListener, valueChangeEvent(*parameter));
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void*,
                                   const AudioUnitParameter* parameter) {
  if (!parameter) return paramErr;
  return notify(sendingListener, valueChangeEvent(*parameter));
}

OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void*,
                               const AudioUnitEvent* event) {
  if (!event || event->mEventType > kAudioUnitEvent_PropertyChange) return paramErr;
  return notify(sendingListener, *event);
}

UInt32 AUListenerDeliverPending(Float64 nowSeconds) {
  ListenerState& s = state();
  std::vector<Pending> due;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    takeSent(s);
    std::vector<Pending> keep;
    for (const Pending& p : s.pending) {
      if (p.event.mEventType == kAudioUnitEvent_ParameterValueChange) {
        const AudioUnitParameter& par = p.event.mArgument.mParameter;
        const ParameterKey key{p.listener, par.mAudioUnit, par.mParameterID, par.mScope,
                               par.mElement};
        auto last = s.lastDelivered.find(key);
        if (last != s.lastDelivered.end() && nowSeconds - last->second < p.listener->interval) {
          keep.push_back(p);
          continue;
        }
        s.lastDelivered[key] = nowSeconds;
      }
      due.push_back(p);
    }
    s.pending.swap(keep);
  }
  UInt32 delivered = 0;
  for (const Pending& p : due) {
    AUParameterListenerProc pproc = nullptr;
    AUEventListenerProc eproc = nullptr;
    void* refCon = nullptr;
    {
      // A listener disposed, or a registration removed, since this round began (by an earlier
      // callback of it too) is skipped.
      std::lock_guard<std::mutex> lock(s.mutex);
      if (!isLive(s, p.listener)) continue;
      const auto& regs = p.listener->registrations;
      if (std::none_of(regs.begin(), regs.end(), [&](const AUListenerBase::Registration& r) {
            return r.number == p.registration;
          }))
        continue;
      pproc = p.listener->parameterProc;
      eproc = p.listener->eventProc;
      refCon = p.listener->refCon;
    }
    const bool isValue = p.event.mEventType == kAudioUnitEvent_ParameterValueChange;
    const AudioUnitParameterValue value = isValue ? currentValue(p.event.mArgument.mParameter) : 0;
    // Through the list: a disposal on another thread meanwhile either finds this call running
    // and waits, or came first and it is not made.
    if (s.calls.callOne([&](AUListenerBase* l) { return l == p.listener; },
                        [&](AUListenerBase*) {
                          if (pproc && isValue) pproc(refCon, p.object, &p.event.mArgument.mParameter, value);
                          if (eproc) eproc(refCon, p.object, &p.event, 0, value);
                        }))
      ++delivered;
  }
  return delivered;
}

UInt32 AUListenerDroppedGestureCount(void) {
  return state().droppedGestures.load(std::memory_order_relaxed);
}

UInt32 AUNotificationLogCount(void) {
  const UInt32 claimed = state().log.claimed.load(std::memory_order_acquire);
  return std::min<UInt32>(claimed, kAUNotificationLogCapacity);
}

Boolean AUNotificationLogGet(UInt32 index, AURecordedNotification* out) {
  NotificationLog& log = state().log;
  if (!out || index >= AUNotificationLogCount()) return false;
  if (!log.ready[index].load(std::memory_order_acquire)) return false;
  *out = log.records[index];
  return true;
}

void AUNotificationLogClear(void) {
  NotificationLog& log = state().log;
  const UInt32 count = AUNotificationLogCount();
  for (UInt32 i = 0; i < count; ++i) log.ready[i].store(false, std::memory_order_relaxed);
  log.claimed.store(0, std::memory_order_release);
}

}  // extern "C"
