// The Carbon view component interface: its type, selectors and event listener. The create call
// takes Carbon windows and controls, so it is declared with the Carbon stand-in.
#pragma once

#include <AudioUnit/AudioUnitProperties.h>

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
