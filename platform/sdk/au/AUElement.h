// An element of a scope: its parameter values and, for input and output elements, the stream
// format. Parameters are either indexed (ids 0..n-1, UseIndexedParameters) or created on first set.
#pragma once

#include "platform/sdk/au/CAStreamBasicDescription.h"

#include <AudioUnit/AudioUnit.h>

#include <atomic>
#include <map>
#include <memory>

class AUBase;

class AUElement {
 public:
  explicit AUElement(AUBase* audioUnit);
  virtual ~AUElement();
  AUElement(const AUElement&) = delete;
  AUElement& operator=(const AUElement&) = delete;

  AUBase* GetAudioUnit() const { return mAudioUnit; }

  // ---- Parameters (values are read and written from any thread) ----
  // Makes the parameter ids 0..numberOfParameters-1, all 0; values set before are dropped.
  void UseIndexedParameters(UInt32 numberOfParameters);
  UInt32 GetNumberOfParameters() const;
  // outList holds GetNumberOfParameters() entries.
  void GetParameterList(AudioUnitParameterID* outList) const;
  bool HasParameterID(AudioUnitParameterID id) const;
  // Throws kAudioUnitErr_InvalidParameter for an unknown id.
  AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const;
  // Indexed: throws kAudioUnitErr_InvalidParameter past the count; otherwise an unknown id is
  // created (main thread only, as creation is not safe against concurrent readers).
  void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);

  // ---- Stream format (main thread) ----
  const CAStreamBasicDescription& GetStreamFormat() const { return mStreamFormat; }
  virtual OSStatus SetStreamFormat(const CAStreamBasicDescription& format);

  // The element's name (retained); null when unnamed.
  CFStringRef GetName() const { return mName; }
  void SetName(CFStringRef name);

 private:
  AUBase* mAudioUnit;
  bool mIndexed = false;
  UInt32 mIndexedCount = 0;
  std::unique_ptr<std::atomic<AudioUnitParameterValue>[]> mIndexedValues;
  std::map<AudioUnitParameterID, std::atomic<AudioUnitParameterValue>> mMappedValues;
  CAStreamBasicDescription mStreamFormat;
  CFStringRef mName = nullptr;
};
