// Audio Unit property IDs, parameter units and flags, and the property structures.
#pragma once

#include <AudioUnit/AUComponent.h>
#include <CoreFoundation/CoreFoundation.h>

// Property IDs, in numeric order.
enum : AudioUnitPropertyID {
  // The ID fixes the data type behind the untyped data pointer, so both sides have to agree on it:
  // 1 carries an AudioUnitConnection, 23 an AURenderCallbackStruct, 27 a HostCallbackInfo. The
  // numbers are part of the binary contract and must not shift.
  kAudioUnitProperty_ClassInfo = 0,
  kAudioUnitProperty_MakeConnection = 1,
  kAudioUnitProperty_SampleRate = 2,
  kAudioUnitProperty_ParameterList = 3,
  // The parameter ID travels in the element argument here, since the ID argument already holds the
  // property.
  kAudioUnitProperty_ParameterInfo = 4,
  kAudioUnitProperty_FastDispatch = 5,
  kAudioUnitProperty_CPULoad = 6,
  kAudioUnitProperty_StreamFormat = 8,
  kAudioUnitProperty_ElementCount = 11,
  kAudioUnitProperty_Latency = 12,
  // The value is an array of AUChannelInfo; its length is the byte size divided by 4, so 12 bytes
  // mean three entries.
  kAudioUnitProperty_SupportedNumChannels = 13,
  kAudioUnitProperty_MaximumFramesPerSlice = 14,
  kAudioUnitProperty_SetExternalBuffer = 15,
  kAudioUnitProperty_ParameterValueStrings = 16,
  kAudioUnitProperty_GetUIComponentList = 18,
  kAudioUnitProperty_AudioChannelLayout = 19,
  kAudioUnitProperty_TailTime = 20,
  kAudioUnitProperty_BypassEffect = 21,
  kAudioUnitProperty_LastRenderError = 22,
  kAudioUnitProperty_SetRenderCallback = 23,
  kAudioUnitProperty_FactoryPresets = 24,
  kAudioUnitProperty_ContextName = 25,
  kAudioUnitProperty_RenderQuality = 26,
  kAudioUnitProperty_HostCallbacks = 27,
  kAudioUnitProperty_CurrentPreset = 28,
  kAudioUnitProperty_InPlaceProcessing = 29,
  kAudioUnitProperty_ElementName = 30,
  kAudioUnitProperty_CocoaUI = 31,
  kAudioUnitProperty_SupportedChannelLayoutTags = 32,
  kAudioUnitProperty_ParameterStringFromValue = 33,
  kAudioUnitProperty_ParameterIDName = 34,
  kAudioUnitProperty_ParameterClumpName = 35,
  kAudioUnitProperty_PresentPreset = 36,
  kAudioUnitProperty_OfflineRender = 37,
  kAudioUnitProperty_ParameterValueFromString = 38,
  kAudioUnitProperty_IconLocation = 39,
  kAudioUnitProperty_PresentationLatency = 40,
  kAudioUnitProperty_DependentParameters = 45,
  kAudioUnitProperty_AUHostIdentifier = 46,
  kAudioUnitProperty_MIDIOutputCallbackInfo = 47,
  kAudioUnitProperty_MIDIOutputCallback = 48,
};

// Parameter units.
typedef UInt32 AudioUnitParameterUnit;
enum : AudioUnitParameterUnit {
  kAudioUnitParameterUnit_Generic = 0,
  kAudioUnitParameterUnit_Indexed = 1,
  kAudioUnitParameterUnit_Boolean = 2,
  kAudioUnitParameterUnit_Percent = 3,
  kAudioUnitParameterUnit_Seconds = 4,
  kAudioUnitParameterUnit_SampleFrames = 5,
  kAudioUnitParameterUnit_Phase = 6,
  kAudioUnitParameterUnit_Rate = 7,
  kAudioUnitParameterUnit_Hertz = 8,
  kAudioUnitParameterUnit_Cents = 9,
  kAudioUnitParameterUnit_RelativeSemiTones = 10,
  kAudioUnitParameterUnit_MIDINoteNumber = 11,
  kAudioUnitParameterUnit_MIDIController = 12,
  kAudioUnitParameterUnit_Decibels = 13,
  kAudioUnitParameterUnit_LinearGain = 14,
  kAudioUnitParameterUnit_Degrees = 15,
  kAudioUnitParameterUnit_EqualPowerCrossfade = 16,
  kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
  kAudioUnitParameterUnit_Pan = 18,
  kAudioUnitParameterUnit_Meters = 19,
  kAudioUnitParameterUnit_AbsoluteCents = 20,
  kAudioUnitParameterUnit_Octaves = 21,
  kAudioUnitParameterUnit_BPM = 22,
  kAudioUnitParameterUnit_Beats = 23,
  kAudioUnitParameterUnit_Milliseconds = 24,
  kAudioUnitParameterUnit_Ratio = 25,
  // Pairs with unitName in AudioUnitParameterInfo, which supplies the text to show.
  kAudioUnitParameterUnit_CustomUnit = 26,
};

