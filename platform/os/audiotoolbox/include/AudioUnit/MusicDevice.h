// The music-device (instrument) interface: MIDI events, system exclusive data and notes.
#pragma once

#include <AudioUnit/AUComponent.h>

// Adds to the general Audio Unit interface the calls that make an instrument play, as MIDI events,
// system exclusive data or notes with their own parameters. MusicDeviceStartNote hands back a note
// ID, which the host keeps and passes to MusicDeviceStopNote with the same group. Frame offsets
// place an event inside the rendered buffer, and the selectors sit above the general ones.
typedef UInt32 MusicDeviceInstrumentID;
typedef UInt32 MusicDeviceGroupID;
typedef UInt32 NoteInstanceID;

struct MusicDeviceNoteParams {
  UInt32 argCount;  // 2: pitch and velocity
  Float32 mPitch;
  Float32 mVelocity;
  struct {
    AudioUnitParameterID mID;
    AudioUnitParameterValue mValue;
  } mControls[1];  // unused with argCount 2
};

// Music-device selectors.
enum : SInt16 {
  kMusicDeviceRange = 0x0100,
  kMusicDeviceMIDIEventSelect = 0x0101,
  kMusicDeviceSysExSelect = 0x0102,
  kMusicDevicePrepareInstrumentSelect = 0x0103,
  kMusicDeviceReleaseInstrumentSelect = 0x0104,
  kMusicDeviceStartNoteSelect = 0x0105,
  kMusicDeviceStopNoteSelect = 0x0106,
};

extern "C" {

// Sent before the render it belongs to: 0x90, 60, 100 at offset 128 starts middle C on the first
// channel 128 frames in.
AT_API OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 inStatus, UInt32 inData1,
                                     UInt32 inData2, UInt32 inOffsetSampleFrame);
AT_API OSStatus MusicDeviceSysEx(AudioUnit unit, const UInt8* inData, UInt32 inLength);
AT_API OSStatus MusicDevicePrepareInstrument(AudioUnit unit, MusicDeviceInstrumentID inInstrument);
AT_API OSStatus MusicDeviceReleaseInstrument(AudioUnit unit, MusicDeviceInstrumentID inInstrument);
AT_API OSStatus MusicDeviceStartNote(AudioUnit unit, MusicDeviceInstrumentID inInstrument,
                                     MusicDeviceGroupID inGroupID,
                                     NoteInstanceID* outNoteInstanceID,
                                     UInt32 inOffsetSampleFrame,
                                     const MusicDeviceNoteParams* inParams);
AT_API OSStatus MusicDeviceStopNote(AudioUnit unit, MusicDeviceGroupID inGroupID,
                                    NoteInstanceID inNoteInstanceID, UInt32 inOffsetSampleFrame);

}  // extern "C"
