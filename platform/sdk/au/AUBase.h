// The base of every Audio Unit: scopes and elements, parameters, the generic property dispatch,
// class-info state, stream formats, scheduled parameters, render and the host callbacks.
//
// Threads: property, parameter-info and state calls come from the main thread; Render,
// ScheduleParameters and the parameter get and set calls may come from the audio thread.
#pragma once

#include "platform/sdk/au/AUCallbackList.h"
#include "platform/sdk/au/AUIOElement.h"
#include "platform/sdk/au/AUScope.h"
#include "platform/sdk/au/CAStreamBasicDescription.h"
#include "platform/sdk/au/ComponentBase.h"

#include <AudioToolbox/AudioUnitUtilities.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

typedef std::vector<AudioUnitParameterEvent> ParameterEventList;

class AUBase : public ComponentBase {
 public:
  // Sample rates a stream format may carry, in Hz.
  static constexpr Float64 kMinSampleRate = 8000.0;
  static constexpr Float64 kMaxSampleRate = 192000.0;
  static constexpr UInt32 kDefaultMaxFramesPerSlice = 1156;

  AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
         UInt32 numGroupElements = 0, UInt32 numPartElements = 0);
  ~AUBase() override;

  void PostConstructor() override;

  // Makes the elements of every scope (once; later calls do nothing).
  virtual void CreateElements();
  // Makes one element; the default gives AUInputElement, AUOutputElement or AUElement.
  virtual AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element);

  // ---- Life cycle ----
  virtual OSStatus Initialize() { return noErr; }
  virtual void Cleanup() {}
  virtual OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) { return noErr; }
  bool IsInitialized() const { return mInitialized; }

  // ---- Properties: the subclass answers first; -10879 falls back to the generic dispatch ----
  virtual OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, UInt32& outDataSize,
                                   Boolean& outWritable);
  virtual OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, void* outData);
  virtual OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
  virtual OSStatus RemovePropertyValue(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                       AudioUnitElement inElement);
  // Tells the property listeners of a change (main thread).
  void PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope,
                       AudioUnitElement inElement);

  // ---- Parameters ----
  virtual OSStatus GetParameterList(AudioUnitScope inScope, AudioUnitParameterID* outParameterList,
                                    UInt32& outNumParameters);
  // Default: kAudioUnitErr_InvalidParameter.
  virtual OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                    AudioUnitParameterInfo& outParameterInfo);
  virtual OSStatus GetParameterValueStrings(AudioUnitScope inScope,
                                            AudioUnitParameterID inParameterID,
                                            CFArrayRef* outStrings);
  virtual OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                AudioUnitElement inElement, AudioUnitParameterValue& outValue);
  virtual OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                UInt32 inBufferOffsetInFrames);
  // Keeps the events for this render and sets each immediate one through SetParameter. Values
  // are clamped to the range GetParameterInfo gives (NaN to the minimum); a non-finite value of
  // a parameter without a range refuses the whole list (kAudio_ParamError).
  virtual OSStatus ScheduleParameter(const AudioUnitParameterEvent* inParameterEvent,
                                     UInt32 inNumEvents);

  // ---- State ----
  // The class-info dictionary: "version" 0, "type", "subtype", "manufacturer", "name" and
  // "data" (the global parameter values, big-endian). The caller releases *outData.
  virtual OSStatus SaveState(CFPropertyListRef* outData);
  // Refuses (kAudioUnitErr_InvalidPropertyValue, nothing changed) what is not such a dictionary
  // of this component.
  virtual OSStatus RestoreState(CFPropertyListRef inData);
  // The global element's values such a dictionary holds, each brought into its parameter's
  // range, read without changing anything; RestoreState's error for a dictionary it refuses.
  typedef std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> ClassInfoValues;
  OSStatus ParseClassInfo(CFPropertyListRef inData, ClassInfoValues& outValues);

  // ---- Presets ----
  // A CFArray of AUPreset* the unit keeps alive; the caller releases the array.
  virtual OSStatus GetPresets(CFArrayRef* outData) const;
  virtual OSStatus NewFactoryPresetSet(const AUPreset& inNewFactoryPreset);
  // Makes the preset the current one (its name is retained).
  bool SetAFactoryPresetAsCurrent(const AUPreset& inPreset);
  const AUPreset& GetCurrentPreset() const { return mCurrentPreset; }

  // ---- Formats and buses ----
  virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
  virtual bool ValidFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                           const CAStreamBasicDescription& inNewFormat);
  virtual OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                      const CAStreamBasicDescription& inPrevFormat,
                                      const CAStreamBasicDescription& inNewFormat);
  virtual const CAStreamBasicDescription& GetStreamFormat(AudioUnitScope inScope,
                                                          AudioUnitElement inElement);
  // Channel configurations the unit supports; 0 means any. *outInfo stays valid while the unit
  // lives.
  virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo);
  virtual bool BusCountWritable(AudioUnitScope inScope) { return false; }
  virtual OSStatus SetBusCount(AudioUnitScope inScope, UInt32 inCount);
  virtual OSStatus SetConnection(const AudioUnitConnection& inConnection);
  virtual OSStatus SetInputCallback(UInt32 inPropertyID, AudioUnitElement inElement,
                                    AURenderCallback inProc, void* inRefCon);
  virtual void SetMaxFramesPerSlice(UInt32 nFrames);
  UInt32 GetMaxFramesPerSlice() const { return mMaxFramesPerSlice; }

  // ---- Timing ----
  virtual Float64 GetLatency() { return 0.0; }
  virtual Float64 GetTailTime() { return 0.0; }
  virtual bool SupportsTail() { return false; }
  virtual Float64 GetRampUpTime() { return 0.0; }
  virtual bool SupportsRampAndTail() { return false; }
  virtual bool CanScheduleParameters() const { return true; }

  // ---- User interface ----
  virtual int GetNumCustomUIComponents() { return 0; }
  virtual void GetUIComponentDescs(ComponentDescription* inDescArray) {}

  // ---- Render ----
  // Checks initialisation, the bus and the frame count, hands the output element the caller's
  // buffers (or the caller its own), calls Render between the render notifications, then drops
  // this render's scheduled parameter events.
  OSStatus DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList& ioData);
  virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags,
                          const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames);
  // Walks the frames in slices bounded by the scheduled events, applying each event's value to
  // its element at its offset and calling ProcessScheduledSlice for every slice.
  bool ProcessForScheduledParams(ParameterEventList& inParamList, UInt32 inFramesToProcess,
                                 void* inUserData);
  virtual OSStatus ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                         UInt32 inSliceFramesToProcess,
                                         UInt32 inTotalBufferFrames);
  // The walk's every write of a scheduled value into an element: the value inEvent gives its
  // parameter for the slice that begins at inFrame; after the last slice, the event's end value
  // with inFrame at its end; before the first slice, for an event that begins later, the value
  // its parameter had before it was scheduled, with inFrame 0. The default stores the value.
  virtual void SetScheduledParameterValue(AUElement& inElement,
                                          const AudioUnitParameterEvent& inEvent,
                                          AudioUnitParameterValue inValue, UInt32 inFrame);
  // True when the host scheduled parameter events for the current render.
  bool HasScheduledParameters() const { return !mParamList.empty(); }

  // ---- Scopes and elements ----
  AUScope& GetScope(AudioUnitScope inScope);  // throws kAudioUnitErr_InvalidScope
  AUElement* GetElement(AudioUnitScope inScope, AudioUnitElement inElement);  // may be null
  AUElement* SafeGetElement(AudioUnitScope inScope, AudioUnitElement inElement);
  // The global element, holder of the unit's parameters.
  AUElement* Globals() { return mGlobal.GetElement(0); }
  AUScope& GlobalScope() { return mGlobal; }
  AUScope& Inputs() { return mInputs; }
  AUScope& Outputs() { return mOutputs; }
  AUInputElement* GetInput(AudioUnitElement inElement);
  AUOutputElement* GetOutput(AudioUnitElement inElement);
  bool HasInput(AudioUnitElement inElement) { return inElement < mInputs.GetNumberOfElements(); }

  // ---- Host callbacks (audio thread; kAudioUnitErr_CannotDoInCurrentContext without one) ----
  OSStatus CallHostBeatAndTempo(Float64* outCurrentBeat, Float64* outCurrentTempo);
  OSStatus CallHostMusicalTimeLocation(UInt32* outDeltaSampleOffsetToNextBeat,
                                       Float32* outTimeSig_Numerator,
                                       UInt32* outTimeSig_Denominator,
                                       Float64* outCurrentMeasureDownBeat);
  OSStatus CallHostTransportState(Boolean* outIsPlaying, Boolean* outTransportStateChanged,
                                  Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                  Float64* outCycleStartBeat, Float64* outCycleEndBeat);

  // ---- Dispatch of the Audio Unit selectors ----
  static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* This);
  OSStatus DoInitialize();
  void DoCleanup();
  OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, UInt32& outDataSize,
                                   Boolean& outWritable);
  OSStatus DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, void* outData, UInt32& ioDataSize);
  OSStatus DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
  OSStatus AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                               void* inUserData);
  OSStatus RemovePropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                  void* inUserData, bool matchUserData);
  OSStatus AddRenderNotification(AURenderCallback inProc, void* inRefCon);
  OSStatus RemoveRenderNotification(AURenderCallback inProc, void* inRefCon);

 protected:
  // The range GetParameterInfo gives a parameter; false when it gives none. For the global scope
  // the ranges are read once at initialisation (main thread), so the audio thread, where hosts
  // schedule parameters, neither asks the subclass nor allocates.
  bool GetParameterRange(AudioUnitScope inScope, AudioUnitElement inElement,
                         AudioUnitParameterID inID, AudioUnitParameterValue& outMin,
                         AudioUnitParameterValue& outMax);
  // Reads the global parameters' ranges again (main thread; done by DoInitialize).
  void CacheParameterRanges();
  // Reallocates the buffers of every input and output element for the maximum slice.
  void ReallocateBuffers();
  // Channel configuration check at initialisation: kAudioUnitErr_FormatNotSupported when the
  // elements' channel counts match none of SupportedNumChannels.
  OSStatus CheckChannelConfiguration();

  HostCallbackInfo mHostCallbackInfo{};
  ParameterEventList mParamList;
  bool mProcessesInPlace = false;

 private:
  // The generic answers, split by group (AUBaseProperties.cpp).
  OSStatus GenericPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, UInt32& outDataSize,
                               Boolean& outWritable);
  OSStatus GenericGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData);
  OSStatus GenericSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
  OSStatus SetStreamFormatProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                   const CAStreamBasicDescription& format);

  // Property listeners and render notifications: fixed slots that PropertyChanged and the render
  // walk without a lock; a removal, also from inside a callback, clears the slot at once and
  // waits until no call of it still runs on another thread (AUCallbackList.h says the one
  // exception). Adding is serialised by a mutex.
  static constexpr int kMaxPropertyListeners = 32;
  static constexpr int kMaxRenderNotifications = 32;
  // Calls the render notifications with ioActionFlags | phase (audio thread).
  void CallRenderNotifications(AudioUnitRenderActionFlags ioActionFlags,
                               AudioUnitRenderActionFlags phase,
                               const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                               UInt32 inNumberFrames, AudioBufferList& ioData);

  AUScope mGlobal;
  AUScope mInputs;
  AUScope mOutputs;
  AUScope mGroups;
  AUScope mParts;
  UInt32 mInitialInputs;
  UInt32 mInitialOutputs;
  UInt32 mInitialGroups;
  UInt32 mInitialParts;
  bool mElementsCreated = false;
  bool mInitialized = false;
  UInt32 mMaxFramesPerSlice = kDefaultMaxFramesPerSlice;
  AUPreset mCurrentPreset{-1, nullptr};
  struct ParameterRange {
    AudioUnitParameterID id;
    AudioUnitParameterValue min, max;
  };
  // The global parameters' ranges by id (sorted), valid once mRangesCached is set.
  std::vector<ParameterRange> mGlobalRanges;
  bool mRangesCached = false;
  // Values the scheduled events replaced, so the slices before an event keep the old value.
  std::vector<AudioUnitParameterValue> mParamPrevious;
  std::mutex mListenerMutex;  // serialises adding
  AUCallbackList<AudioUnitPropertyListenerProc, kMaxPropertyListeners> mPropertyListeners;
  std::mutex mRenderNotifyMutex;  // serialises adding
  AUCallbackList<AURenderCallback, kMaxRenderNotifications> mRenderNotifications;
};
