// The Audio Unit component interface: types, selectors, scopes, errors and the host-side calls.
#pragma once

#include <CoreAudio/CoreAudioTypes.h>
#include <CoreServices/Components.h>

// Gives hosts and audio units a common vocabulary. A unit is an ordinary component instance, so
// the unit types are plain aliases of the Component Manager's, and a host call such as
// AudioUnitRender reaches the unit's entry under a selector number. Properties and parameters are
// addressed by an ID, a scope and an element together. A host opens an instance, sets properties
// such as the stream format, initializes it and then renders; samples travel in AudioBufferList
// arguments, and failures come back as OSStatus codes.
typedef ComponentInstance AudioUnit;
typedef ComponentInstance AudioComponentInstance;
typedef Component AudioComponent;
typedef ComponentDescription AudioComponentDescription;

typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;
typedef UInt32 AudioUnitRenderActionFlags;

// Component types.
enum : OSType {
  // The first character lands in the high byte, so "auou" becomes 0x61756F75.
  kAudioUnitType_Output = FourCharCodeOf("auou"),
  kAudioUnitType_MusicDevice = FourCharCodeOf("aumu"),
  kAudioUnitType_MusicEffect = FourCharCodeOf("aumf"),
  kAudioUnitType_FormatConverter = FourCharCodeOf("aufc"),
  kAudioUnitType_Effect = FourCharCodeOf("aufx"),
  kAudioUnitType_Mixer = FourCharCodeOf("aumx"),
  kAudioUnitType_Panner = FourCharCodeOf("aupn"),
  kAudioUnitType_Generator = FourCharCodeOf("augn"),
  // A view component, not a unit that renders: it answers the Carbon view selectors, whose numbers
  // 0x0101 and 0x0102 also occur among the music-device selectors. The component type decides
  // which meaning applies.
  kAudioUnitCarbonViewComponentType = FourCharCodeOf("auvw"),
};

// Scopes.
enum : AudioUnitScope {
  kAudioUnitScope_Global = 0,
  kAudioUnitScope_Input = 1,
  kAudioUnitScope_Output = 2,
  kAudioUnitScope_Group = 3,
  kAudioUnitScope_Part = 4,
};

// Render action flags.
enum : AudioUnitRenderActionFlags {
  kAudioUnitRenderAction_PreRender = 1u << 2,
  kAudioUnitRenderAction_PostRender = 1u << 3,
  kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
};

// Errors.
enum : OSStatus {
  kAudioUnitErr_InvalidProperty = -10879,
  kAudioUnitErr_InvalidParameter = -10878,
  kAudioUnitErr_InvalidElement = -10877,
  kAudioUnitErr_NoConnection = -10876,
  kAudioUnitErr_FailedInitialization = -10875,
  kAudioUnitErr_TooManyFramesToProcess = -10874,
  kAudioUnitErr_InvalidFile = -10871,
  kAudioUnitErr_FormatNotSupported = -10868,
  kAudioUnitErr_Uninitialized = -10867,
  kAudioUnitErr_InvalidScope = -10866,
  kAudioUnitErr_PropertyNotWritable = -10865,
  kAudioUnitErr_CannotDoInCurrentContext = -10863,
  kAudioUnitErr_InvalidPropertyValue = -10851,
  kAudioUnitErr_PropertyNotInUse = -10850,
  kAudioUnitErr_Initialized = -10849,
  kAudioUnitErr_InvalidOfflineRender = -10848,
  kAudioUnitErr_Unauthorized = -10847,
  kAudio_ParamError = -50,
  kAudio_MemFullError = -108,
};

// Audio Unit selectors, in numeric order.
enum : SInt16 {
  // The numbers are the binary contract with compiled units, so gaps such as 8, 12 and 13 must not
  // be closed up. They are positive, which keeps them apart from the negative selectors for open,
  // close and version.
  kAudioUnitInitializeSelect = 1,
  kAudioUnitUninitializeSelect = 2,
  kAudioUnitGetPropertyInfoSelect = 3,
  kAudioUnitGetPropertySelect = 4,
  kAudioUnitSetPropertySelect = 5,
  kAudioUnitGetParameterSelect = 6,
  kAudioUnitSetParameterSelect = 7,
  kAudioUnitResetSelect = 9,
  kAudioUnitAddPropertyListenerSelect = 10,
  kAudioUnitRemovePropertyListenerSelect = 11,
  kAudioUnitRenderSelect = 14,
  kAudioUnitAddRenderNotifySelect = 15,
  kAudioUnitRemoveRenderNotifySelect = 16,
  kAudioUnitScheduleParametersSelect = 17,
  kAudioUnitRemovePropertyListenerWithUserDataSelect = 18,
};

