// AudioStreamBasicDescription with constructors and queries for linear PCM formats.
#pragma once

#include <CoreAudio/CoreAudioTypes.h>

class CAStreamBasicDescription : public AudioStreamBasicDescription {
 public:
  // All fields zero.
  CAStreamBasicDescription();
  CAStreamBasicDescription(const AudioStreamBasicDescription& desc);  // NOLINT: implicit by design
  // 32-bit float linear PCM, packed, interleaved or not.
  CAStreamBasicDescription(double sampleRate, UInt32 numChannels, bool interleaved = false);

  // The units' default: 44.1 kHz, float, packed, non-interleaved, stereo.
  static CAStreamBasicDescription CanonicalFloat(double sampleRate = 44100.0,
                                                 UInt32 numChannels = 2);

  bool IsPCM() const { return mFormatID == kAudioFormatLinearPCM; }
  bool IsFloat() const { return (mFormatFlags & kAudioFormatFlagIsFloat) != 0; }
  bool IsInterleaved() const { return (mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0; }
  UInt32 NumberChannels() const { return mChannelsPerFrame; }
  // Buffers of a buffer list in this format: one per channel, or one for all when interleaved.
  UInt32 NumberChannelStreams() const { return IsInterleaved() ? 1 : mChannelsPerFrame; }
  UInt32 NumberInterleavedChannels() const { return IsInterleaved() ? mChannelsPerFrame : 1; }
  UInt32 FramesToBytes(UInt32 frames) const { return frames * mBytesPerFrame; }

  void ChangeNumberChannels(UInt32 numChannels, bool interleaved);

  bool operator==(const AudioStreamBasicDescription& other) const;
  bool operator!=(const AudioStreamBasicDescription& other) const { return !(*this == other); }
};
