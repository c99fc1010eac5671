/*
 * Routes a music device's component selectors and its MIDI notes to the virtual instrument and
 * note methods. The dispatcher checks the argument count, and for notes the initialized state,
 * before it unpacks the arguments; MIDI and SysEx selectors go on to AUMIDIBase, unknown ones to
 * AUBase. HandleNoteOn and HandleNoteOff end in the same StartNote and StopNote as the note
 * selectors, so one pair of overrides serves both routes.
 */
#include "platform/sdk/au/MusicDeviceBase.h"

MusicDeviceBase::MusicDeviceBase(AudioComponentInstance inInstance, UInt32 numInputs,
                                 UInt32 numOutputs, UInt32 numGroups, UInt32 numParts)
    : AUBase(inInstance, numInputs, numOutputs, numGroups, numParts), AUMIDIBase(this) {}

OSStatus MusicDeviceBase::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID,
                                    NoteInstanceID* outNoteInstanceID, UInt32,
                                    const MusicDeviceNoteParams& inParams) {
  // The cast drops the fraction, so pitch 60.5 gives instance 60. Two notes of equal pitch share
  // an id.
  if (outNoteInstanceID) *outNoteInstanceID = static_cast<NoteInstanceID>(inParams.mPitch);
  return noErr;
}

OSStatus MusicDeviceBase::HandleNoteOn(UInt8 inChannel, UInt8 inNoteNumber, UInt8 inVelocity,
                                       UInt32 inStartFrame) {
  MusicDeviceNoteParams params{};
  // Two values follow, pitch and velocity; no further controls are passed.
  params.argCount = 2;
  params.mPitch = inNoteNumber;
  params.mVelocity = inVelocity;
  NoteInstanceID id = 0;
  // The id is dropped here. HandleNoteOff passes the note number instead, so an override that
  // hands out other ids must still find a MIDI note by its number.
  return StartNote(kMusicNoteEvent_UseGroupInstrument, inChannel, &id, inStartFrame, params);
}

OSStatus MusicDeviceBase::HandleNoteOff(UInt8 inChannel, UInt8 inNoteNumber, UInt8,
                                        UInt32 inStartFrame) {
  return StopNote(inChannel, inNoteNumber, inStartFrame);
}

OSStatus MusicDeviceBase::ComponentEntryDispatch(ComponentParameters* params,
                                                 MusicDeviceBase* This) {
  const int n = ComponentParameterCount(params);
  switch (params->what) {
    case kMusicDeviceMIDIEventSelect:
    case kMusicDeviceSysExSelect:
      return AUMIDIBase::ComponentEntryDispatch(params, This);
    case kMusicDevicePrepareInstrumentSelect:
      // Arguments are indexed from 0, so n must exceed the highest index read: 1 here, 5 for
      // StartNote, which reads index 4.
      if (n < 1) return paramErr;
      return This->PrepareInstrument(ComponentParameterAt<MusicDeviceInstrumentID>(params, 0));
    case kMusicDeviceReleaseInstrumentSelect:
      if (n < 1) return paramErr;
      return This->ReleaseInstrument(ComponentParameterAt<MusicDeviceInstrumentID>(params, 0));
    case kMusicDeviceStartNoteSelect: {
      if (n < 5) return paramErr;
      if (!This->IsInitialized()) return kAudioUnitErr_Uninitialized;
      auto* noteParams = ComponentParameterAt<const MusicDeviceNoteParams*>(params, 4);
      // StartNote takes the parameters by reference, so null must be turned away before the
      // dereference.
      if (!noteParams) return paramErr;
      return This->StartNote(ComponentParameterAt<MusicDeviceInstrumentID>(params, 0),
                             ComponentParameterAt<MusicDeviceGroupID>(params, 1),
                             ComponentParameterAt<NoteInstanceID*>(params, 2),
                             ComponentParameterAt<UInt32>(params, 3), *noteParams);
    }
    case kMusicDeviceStopNoteSelect:
      if (n < 3) return paramErr;
      if (!This->IsInitialized()) return kAudioUnitErr_Uninitialized;
      return This->StopNote(ComponentParameterAt<MusicDeviceGroupID>(params, 0),
                            ComponentParameterAt<NoteInstanceID>(params, 1),
                            ComponentParameterAt<UInt32>(params, 2));
    case kComponentCanDoSelect:
      if (n < 1) return paramErr;
      // Lists the selectors that the outer switch serves; keep both in step when adding one. Other
      // queries go to AUBase with params unchanged.
      switch (ComponentParameterAt<SInt16>(params, 0)) {
        case kMusicDeviceMIDIEventSelect:
        case kMusicDeviceSysExSelect:
        case kMusicDevicePrepareInstrumentSelect:
        case kMusicDeviceReleaseInstrumentSelect:
        case kMusicDeviceStartNoteSelect:
        case kMusicDeviceStopNoteSelect:
          return 1;
        default:
          return AUBase::ComponentEntryDispatch(params, This);
      }
    default:
      return AUBase::ComponentEntryDispatch(params, This);
  }
}
