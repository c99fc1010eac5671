// Helpers of the instrument tests: the instrument registered in-process, opened through the
// component API, with stereo or mono render buffers and measurements.
#pragma once

#include <AudioToolbox/AudioToolboxStandIn.h>
#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/MusicDevice.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "ParameterEvents.h"
#include "Racing.h"
#include "ulk/SignalMeasures.h"
#include "ulk/plugin/UlkBase.h"

namespace ulk::test {

inline Component ulkComponent() {
  static Component component = [] {
    ComponentDescription desc{kAudioUnitType_MusicDevice, FourCharCodeOf("QX71"), FourCharCodeOf("Qorv"), 0, 0};
    return RegisterComponentEntry(
        &desc, reinterpret_cast<ComponentRoutine>(&ulk::UlkBaseDispatch), "Qorv: UlkPoly", 65536);
  }();
  return component;
}

// An open, optionally initialised instrument, closed with the object.
class Instrument {
 public:
  explicit Instrument(bool initialize = true, Float64 rate = 44100, UInt32 channels = 2,
                      Component component = ulkComponent()) {
    EXPECT_EQ(OpenAComponent(component, &unit_), noErr);
    if (rate != 44100 || channels != 2) {
      EXPECT_EQ(setFormat(kAudioUnitScope_Output, rate, channels), noErr);
      EXPECT_EQ(setFormat(kAudioUnitScope_Input, rate, channels), noErr);
    }
    if (initialize) {
      EXPECT_EQ(AudioUnitInitialize(unit_), noErr);
    }
  }
  ~Instrument() {
    if (unit_) CloseComponent(unit_);
  }
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  operator AudioUnit() const { return unit_; }
  UlkBase& base() const { return *static_cast<UlkBase*>(GetComponentInstanceStorage(unit_)); }
  SynthEngine& engine() const { return base().engine(); }

  OSStatus setFormat(AudioUnitScope scope, Float64 rate, UInt32 channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, 0, &f, sizeof(f));
  }

  void set(AudioUnitParameterID id, float value) {
    EXPECT_EQ(AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, value, 0), noErr);
  }
  float get(AudioUnitParameterID id) const {
    AudioUnitParameterValue v = -1;
    EXPECT_EQ(AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &v), noErr);
    return v;
  }
  OSStatus preset(SInt32 number) {
    AUPreset p{number, nullptr};
    return AudioUnitSetProperty(unit_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &p,
                                sizeof(p));
  }
  OSStatus midi(UInt32 status, UInt32 d1, UInt32 d2, UInt32 offset = 0) {
    return MusicDeviceMIDIEvent(unit_, status, d1, d2, offset);
  }

  // Renders `frames` in blocks; the channels come back appended.
  struct Output {
    std::vector<float> left, right;
  };
  Output render(UInt32 frames, UInt32 block = 512, UInt32 channels = 2) {
    Output out;
    std::vector<float> l(block), r(block);
    std::vector<AudioBuffer> storage(3);
    auto& list = *reinterpret_cast<AudioBufferList*>(storage.data());
    for (UInt32 done = 0; done < frames;) {
      const UInt32 n = std::min(block, frames - done);
      list.mNumberBuffers = channels;
      list.mBuffers[0] = {1, n * 4, l.data()};
      list.mBuffers[1] = {1, n * 4, r.data()};
      AudioUnitRenderActionFlags flags = 0;
      AudioTimeStamp ts{};
      ts.mSampleTime = sampleTime_;
      ts.mFlags = kAudioTimeStampSampleTimeValid;
      EXPECT_EQ(AudioUnitRender(unit_, &flags, &ts, 0, n, &list), noErr);
      const auto* pl = static_cast<const float*>(list.mBuffers[0].mData);
      out.left.insert(out.left.end(), pl, pl + n);
      if (channels == 2) {
        const auto* pr = static_cast<const float*>(list.mBuffers[1].mData);
        out.right.insert(out.right.end(), pr, pr + n);
      }
      done += n;
      sampleTime_ += n;
    }
    return out;
  }

 private:
  AudioUnit unit_ = nullptr;
  Float64 sampleTime_ = 0;
};

// The spread of the output over its last half second after two seconds: 0 when nothing sounds
// (a constant offset of the output stage is no sound).
inline double tailSpread(Instrument& ulk) {
  const auto out = ulk.render(88200);
  const auto [lo, hi] = std::minmax_element(out.left.begin() + 66150, out.left.end());
  return double(*hi) - double(*lo);
}
constexpr double kSilent = 1e-5;

// Scheduled events, as a host sends them for the next render.
using test_events::immediateEvent;
using test_events::rampEvent;

// Tells when a render is under way: the render asks the host for the tempo once it has taken
// its MIDI, and again for every slice.
class RenderWatch {
 public:
  explicit RenderWatch(AudioUnit unit) {
    HostCallbackInfo host{};
    host.hostUserData = &underWay_;
    host.beatAndTempoProc = &beatAndTempo;
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &host,
                                   sizeof(host)),
              noErr);
  }
  // Before the render.
  void reset() { underWay_ = false; }
  // From another thread: whether the render is under way, and a wait until it is.
  bool underWay() const { return underWay_.load(); }
  void waitUntilUnderWay() const {
    if (!racing::awaitUntil([&] { return underWay_.load(); })) racing::failStuck("a render under way");
  }

 private:
  static OSStatus beatAndTempo(void* underWay, Float64* beat, Float64* tempo) {
    static_cast<std::atomic<bool>*>(underWay)->store(true);
    if (beat) *beat = 0;
    if (tempo) *tempo = 120;
    return noErr;
  }
  std::atomic<bool> underWay_{false};
};

// Runs `action` on a thread of its own beside `render` on this one, the two released together;
// with a watch, the action first waits until the render is under way.
inline void besideRender(RenderWatch* watch, const std::function<void()>& action,
                         const std::function<void()>& render) {
  if (watch) watch->reset();
  racing::Barrier start(2);
  std::thread other([&] {
    start.arrive();
    if (watch) watch->waitUntilUnderWay();
    action();
  });
  start.arrive();
  render();
  other.join();
}

// Binds controller 74 to "Cutoff" by learning, then switches learning off again.
inline void learnCutoffOnController74(Instrument& ulk) {
  ulk.set(46, 1.0f);
  ulk.set(12, 0.5f);
  ulk.midi(0xB0, 74, 64);
  ulk.render(64);
  ulk.set(46, 0.0f);
}

// The instrument's state as the host saves it (the caller releases it), and a restore.
inline CFPropertyListRef saveState(AudioUnit unit) {
  CFPropertyListRef state = nullptr;
  UInt32 size = sizeof(state);
  EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size),
            noErr);
  return state;
}

inline OSStatus restoreState(AudioUnit unit, CFPropertyListRef state) {
  return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                              sizeof(state));
}

// The controller map as the host saves it with the state.
inline std::vector<uint8_t> savedMap(AudioUnit unit) {
  CFPropertyListRef state = saveState(unit);
  std::vector<uint8_t> bytes;
  if (!state) return bytes;
  CFStringRef key = CFStringCreateWithCString(nullptr, kMidiMappingKey, kCFStringEncodingUTF8);
  const void* map = CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), key);
  if (map && CFGetTypeID(map) == CFDataGetTypeID()) {
    const auto* data = static_cast<CFDataRef>(map);
    bytes.assign(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
  }
  CFRelease(key);
  CFRelease(state);
  return bytes;
}

}  // namespace ulk::test
