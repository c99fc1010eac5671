// Parameter and event listeners, the notification queue the main loop drains, and the
// notification log for tests.
#include <AudioToolbox/AudioToolboxStandIn.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

struct AUListenerBase {
  AUParameterListenerProc parameterProc = nullptr;
  AUEventListenerProc eventProc = nullptr;
  void* refCon = nullptr;
  Float64 interval = 0.0;
  struct Registration {
    void* object;
    AudioUnitEvent event;
  };
  std::vector<Registration> registrations;
};

namespace {

using ParameterKey = std::tuple<AUListenerBase*, AudioUnit, AudioUnitParameterID, AudioUnitScope,
                                AudioUnitElement>;

struct Pending {
  AUListenerBase* listener;
  void* object;
  AudioUnitEvent event;
};

struct ListenerState {
  std::mutex mutex;
  std::vector<std::unique_ptr<AUListenerBase>> listeners;
  std::vector<Pending> pending;
  std::map<ParameterKey, Float64> lastDelivered;
  std::vector<AURecordedNotification> log;
};

ListenerState& state() {
  static ListenerState* s = new ListenerState;  // never destroyed: notified from static teardown
  return *s;
}

bool isLive(ListenerState& s, AUListenerBase* listener) {
  return std::any_of(s.listeners.begin(), s.listeners.end(),
                     [&](const auto& l) { return l.get() == listener; });
}

bool sameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b) {
  return a.mAudioUnit == b.mAudioUnit && a.mScope == b.mScope && a.mElement == b.mElement &&
         a.mParameterID == b.mParameterID;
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

OSStatus notify(AUListenerBase* sender, const AudioUnitEvent& event) {
  AURecordedNotification record{};
  record.event = event;
  if (event.mEventType == kAudioUnitEvent_ParameterValueChange)
    record.value = currentValue(event.mArgument.mParameter);

  ListenerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.log.size() < kAUNotificationLogCapacity) s.log.push_back(record);
  for (auto& l : s.listeners) {
    if (l.get() == sender) continue;
    for (const auto& r : l->registrations) {
      if (!registrationMatches(r, event)) continue;
      // A value change already waiting for this listener and parameter stands for this one.
      const bool queued = std::any_of(s.pending.begin(), s.pending.end(), [&](const Pending& p) {
        return samePending(p, l.get(), event);
      });
      if (!queued) s.pending.push_back({l.get(), r.object, event});
      break;
    }
  }
  return noErr;
}

OSStatus addRegistration(AUListenerBase* listener, void* object, const AudioUnitEvent& event) {
  ListenerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!isLive(s, listener)) return paramErr;
  listener->registrations.push_back({object, event});
  return noErr;
}

OSStatus removeRegistration(AUListenerBase* listener, void* object, const AudioUnitEvent& event) {
  ListenerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!isLive(s, listener)) return paramErr;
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
  *out = listener.get();
  s.listeners.push_back(std::move(listener));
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
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = std::find_if(s.listeners.begin(), s.listeners.end(),
                         [&](const auto& l) { return l.get() == listener; });
  if (it == s.listeners.end()) return paramErr;
  s.pending.erase(std::remove_if(s.pending.begin(), s.pending.end(),
                                 [&](const Pending& p) { return p.listener == listener; }),
                  s.pending.end());
  for (auto m = s.lastDelivered.begin(); m != s.lastDelivered.end();) {
    m = std::get<0>(m->first) == listener ? s.lastDelivered.erase(m) : std::next(m);
  }
  s.listeners.erase(it);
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
      // A listener disposed by an earlier callback of this round is skipped.
      std::lock_guard<std::mutex> lock(s.mutex);
      if (!isLive(s, p.listener)) continue;
      pproc = p.listener->parameterProc;
      eproc = p.listener->eventProc;
      refCon = p.listener->refCon;
    }
    const bool isValue = p.event.mEventType == kAudioUnitEvent_ParameterValueChange;
    const AudioUnitParameterValue value = isValue ? currentValue(p.event.mArgument.mParameter) : 0;
    if (pproc && isValue) pproc(refCon, p.object, &p.event.mArgument.mParameter, value);
    if (eproc) eproc(refCon, p.object, &p.event, 0, value);
    ++delivered;
  }
  return delivered;
}

UInt32 AUNotificationLogCount(void) {
  ListenerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return static_cast<UInt32>(s.log.size());
}

Boolean AUNotificationLogGet(UInt32 index, AURecordedNotification* out) {
  ListenerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!out || index >= s.log.size()) return false;
  *out = s.log[index];
  return true;
}

void AUNotificationLogClear(void) {
  ListenerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.log.clear();
}

}  // extern "C"