// Parameter flags.
typedef UInt32 AudioUnitParameterOptions;
enum : AudioUnitParameterOptions {
  // Moves ownership: with this bit the receiver of the parameter info must release cfNameString,
  // and without it must not.
  kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
  kAudioUnitParameterFlag_OmitFromPresets = 1u << 13,
  kAudioUnitParameterFlag_PlotHistory = 1u << 14,
  kAudioUnitParameterFlag_MeterReadOnly = 1u << 15,
  // Equals 0x470000: a three-bit field in bits 16 to 18 plus the separate bit 22. The field holds
  // a number, not independent flags, so mask first and compare for equality. Testing
  // DisplaySquareRoot with a plain & would also hit DisplayCubed (3, binary 011) and
  // DisplayExponential (5, binary 101).
  kAudioUnitParameterFlag_DisplayMask = (7u << 16) | (1u << 22),
  kAudioUnitParameterFlag_DisplaySquareRoot = 1u << 16,
  kAudioUnitParameterFlag_DisplaySquared = 2u << 16,
  kAudioUnitParameterFlag_DisplayCubed = 3u << 16,
  kAudioUnitParameterFlag_DisplayCubeRoot = 4u << 16,
  kAudioUnitParameterFlag_DisplayExponential = 5u << 16,
  kAudioUnitParameterFlag_HasClump = 1u << 20,
  kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21,
  kAudioUnitParameterFlag_DisplayLogarithmic = 1u << 22,
  kAudioUnitParameterFlag_HasName = 1u << 22,
  kAudioUnitParameterFlag_IsHighResolution = 1u << 23,
  kAudioUnitParameterFlag_NonRealTime = 1u << 24,
  kAudioUnitParameterFlag_CanRamp = 1u << 25,
  kAudioUnitParameterFlag_ExpertMode = 1u << 26,
  // Says that cfNameString is filled; without it the host falls back on the char array name.
  kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
  kAudioUnitParameterFlag_IsGlobalMeta = 1u << 28,
  kAudioUnitParameterFlag_IsElementMeta = 1u << 29,
  kAudioUnitParameterFlag_IsReadable = 1u << 30,
  kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

struct AudioUnitConnection {
  // The destination unit is absent because it is the one the property is set on. By convention a
  // null source breaks the connection.
  AudioUnit sourceAudioUnit;
  UInt32 sourceOutputNumber;
  UInt32 destInputNumber;
};
static_assert(sizeof(AudioUnitConnection) == 16, "AudioUnitConnection layout");

struct AURenderCallbackStruct {
  AURenderCallback inputProc;
  void* inputProcRefCon;
};
static_assert(sizeof(AURenderCallbackStruct) == 16, "AURenderCallbackStruct layout");

// -1 on a side: any count; {-1, -1}: any count, the same on both sides.
struct AUChannelInfo {
  // {1, 2} means mono in and stereo out; a unit that also takes stereo in lists {2, 2} as a second
  // entry. The fields are signed so that -1 fits.
  SInt16 inChannels;
  SInt16 outChannels;
};
static_assert(sizeof(AUChannelInfo) == 4, "AUChannelInfo layout");

// Host callbacks: each may be null; a callback returns noErr when it filled its outputs.
typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* inHostUserData,
                                                        UInt32* outDeltaSampleOffsetToNextBeat,
                                                        Float32* outTimeSig_Numerator,
                                                        UInt32* outTimeSig_Denominator,
                                                        Float64* outCurrentMeasureDownBeat);
typedef OSStatus (*HostCallback_GetTransportState)(void* inHostUserData, Boolean* outIsPlaying,
                                                   Boolean* outTransportStateChanged,
                                                   Float64* outCurrentSampleInTimeLine,
                                                   Boolean* outIsCycling,
                                                   Float64* outCycleStartBeat,
                                                   Float64* outCycleEndBeat);
