// The base of instruments: a music device with an output bus, no channel configurations, and an
// absolute sample counter that Render advances. Voice management is the subclass's own.
#pragma once

#include "platform/sdk/au/MusicDeviceBase.h"

class AUInstrumentBase : public MusicDeviceBase {
 public:
  AUInstrumentBase(AudioComponentInstance inInstance, UInt32 numInputs = 0,
                   UInt32 numOutputs = 1, UInt32 numGroups = 0, UInt32 numParts = 0);

  OSStatus Initialize() override { return noErr; }
  // The base checks, and an existing bus keeps its channel count.
  bool ValidFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                   const CAStreamBasicDescription& inNewFormat) override;
  UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
  // Silence on every output bus; advances the sample counter.
  OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                  UInt32 inNumberFrames) override;

  UInt64 GetAbsoluteSampleFrame() const { return mAbsoluteSampleFrame; }

 protected:
  UInt64 mAbsoluteSampleFrame = 0;
};

class AUMonotimbralInstrumentBase : public AUInstrumentBase {
 public:
  AUMonotimbralInstrumentBase(AudioComponentInstance inInstance, UInt32 numInputs = 0,
                              UInt32 numOutputs = 1, UInt32 numGroups = 0, UInt32 numParts = 0)
      : AUInstrumentBase(inInstance, numInputs, numOutputs, numGroups, numParts) {}
};
