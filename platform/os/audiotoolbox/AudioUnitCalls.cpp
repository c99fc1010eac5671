// The host-side Audio Unit and music-device calls: each packs its arguments into the component
// parameter slots, in the order of its parameters, and calls the unit's entry.
#include <AudioUnit/AudioUnit.h>

namespace {

// Refuses a null unit, then turns each argument into one slot and dispatches the selector with the
// slots and their count. Argument order in the callers is therefore the slot order the unit sees.
// For a call with id, scope and element, the array is {0, id, scope, element} and the count is 3.
template <typename... Args>
OSStatus call(ComponentInstance unit, SInt16 what, Args... args) {
  if (!unit) return paramErr;
  // The leading 0 keeps the array from being empty when a call has no arguments; slots + 1 skips
  // it, so the unit never sees it.
  const intptr_t slots[] = {0, ComponentParameterSlot(args)...};
  return CallComponentDispatch(unit, what, slots + 1, static_cast<int>(sizeof...(Args)));
}

}  // namespace

extern "C" {

OSStatus AudioUnitInitialize(AudioUnit unit) { return call(unit, kAudioUnitInitializeSelect); }

OSStatus AudioUnitUninitialize(AudioUnit unit) {
  return call(unit, kAudioUnitUninitializeSelect);
}

// Both output pointers go to the unit unchecked, so whether either may be null is for the unit to
// decide.
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outDataSize,
                                  Boolean* outWritable) {
  return call(unit, kAudioUnitGetPropertyInfoSelect, id, scope, element, outDataSize,
              outWritable);
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioDataSize) {
  // The size is both read and written by the call, so it is required here; outData may be null and
  // is passed on.
  if (!ioDataSize) return paramErr;
  return call(unit, kAudioUnitGetPropertySelect, id, scope, element, outData, ioDataSize);
}

// The size goes by value here, unlike in AudioUnitGetProperty, and a null inData is passed on with
// it.
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, UInt32 inDataSize) {
  return call(unit, kAudioUnitSetPropertySelect, id, scope, element, inData, inDataSize);
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue) {
  if (!outValue) return paramErr;
  return call(unit, kAudioUnitGetParameterSelect, id, scope, element, outValue);
}

// The value is a float among integers; each argument keeps its own type until
// ComponentParameterSlot converts it, so changing a parameter's type here can change its slot.
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               UInt32 bufferOffsetInFrames) {
  return call(unit, kAudioUnitSetParameterSelect, id, scope, element, value,
              bufferOffsetInFrames);
}

// There is no id in this call, so the scope takes the first slot.
OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
  return call(unit, kAudioUnitResetSelect, scope, element);
}

OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                      AudioUnitPropertyListenerProc proc, void* userData) {
  return call(unit, kAudioUnitAddPropertyListenerSelect, id, proc, userData);
}

// Names the listener by property and proc alone. When one proc was added with several userData
// values, the variant below can tell them apart.
OSStatus AudioUnitRemovePropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                         AudioUnitPropertyListenerProc proc) {
  return call(unit, kAudioUnitRemovePropertyListenerSelect, id, proc);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc,
                                                     void* userData) {
  return call(unit, kAudioUnitRemovePropertyListenerWithUserDataSelect, id, proc, userData);
}

// Five arguments follow the unit, and none is checked here; the flags, time stamp and buffer list
// reach the unit as the caller's own pointers.
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData) {
  return call(unit, kAudioUnitRenderSelect, ioActionFlags, inTimeStamp, inOutputBusNumber,
              inNumberFrames, ioData);
}

OSStatus AudioUnitAddRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData) {
  return call(unit, kAudioUnitAddRenderNotifySelect, proc, userData);
}

// Takes the same proc and userData pair that was given to AudioUnitAddRenderNotify.
OSStatus AudioUnitRemoveRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData) {
  return call(unit, kAudioUnitRemoveRenderNotifySelect, proc, userData);
}

