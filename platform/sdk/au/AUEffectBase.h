// The base of effects: one input and one output element, input pulled at render, bypass, and
// processing by buffer lists (in slices between scheduled parameter events).
#pragma once

#include "platform/sdk/au/AUBase.h"

#include <atomic>
#include <vector>

class AUEffectBase : public AUBase {
 public:
  explicit AUEffectBase(AudioComponentInstance inInstance, bool inProcessesInPlace = true);

  // Refuses (kAudioUnitErr_FormatNotSupported) input and output channel counts that differ.
  OSStatus Initialize() override;

  // Bypass (property 21, UInt32, read and write).
  OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                           AudioUnitElement inElement, UInt32& outDataSize,
                           Boolean& outWritable) override;
  OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                       AudioUnitElement inElement, void* outData) override;
  OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                       AudioUnitElement inElement, const void* inData,
                       UInt32 inDataSize) override;

  // Pulls input element 0, then copies it through when bypassed, or calls ProcessBufferLists
  // (once, or per slice when parameters were scheduled).
  OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                  UInt32 inNumberFrames) override;
  // Default: copies the input to the output.
  virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                      const AudioBufferList& inBuffer,
                                      AudioBufferList& outBuffer, UInt32 inFramesToProcess);
  OSStatus ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                 UInt32 inSliceFramesToProcess,
                                 UInt32 inTotalBufferFrames) override;

  bool ShouldBypassEffect() const { return mBypassEffect.load(std::memory_order_relaxed); }
  virtual void SetBypassEffect(bool inFlag) { mBypassEffect.store(inFlag); }

  Float64 GetSampleRate() { return GetOutput(0)->GetStreamFormat().mSampleRate; }
  UInt32 GetNumberOfChannels() { return GetOutput(0)->GetStreamFormat().NumberChannels(); }

  // The global parameters by id.
  using AUBase::GetParameter;
  using AUBase::SetParameter;
  AudioUnitParameterValue GetParameter(AudioUnitParameterID inID) {
    return Globals()->GetParameter(inID);
  }
  void SetParameter(AudioUnitParameterID inID, AudioUnitParameterValue inValue) {
    Globals()->SetParameter(inID, inValue);
  }

 private:
  struct SliceContext {
    AudioUnitRenderActionFlags* flags;
    const AudioBufferList* input;
    AudioBufferList* output;
  };
  // Buffer lists that view one slice of the input and output (sized at initialisation).
  std::vector<AudioBuffer> mSliceInput;
  std::vector<AudioBuffer> mSliceOutput;
  std::atomic<bool> mBypassEffect{false};
};
