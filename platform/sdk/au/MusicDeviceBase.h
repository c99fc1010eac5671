// The base of music devices: an Audio Unit that takes MIDI, notes and instruments.
#pragma once

#include "platform/sdk/au/AUBase.h"
#include "platform/sdk/au/AUMIDIBase.h"

#include <AudioUnit/MusicDevice.h>

// The instrument argument of StartNote that means "the group's own instrument".
enum : MusicDeviceInstrumentID { kMusicNoteEvent_UseGroupInstrument = 0xFFFFFFFFu };

class MusicDeviceBase : public AUBase, public AUMIDIBase {
 public:
  MusicDeviceBase(AudioComponentInstance inInstance, UInt32 numInputs, UInt32 numOutputs,
                  UInt32 numGroups = 0, UInt32 numParts = 0);

  virtual OSStatus PrepareInstrument(MusicDeviceInstrumentID inInstrument) { return noErr; }
  virtual OSStatus ReleaseInstrument(MusicDeviceInstrumentID inInstrument) { return noErr; }
  // Default: no sound; *outNoteInstanceID (when given) receives the pitch.
  virtual OSStatus StartNote(MusicDeviceInstrumentID inInstrument, MusicDeviceGroupID inGroupID,
                             NoteInstanceID* outNoteInstanceID, UInt32 inOffsetSampleFrame,
                             const MusicDeviceNoteParams& inParams);
  virtual OSStatus StopNote(MusicDeviceGroupID inGroupID, NoteInstanceID inNoteInstanceID,
                            UInt32 inOffsetSampleFrame) {
    return noErr;
  }

  // MIDI notes become StartNote (group = channel, pitch and velocity) and StopNote (the note
  // number as the instance).
  OSStatus HandleNoteOn(UInt8 inChannel, UInt8 inNoteNumber, UInt8 inVelocity,
                        UInt32 inStartFrame) override;
  OSStatus HandleNoteOff(UInt8 inChannel, UInt8 inNoteNumber, UInt8 inVelocity,
                         UInt32 inStartFrame) override;

  // Music-device selectors, then the Audio Unit ones.
  static OSStatus ComponentEntryDispatch(ComponentParameters* params, MusicDeviceBase* This);
};
