// Parameter and event listeners: editors and hosts tell each other of parameter changes and
// gestures. Notifications are queued and delivered on the main loop (AUListenerDeliverPending),
// value changes coalesced to at most one per listener's interval per parameter.
#pragma once

#include <AudioUnit/AudioUnit.h>

typedef UInt32 AudioUnitEventType;
enum : AudioUnitEventType {
  kAudioUnitEvent_ParameterValueChange = 0,
  kAudioUnitEvent_BeginParameterChangeGesture = 1,
  kAudioUnitEvent_EndParameterChangeGesture = 2,
  kAudioUnitEvent_PropertyChange = 3,
};

// A parameter ID that stands for every parameter of the unit.
enum : AudioUnitParameterID { kAUParameterListener_AnyParameter = 0xFFFFFFFFu };

struct AudioUnitEvent {
  AudioUnitEventType mEventType;
  union {
    AudioUnitParameter mParameter;
    AudioUnitProperty mProperty;
  } mArgument;
};

struct AUListenerBase;
typedef AUListenerBase* AUParameterListenerRef;
typedef AUListenerBase* AUEventListenerRef;

// Run-loop arguments are accepted for the interface's sake: delivery is always on the thread
// that calls AUListenerDeliverPending (the main loop).
typedef CFRunLoopRef AURunLoopRef;

typedef void (*AUParameterListenerProc)(void* inRefCon, void* inObject,
                                        const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);
typedef void (*AUEventListenerProc)(void* inCallbackRefCon, void* inObject,
                                    const AudioUnitEvent* inEvent, UInt64 inEventHostTime,
                                    AudioUnitParameterValue inParameterValue);

extern "C" {

// ---- Listeners (main thread) ----
AT_API OSStatus AUListenerCreate(AUParameterListenerProc proc, void* refCon, AURunLoopRef runLoop,
                                 CFStringRef runLoopMode, Float32 notificationInterval,
                                 AUParameterListenerRef* outListener);
AT_API OSStatus AUListenerDispose(AUParameterListenerRef listener);
AT_API OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object,
                                       const AudioUnitParameter* parameter);
AT_API OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object,
                                          const AudioUnitParameter* parameter);

AT_API OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData,
                                      AURunLoopRef runLoop, CFStringRef runLoopMode,
                                      Float32 notificationInterval, Float32 valueChangeGranularity,
                                      AUEventListenerRef* outListener);
AT_API OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object,
                                            const AudioUnitEvent* event);
AT_API OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                               const AudioUnitEvent* event);

// ---- Notifications (any thread) ----
// Sets the parameter on the unit, then tells every listener but the sender.
AT_API OSStatus AUParameterSet(AUParameterListenerRef sendingListener, void* sendingObject,
                               const AudioUnitParameter* parameter,
                               AudioUnitParameterValue value, UInt32 bufferOffsetInFrames);
AT_API OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener,
                                          void* sendingObject,
                                          const AudioUnitParameter* parameter);
AT_API OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                                      const AudioUnitEvent* event);

}  // extern "C"
