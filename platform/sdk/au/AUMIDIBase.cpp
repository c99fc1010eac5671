/*
 * Turns raw MIDI messages into calls on virtual handlers, whose defaults do nothing and return
 * noErr. An event goes from ComponentEntryDispatch to MIDIEvent, which checks and splits it, then
 * to HandleMidiEvent, which picks out notes and passes the rest to HandleNonNoteEvent.
 * System-exclusive data goes through SysEx to its handler unsplit. Both MIDIEvent and SysEx refuse
 * to work until the unit is initialised.
 */
#include "platform/sdk/au/AUMIDIBase.h"

#include <AudioUnit/MusicDevice.h>

namespace {

// Status bytes with the channel bits cleared, the form in which MIDIEvent passes them on.
enum : UInt8 {
  kNoteOff = 0x80,
  kNoteOn = 0x90,
  kPolyPressure = 0xA0,
  kControlChange = 0xB0,
  kProgramChange = 0xC0,
  kChannelPressure = 0xD0,
  kPitchWheel = 0xE0,
};

enum : UInt8 {
  kAllSoundOff = 120,
  kResetAllControllers = 121,
  kAllNotesOff = 123,
};

}  // namespace

OSStatus AUMIDIBase::MIDIEvent(UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                               UInt32 inOffsetSampleFrame) {
  if (!mAUBaseInstance->IsInitialized()) return kAudioUnitErr_Uninitialized;
  if ((inStatus & 0x80) == 0 || inStatus > 0xFF) return kAudio_ParamError;
  // For example, 0x93, 60, 100 becomes status 0x90 on channel 3 and ends in HandleNoteOn with note
  // 60 and velocity 100.
  const UInt8 status = static_cast<UInt8>(inStatus & 0xF0);
  const UInt8 channel = static_cast<UInt8>(inStatus & 0x0F);
  return HandleMidiEvent(status, channel, static_cast<UInt8>(inData1 & 0x7F),
                         static_cast<UInt8>(inData2 & 0x7F), inOffsetSampleFrame);
}

OSStatus AUMIDIBase::SysEx(const UInt8* inData, UInt32 inLength) {
  if (!mAUBaseInstance->IsInitialized()) return kAudioUnitErr_Uninitialized;
  return HandleSysEx(inData, inLength);
}

OSStatus AUMIDIBase::HandleMidiEvent(UInt8 inStatus, UInt8 inChannel, UInt8 inData1,
                                     UInt8 inData2, UInt32 inStartFrame) {
  if (inStatus == kNoteOn && inData2 > 0)
    return HandleNoteOn(inChannel, inData1, inData2, inStartFrame);
  // A note on gets this far only with velocity 0, which MIDI treats as a note off.
  if (inStatus == kNoteOff || inStatus == kNoteOn)
    return HandleNoteOff(inChannel, inData1, inData2, inStartFrame);
  return HandleNonNoteEvent(inStatus, inChannel, inData1, inData2, inStartFrame);
}

OSStatus AUMIDIBase::HandleNonNoteEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                                        UInt32 inStartFrame) {
  switch (status) {
    case kControlChange:
      // The three special cases drop the value and the frame offset, so their handlers cannot tell
      // where in the slice the event falls. Other controllers, 122 among them, keep both.
      switch (data1) {
        case kAllSoundOff:
          return HandleAllSoundOff(channel);
        case kResetAllControllers:
          return HandleResetAllControllers(channel);
        case kAllNotesOff:
          return HandleAllNotesOff(channel);
        default:
          return HandleControlChange(channel, data1, data2, inStartFrame);
      }
    case kPitchWheel:
      return HandlePitchWheel(channel, data1, data2, inStartFrame);
    case kProgramChange:
      return HandleProgramChange(channel, data1);
    case kChannelPressure:
      return HandleChannelPressure(channel, data1, inStartFrame);
    case kPolyPressure:
      return HandlePolyPressure(channel, data1, data2, inStartFrame);
    // System messages, 0xF0 once the low bits are masked off, end here and are accepted without
    // effect.
    default:
      return noErr;
  }
}

OSStatus AUMIDIBase::ComponentEntryDispatch(ComponentParameters* params, AUMIDIBase* This) {
  const int n = ComponentParameterCount(params);
  switch (params->what) {
    case kMusicDeviceMIDIEventSelect:
      if (n < 4) return paramErr;
      return This->MIDIEvent(ComponentParameterAt<UInt32>(params, 0),
                             ComponentParameterAt<UInt32>(params, 1),
                             ComponentParameterAt<UInt32>(params, 2),
                             ComponentParameterAt<UInt32>(params, 3));
    case kMusicDeviceSysExSelect: {
      if (n < 2) return paramErr;
      auto* data = ComponentParameterAt<const UInt8*>(params, 0);
      const auto length = ComponentParameterAt<UInt32>(params, 1);
      // Null data is let through with length 0, so a HandleSysEx override must check the length
      // before it reads.
      if (length > 0 && !data) return paramErr;
      return This->SysEx(data, length);
    }
    default:
      return badComponentSelector;
  }
}
