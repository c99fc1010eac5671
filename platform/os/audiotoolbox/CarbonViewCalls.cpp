// The host-side calls of a Carbon view component: arguments packed into the component parameter
// slots in the order of the call's parameters.
#include <AudioUnit/AudioUnitCarbonView.h>

extern "C" {

OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView inView, AudioUnit inAudioUnit,
                                   WindowRef inWindow, ControlRef inParentControl,
                                   const Float32Point* inLocation, const Float32Point* inSize,
                                   ControlRef* outControl) {
  // Only the instance and the pointers to location, size and result are checked; a null unit,
  // window or parent control is passed on for the component to judge.
  if (!inView || !inLocation || !inSize || !outControl) return paramErr;
  const intptr_t slots[] = {ComponentParameterSlot(inAudioUnit), ComponentParameterSlot(inWindow),
                            ComponentParameterSlot(inParentControl),
                            ComponentParameterSlot(inLocation), ComponentParameterSlot(inSize),
                            ComponentParameterSlot(outControl)};
  // The count must match the array and stay within the 8 slots callEntry accepts. A closed
  // instance gives badComponentInstance.
  return CallComponentDispatch(inView, kAudioUnitCarbonViewCreateSelect, slots, 6);
}

OSStatus AudioUnitCarbonViewSetEventListener(AudioUnitCarbonView inView,
                                             AudioUnitCarbonViewEventListener inCallback,
                                             void* inUserData) {
  if (!inView) return paramErr;
  // A null callback is passed through unchanged. The function pointer is cast directly to the
  // slot's integer type, and the component must read the slots back in this order.
  const intptr_t slots[] = {reinterpret_cast<intptr_t>(inCallback),
                            ComponentParameterSlot(inUserData)};
  return CallComponentDispatch(inView, kAudioUnitCarbonViewSetEventListenerSelect, slots, 2);
}

}  // extern "C"
