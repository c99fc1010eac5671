// A parameter of a unit, with its info fetched once: names, range and value access through the
// listener-aware set call.
#pragma once

#include <AudioToolbox/AudioUnitUtilities.h>

#include <string>

class CAAUParameter : public AudioUnitParameter {
 public:
  CAAUParameter();
  CAAUParameter(AudioUnit au, AudioUnitParameterID param, AudioUnitScope scope,
                AudioUnitElement element);
  CAAUParameter(const CAAUParameter& other);
  CAAUParameter& operator=(const CAAUParameter& other);
  ~CAAUParameter();

  // False when the unit gave no info for the parameter.
  bool HasInfo() const { return mHasInfo; }
  const AudioUnitParameterInfo& ParamInfo() const { return mParamInfo; }
  // The parameter's name (UTF-8), from its CF name when it has one.
  std::string GetName() const;

  AudioUnitParameterValue GetValue() const;
  // Sets the value and tells the listeners (all but the sender).
  OSStatus SetValue(AUParameterListenerRef sender, void* sendingObject,
                    AudioUnitParameterValue value) const;

 private:
  void FetchInfo();
  void ReleaseInfo();

  AudioUnitParameterInfo mParamInfo{};
  bool mHasInfo = false;
};