// The callback says which property changed but carries no value, so a listener that needs the new
// one has to read it with AudioUnitGetProperty.
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit,
                                              AudioUnitPropertyID inID, AudioUnitScope inScope,
                                              AudioUnitElement inElement);

// One signature serves two jobs: supplying input samples through AURenderCallbackStruct, and
// observing renders through AudioUnitAddRenderNotify. A notify callback tells the two moments
// apart by the PreRender and PostRender bits in ioActionFlags.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                     UInt32 inNumberFrames, AudioBufferList* ioData);

// Scheduled parameter events.
enum : UInt32 {
  kParameterEvent_Immediate = 1,
  kParameterEvent_Ramped = 2,
};
typedef UInt32 AUParameterEventType;

struct AudioUnitParameterEvent {
  AudioUnitScope scope;
  AudioUnitElement element;
  AudioUnitParameterID parameter;
  AUParameterEventType eventType;
  // eventType decides which member is meaningful, 1 for immediate and 2 for ramp. They share
  // storage: immediate.value lies over ramp.durationInFrames, so reading the wrong one takes a
  // float's bits for a frame count.
  union {
    struct {
      // Signed, so a ramp can start before the current buffer: with -256 and a duration of 1024, a
      // linear ramp from 0 to 1 has reached 0.25 at frame 0.
      SInt32 startBufferOffset;
      UInt32 durationInFrames;
      AudioUnitParameterValue startValue;
      AudioUnitParameterValue endValue;
    } ramp;
    struct {
      UInt32 bufferOffset;
      AudioUnitParameterValue value;
    } immediate;
  } eventValues;
};
static_assert(sizeof(AudioUnitParameterEvent) == 32, "AudioUnitParameterEvent layout");

extern "C" {

// Host-side calls: each forwards to the unit's entry with the selector of the same name.
AT_API OSStatus AudioUnitInitialize(AudioUnit unit);
AT_API OSStatus AudioUnitUninitialize(AudioUnit unit);
AT_API OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id,
                                         AudioUnitScope scope, AudioUnitElement element,
                                         UInt32* outDataSize, Boolean* outWritable);
// With outData null, *ioDataSize receives the property's size.
AT_API OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, void* outData, UInt32* ioDataSize);
AT_API OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, const void* inData,
                                     UInt32 inDataSize);
AT_API OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                                      AudioUnitElement element, AudioUnitParameterValue* outValue);
// After the unit, the arguments fill slots 0 to 4. value sits in slot 3 as its bit pattern, 0.5 as
// 0x3F000000, so an entry has to read that slot as a Float32; an integer read would give
// 1056964608.
AT_API OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                                      AudioUnitElement element, AudioUnitParameterValue value,
                                      UInt32 bufferOffsetInFrames);
AT_API OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element);
AT_API OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                             AudioUnitPropertyListenerProc proc, void* userData);
// Without userData, two registrations of the same proc for one property cannot be told apart; the
// WithUserData variant can name a single one.
AT_API OSStatus AudioUnitRemovePropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                                AudioUnitPropertyListenerProc proc);
AT_API OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                            AudioUnitPropertyListenerProc proc,
                                                            void* userData);
// inNumberFrames must stay within the unit's MaximumFramesPerSlice property; a larger request is
// what kAudioUnitErr_TooManyFramesToProcess reports.
AT_API OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                UInt32 inNumberFrames, AudioBufferList* ioData);
AT_API OSStatus AudioUnitAddRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData);
AT_API OSStatus AudioUnitRemoveRenderNotify(AudioUnit unit, AURenderCallback proc,
                                            void* userData);
AT_API OSStatus AudioUnitScheduleParameters(AudioUnit unit, const AudioUnitParameterEvent* events,
                                            UInt32 numEvents);

// Modern spellings of the Component Manager calls.
AT_API AudioComponent AudioComponentFindNext(AudioComponent previous,
                                             const AudioComponentDescription* looking);
// The caller owns the new instance and ends it with AudioComponentInstanceDispose.
AT_API OSStatus AudioComponentInstanceNew(AudioComponent component,
                                          AudioComponentInstance* outInstance);
AT_API OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);
AT_API AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance);
AT_API OSStatus AudioComponentGetDescription(AudioComponent component,
                                             AudioComponentDescription* outDesc);
// The version goes out through the pointer because the return value carries a status, unlike
// GetComponentVersion, which returns the version itself.
AT_API OSStatus AudioComponentGetVersion(AudioComponent component, UInt32* outVersion);

}  // extern "C"
