// MIDI handling for music devices: splits each event into status and channel and hands it to
// the handler of its kind. Called on the audio thread (or wherever the host sends MIDI).
#pragma once

#include "platform/sdk/au/AUBase.h"

class AUMIDIBase {
 public:
  explicit AUMIDIBase(AUBase* inBase) : mAUBaseInstance(inBase) {}
  virtual ~AUMIDIBase() = default;

  // The MIDI-event selector: kAudioUnitErr_Uninitialized before initialisation; data bytes are
  // masked to 7 bits; a byte below 0x80 is not a status (kAudio_ParamError).
  virtual OSStatus MIDIEvent(UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                             UInt32 inOffsetSampleFrame);
  virtual OSStatus SysEx(const UInt8* inData, UInt32 inLength);

  // Note on with velocity > 0 → HandleNoteOn; note off, or note on with velocity 0 →
  // HandleNoteOff; anything else → HandleNonNoteEvent.
  virtual OSStatus HandleMidiEvent(UInt8 inStatus, UInt8 inChannel, UInt8 inData1, UInt8 inData2,
                                   UInt32 inStartFrame);
  // Controllers 120, 121 and 123 → HandleAllSoundOff, HandleResetAllControllers,
  // HandleAllNotesOff; other controllers → HandleControlChange; then pitch wheel, program
  // change, channel and poly pressure to their handlers.
  virtual OSStatus HandleNonNoteEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                                      UInt32 inStartFrame);

  virtual OSStatus HandleNoteOn(UInt8 inChannel, UInt8 inNoteNumber, UInt8 inVelocity,
                                UInt32 inStartFrame) {
    return noErr;
  }
  virtual OSStatus HandleNoteOff(UInt8 inChannel, UInt8 inNoteNumber, UInt8 inVelocity,
                                 UInt32 inStartFrame) {
    return noErr;
  }
  virtual OSStatus HandleControlChange(UInt8 inChannel, UInt8 inController, UInt8 inValue,
                                       UInt32 inStartFrame) {
    return noErr;
  }
  // inPitch1 is the low 7 bits, inPitch2 the high 7 bits.
  virtual OSStatus HandlePitchWheel(UInt8 inChannel, UInt8 inPitch1, UInt8 inPitch2,
                                    UInt32 inStartFrame) {
    return noErr;
  }
  virtual OSStatus HandleChannelPressure(UInt8 inChannel, UInt8 inValue, UInt32 inStartFrame) {
    return noErr;
  }
  virtual OSStatus HandleProgramChange(UInt8 inChannel, UInt8 inValue) { return noErr; }
  virtual OSStatus HandlePolyPressure(UInt8 inChannel, UInt8 inKey, UInt8 inValue,
                                      UInt32 inStartFrame) {
    return noErr;
  }
  virtual OSStatus HandleResetAllControllers(UInt8 inChannel) { return noErr; }
  virtual OSStatus HandleAllNotesOff(UInt8 inChannel) { return noErr; }
  virtual OSStatus HandleAllSoundOff(UInt8 inChannel) { return noErr; }
  virtual OSStatus HandleSysEx(const UInt8* inData, UInt32 inLength) { return noErr; }

  // The MIDI-event and system-exclusive selectors; others give badComponentSelector.
  static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUMIDIBase* This);

 protected:
  AUBase* mAUBaseInstance;
};
