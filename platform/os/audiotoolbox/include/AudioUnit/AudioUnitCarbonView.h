// The Carbon view component interface: its type, selectors, event listener and the host-side
// calls. A view is a component of type 'auvw' that a unit names in its UI component list; the
// host opens it and asks it to build its controls in a pane of the host's Carbon window.
#pragma once

#include <AudioUnit/AudioUnitProperties.h>
#include <Carbon/CarbonEvents.h>

typedef ComponentInstance AudioUnitCarbonView;

enum : SInt16 {
  kAudioUnitCarbonViewCreateSelect = 0x0101,
  kAudioUnitCarbonViewSetEventListenerSelect = 0x0102,
};

typedef SInt32 AudioUnitCarbonViewEventID;
enum : AudioUnitCarbonViewEventID {
  kAudioUnitCarbonViewEvent_MouseDownInControl = 0,
  kAudioUnitCarbonViewEvent_MouseUpInControl = 1,
};

typedef void (*AudioUnitCarbonViewEventListener)(void* inUserData, AudioUnitCarbonView inView,
                                                 const AudioUnitParameter* inParameter,
                                                 AudioUnitCarbonViewEventID inEvent,
                                                 const void* inEventParam);

struct Float32Point {
  Float32 x;
  Float32 y;
};

extern "C" {

// Main thread. Builds the view for inAudioUnit in inWindow under inParentControl, at inLocation
// (in the parent's coordinates), inSize being the host's suggestion; *outControl receives the
// view's pane, sized to what the view needs.
AT_API OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView inView, AudioUnit inAudioUnit,
                                          WindowRef inWindow, ControlRef inParentControl,
                                          const Float32Point* inLocation,
                                          const Float32Point* inSize, ControlRef* outControl);
AT_API OSStatus AudioUnitCarbonViewSetEventListener(AudioUnitCarbonView inView,
                                                    AudioUnitCarbonViewEventListener inCallback,
                                                    void* inUserData);

}  // extern "C"