OSStatus AudioUnitScheduleParameters(AudioUnit unit, const AudioUnitParameterEvent* events,
                                     UInt32 numEvents) {
  // An empty list may have a null pointer: 0 events with null goes through, 3 events with null is
  // refused.
  if (numEvents > 0 && !events) return paramErr;
  return call(unit, kAudioUnitScheduleParametersSelect, events, numEvents);
}

// Status and data bytes travel as separate 32-bit slots, not packed into one word, and their
// ranges are not checked here.
OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                              UInt32 inOffsetSampleFrame) {
  return call(unit, kMusicDeviceMIDIEventSelect, inStatus, inData1, inData2, inOffsetSampleFrame);
}

OSStatus MusicDeviceSysEx(AudioUnit unit, const UInt8* inData, UInt32 inLength) {
  // Null data is accepted only with a length of 0, as in AudioUnitScheduleParameters.
  if (inLength > 0 && !inData) return paramErr;
  return call(unit, kMusicDeviceSysExSelect, inData, inLength);
}

OSStatus MusicDevicePrepareInstrument(AudioUnit unit, MusicDeviceInstrumentID inInstrument) {
  return call(unit, kMusicDevicePrepareInstrumentSelect, inInstrument);
}

OSStatus MusicDeviceReleaseInstrument(AudioUnit unit, MusicDeviceInstrumentID inInstrument) {
  return call(unit, kMusicDeviceReleaseInstrumentSelect, inInstrument);
}

OSStatus MusicDeviceStartNote(AudioUnit unit, MusicDeviceInstrumentID inInstrument,
                              MusicDeviceGroupID inGroupID, NoteInstanceID* outNoteInstanceID,
                              UInt32 inOffsetSampleFrame, const MusicDeviceNoteParams* inParams) {
  // Only the note parameters are required here; outNoteInstanceID, which receives the id that
  // MusicDeviceStopNote takes, is passed on unchecked.
  if (!inParams) return paramErr;
  return call(unit, kMusicDeviceStartNoteSelect, inInstrument, inGroupID, outNoteInstanceID,
              inOffsetSampleFrame, inParams);
}

// Needs no instrument: the group and the note id identify the note.
OSStatus MusicDeviceStopNote(AudioUnit unit, MusicDeviceGroupID inGroupID,
                             NoteInstanceID inNoteInstanceID, UInt32 inOffsetSampleFrame) {
  return call(unit, kMusicDeviceStopNoteSelect, inGroupID, inNoteInstanceID, inOffsetSampleFrame);
}

// A null previous starts the search; passing each result back in continues it until null comes
// back.
AudioComponent AudioComponentFindNext(AudioComponent previous,
                                      const AudioComponentDescription* looking) {
  return FindNextComponent(previous, looking);
}

OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* outInstance) {
  return OpenAComponent(component, outInstance);
}

// A null instance skips the lookup and goes straight to CloseComponent, whose result is returned.
// A non-null handle that no longer belongs to a component is answered here and never reaches it.
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
  // The whole 32-bit result for a dead handle: CloseComponent's OSErr cannot hold it.
  if (instance && !GetComponentOfInstance(instance)) return badComponentInstance;
  return CloseComponent(instance);
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance) {
  return GetComponentOfInstance(instance);
}

OSStatus AudioComponentGetDescription(AudioComponent component,
                                      AudioComponentDescription* outDesc) {
  if (!outDesc) return paramErr;
  // Asks for the description only, so the remaining arguments are null and 0. A null component is
  // left for GetComponentInfo to judge.
  return GetComponentInfo(component, outDesc, nullptr, 0);
}

OSStatus AudioComponentGetVersion(AudioComponent component, UInt32* outVersion) {
  // Both pointers are checked up front because GetComponentVersion returns the version itself,
  // which leaves no separate status to pass on.
  if (!component || !outVersion) return paramErr;
  *outVersion = static_cast<UInt32>(GetComponentVersion(component));
  return noErr;
}

}  // extern "C"