// Differs from the first version by outIsRecording in third place, which shifts the later outputs,
// so a proc of one type must not be cast to the other.
typedef OSStatus (*HostCallback_GetTransportState2)(void* inHostUserData, Boolean* outIsPlaying,
                                                    Boolean* outIsRecording,
                                                    Boolean* outTransportStateChanged,
                                                    Float64* outCurrentSampleInTimeLine,
                                                    Boolean* outIsCycling,
                                                    Float64* outCycleStartBeat,
                                                    Float64* outCycleEndBeat);

// Five 8-byte pointers make 40 bytes. hostUserData is the first argument for the four procs, and
// transportStateProc2 comes last, so the first 32 bytes are laid out the same without it.
struct HostCallbackInfo {
  void* hostUserData;
  HostCallback_GetBeatAndTempo beatAndTempoProc;
  HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
  HostCallback_GetTransportState transportStateProc;
  HostCallback_GetTransportState2 transportStateProc2;
};
static_assert(sizeof(HostCallbackInfo) == 40, "HostCallbackInfo layout");

// Alignment leaves 4 bytes unused after name and 4 after clumpID, so unitName sits at 56 and
// cfNameString at 72. flags ends at 100 and the struct is padded to 104. Reordering fields would
// break hosts and units built on this layout.
struct AudioUnitParameterInfo {
  char name[52];
  CFStringRef unitName;
  // Meaningful with kAudioUnitParameterFlag_HasClump set; property 35 gives the group's name.
  UInt32 clumpID;
  CFStringRef cfNameString;
  AudioUnitParameterUnit unit;
  AudioUnitParameterValue minValue;
  AudioUnitParameterValue maxValue;
  AudioUnitParameterValue defaultValue;
  AudioUnitParameterOptions flags;
};
static_assert(sizeof(AudioUnitParameterInfo) == 104, "AudioUnitParameterInfo layout");

struct AUPreset {
  // By convention factory presets count from 0 and user presets are negative, so the sign tells
  // them apart.
  SInt32 presetNumber;
  CFStringRef presetName;
};
static_assert(sizeof(AUPreset) == 16, "AUPreset layout");

// Property 33: the unit fills outString (the caller releases it); inValue null means the
// parameter's current value.
struct AudioUnitParameterStringFromValue {
  AudioUnitParameterID inParamID;
  const AudioUnitParameterValue* inValue;
  CFStringRef outString;
};
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24,
              "AudioUnitParameterStringFromValue layout");

// Property 38, the way back from text to number: the caller fills the parameter ID and the string,
// and the unit writes outValue. outValue ends at byte 20, and 8-byte alignment pads the struct to
// 24.
struct AudioUnitParameterValueFromString {
  AudioUnitParameterID inParamID;
  CFStringRef inString;
  AudioUnitParameterValue outValue;
};
static_assert(sizeof(AudioUnitParameterValueFromString) == 24,
              "AudioUnitParameterValueFromString layout");

// Bytes run from least to most significant. On a little-endian machine majorRev 2 and
// minorAndBugRev 0x13 with the rest 0 read as 0x02130000, so versions compare as integers.
struct AUNumVersion {
  UInt8 nonRelRev;
  UInt8 stage;
  UInt8 minorAndBugRev;
  UInt8 majorRev;
};

struct AUHostIdentifier {
  CFStringRef hostName;
  AUNumVersion hostVersion;
};
static_assert(sizeof(AUHostIdentifier) == 16, "AUHostIdentifier layout");

// A parameter or a property of one unit, as listeners name them.
struct AudioUnitParameter {
  // The fields end at byte 20 and 4 bytes of padding follow, so compare two of these field by
  // field; memcmp could differ on the padding.
  AudioUnit mAudioUnit;
  AudioUnitParameterID mParameterID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
};
static_assert(sizeof(AudioUnitParameter) == 24, "AudioUnitParameter layout");

// Both ID types are UInt32, so the compiler will not notice a parameter ID stored in mPropertyID.
struct AudioUnitProperty {
  AudioUnit mAudioUnit;
  AudioUnitPropertyID mPropertyID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
};
static_assert(sizeof(AudioUnitProperty) == 24, "AudioUnitProperty layout");

// Keys of the class-info dictionary (property 0, .aupreset files).
#define kAUPresetVersionKey "version"
// Type, subtype and manufacturer together name the component that saved the preset, so they let a
// reader check that it belongs to a given unit before applying it.
#define kAUPresetTypeKey "type"
#define kAUPresetSubtypeKey "subtype"
#define kAUPresetManufacturerKey "manufacturer"
// Holds the unit's own saved state, which a host stores and hands back without interpreting it.
#define kAUPresetDataKey "data"
#define kAUPresetNameKey "name"
