// Helpers for the Audio Unit tests: an owned unit, stereo render buffers, a constant input
// source and bundle registration.
#pragma once

#include <AudioToolbox/AudioToolboxStandIn.h>
#include <AudioUnit/AudioUnit.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace autest {

inline std::string bundlePath(const char* name) {
  return std::string(PLUGINS_BUNDLE_DIR) + "/" + name + ".bundle";
}

// Registers the bundle's components (once per process) and returns the first of type/subtype.
inline AudioComponent bundleComponent(const char* bundle, OSType type, OSType subtype) {
  UInt32 count = 0;
  AudioComponentRegisterBundle(bundlePath(bundle).c_str(), &count);
  AudioComponentDescription looking{type, subtype, FourCharCodeOf("Test"), 0, 0};
  return AudioComponentFindNext(nullptr, &looking);
}

inline AudioComponent testGain() {
  return bundleComponent("TestGainAU", kAudioUnitType_Effect, FourCharCodeOf("TGan"));
}

inline AudioComponent testSynth() {
  return bundleComponent("TestSynth", kAudioUnitType_MusicDevice, FourCharCodeOf("TSyn"));
}

// An open instance, closed with the object.
class Unit {
 public:
  explicit Unit(AudioComponent component) {
    EXPECT_NE(component, nullptr);
    if (component) {
      EXPECT_EQ(AudioComponentInstanceNew(component, &mUnit), noErr);
    }
  }
  ~Unit() {
    if (mUnit) AudioComponentInstanceDispose(mUnit);
  }
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
  operator AudioUnit() const { return mUnit; }

 private:
  AudioUnit mUnit = nullptr;
};

// Two non-interleaved float channels.
class StereoBuffers {
 public:
  explicit StereoBuffers(UInt32 frames)
      : mLeft(frames), mRight(frames), mStorage(3), mFrames(frames) {
    list().mNumberBuffers = 2;
    Point();
  }
  AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(mStorage.data()); }
  // Points the list at the buffers again (a unit may point it at its own).
  void Point() {
    list().mBuffers[0] = {1, mFrames * 4, mLeft.data()};
    list().mBuffers[1] = {1, mFrames * 4, mRight.data()};
  }
  const Float32* left() const { return static_cast<const Float32*>(
      reinterpret_cast<const AudioBufferList*>(mStorage.data())->mBuffers[0].mData); }
  const Float32* right() const { return static_cast<const Float32*>(
      reinterpret_cast<const AudioBufferList*>(mStorage.data())->mBuffers[1].mData); }

 private:
  std::vector<Float32> mLeft, mRight;
  std::vector<AudioBuffer> mStorage;
  UInt32 mFrames;
};

// A render callback that fills every input buffer with a constant.
inline OSStatus constantInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                              UInt32, UInt32 frames, AudioBufferList* io) {
  const Float32 value = *static_cast<const Float32*>(refCon);
  for (UInt32 b = 0; b < io->mNumberBuffers; ++b) {
    auto* data = static_cast<Float32*>(io->mBuffers[b].mData);
    for (UInt32 i = 0; i < frames; ++i) data[i] = value;
  }
  return noErr;
}

inline AudioTimeStamp timeStampAt(Float64 sample) {
  AudioTimeStamp ts{};
  ts.mSampleTime = sample;
  ts.mFlags = kAudioTimeStampSampleTimeValid;
  return ts;
}

inline OSStatus render(AudioUnit unit, StereoBuffers& buffers, UInt32 frames, Float64 sample = 0) {
  AudioUnitRenderActionFlags flags = 0;
  const AudioTimeStamp ts = timeStampAt(sample);
  buffers.Point();
  return AudioUnitRender(unit, &flags, &ts, 0, frames, &buffers.list());
}

// The gain fixture, initialised, rendering a constant input of `level` into its own buffers.
struct GainRig {
  Unit unit{testGain()};
  Float32 level = 1.0f;
  StereoBuffers buffers;

  explicit GainRig(UInt32 frames) : buffers(frames) {
    AURenderCallbackStruct input{&constantInput, &level};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &input, sizeof(input)),
              noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
  }
};

inline OSStatus setStreamFormat(AudioUnit unit, AudioUnitScope scope, Float64 rate,
                                UInt32 channels = 2) {
  AudioStreamBasicDescription f{};
  f.mSampleRate = rate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                   kAudioFormatFlagIsNonInterleaved;
  f.mBytesPerPacket = 4;
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = 4;
  f.mChannelsPerFrame = channels;
  f.mBitsPerChannel = 32;
  return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &f, sizeof(f));
}

}  // namespace autest
